#!/usr/bin/env bash
# Uploads 20 concurrent 50 MiB bodies to the bridge's HTTP server and reports its resident memory
# when idle and at its peak. Large bodies are spooled to private files and mapped, not copied, so the
# peak should stay near the idle size. Usage: bench/http/upload-memory.sh [uploads] [MiB each]
set -euo pipefail
source "$(dirname "$0")/common.sh"

uploads="${1:-20}"
mebibytes="${2:-50}"
port=28513

work="$(mktemp -d)"
bench_server_pid=""
cleanup() {
  [ -n "$bench_server_pid" ] && kill "$bench_server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build_bench_server
start_bench_server "$port" $(( (mebibytes + 1) * 1048576 ))
curl -s -o /dev/null "http://127.0.0.1:$port/small"
idle="$(resident_kib "$bench_server_pid" VmRSS)"

head -c "$((mebibytes * 1048576))" /dev/urandom >"$work/body.bin"
start="$(date +%s.%N)"
for i in $(seq 1 "$uploads"); do
  curl -s -o "$work/reply-$i" -w '%{http_code}\n' -X POST -T "$work/body.bin" \
    -H 'Content-Type: application/octet-stream' -H 'Expect:' "http://127.0.0.1:$port/upload" >"$work/status-$i" &
done
wait $(jobs -p | grep -v "^$bench_server_pid$")
end="$(date +%s.%N)"
peak="$(resident_kib "$bench_server_pid" VmHWM)"

ok="$(cat "$work"/status-* | grep -c '^200$' || true)"
echo "uploads: $ok of $uploads answered 200, each ${mebibytes} MiB, in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"
echo "reply of one: $(cat "$work/reply-1")"
echo "resident memory idle: $((idle / 1024)) MiB ($idle KiB)"
echo "resident memory peak: $((peak / 1024)) MiB ($peak KiB)"
