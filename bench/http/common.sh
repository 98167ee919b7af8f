# Shared by the HTTP benchmarks: builds the bench server in Release and starts it on 127.0.0.1.
bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bench_build="${ZEPHRIN_BENCH_BUILD_DIR:-$bench_root/build/bench}"

build_bench_server() {
  cmake -S "$bench_root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZEPHRIN_BUILD_TESTS=OFF -DZEPHRIN_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$bench_build" --target LocalHTTPBenchServer >/dev/null
}

# start_bench_server <port> [body limit]: sets bench_server_pid once the server listens.
start_bench_server() {
  local log="$work/bench-server.log"
  "$bench_build/bench/http/LocalHTTPBenchServer" "$@" >"$log" 2>&1 &
  bench_server_pid=$!
  for _ in $(seq 1 200); do
    grep -q '^listening on' "$log" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "the bench server did not start:" >&2
  cat "$log" >&2
  return 1
}

# The resident memory of a process in KiB: current (VmRSS) or peak (VmHWM).
resident_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
