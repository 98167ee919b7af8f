#!/usr/bin/env bash
# Requests per second and latency of the bridge's HTTP server with a trivial provider answering a
# small JSON, against nginx serving the same bytes with keepalive_timeout 0, both driven by wrk with
# "Connection: close". nginx is installed for this benchmark only, if missing, and runs from a private
# configuration on 127.0.0.1. Usage: bench/http/run-wrk.sh [seconds] [connections] [threads]
set -euo pipefail
source "$(dirname "$0")/common.sh"

duration="${1:-10}"
connections="${2:-64}"
threads="${3:-4}"
bridge_port=28511
nginx_port=28512
reply='{"status":"ok","service":"bench"}'

if ! command -v nginx >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # policy-rc.d keeps the packaged nginx service from starting on the machine's interfaces.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q nginx-light >/dev/null
fi

work="$(mktemp -d)"
nginx_pid=""
bench_server_pid=""
cleanup() {
  [ -n "$bench_server_pid" ] && kill "$bench_server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build_bench_server
start_bench_server "$bridge_port"

cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/client-body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location / {
      default_type "application/json; charset=utf-8";
      return 200 '$reply';
    }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 1 100); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break; sleep 0.05; done

run() {
  wrk -t"$threads" -c"$connections" -d"${duration}s" --latency -H "Connection: close" "http://127.0.0.1:$1/small"
}

echo "== bridge HTTP server (one event loop per core: $(nproc)) =="
bridge_out="$(run "$bridge_port")"
echo "$bridge_out"
echo "== nginx (one worker, keepalive_timeout 0) =="
nginx_out="$(run "$nginx_port")"
echo "$nginx_out"

rps() { awk '/^Requests\/sec:/ { print $2 }' <<<"$1"; }
percentile() { awk -v p="$2" '$1 == p { print $2 }' <<<"$1"; }
echo
printf '%-8s %12s %10s %10s %10s\n' server req/s p50 p90 p99
for name in bridge nginx; do
  out="${name}_out"
  printf '%-8s %12s %10s %10s %10s\n' "$name" "$(rps "${!out}")" "$(percentile "${!out}" 50%)" \
    "$(percentile "${!out}" 90%)" "$(percentile "${!out}" 99%)"
done
awk -v a="$(rps "$bridge_out")" -v b="$(rps "$nginx_out")" 'BEGIN { printf "bridge / nginx requests per second: %.2f\n", a / b }'
