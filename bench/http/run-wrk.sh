#!/usr/bin/env bash
# Requests per second, latency and server CPU time per request of the bridge's HTTP server against
# nginx, all driven by wrk with "Connection: close" (the bridge answers one request per connection):
#   bridge-small   the server with a trivial provider answering a small JSON ("/small");
#   bridge-health  GET "/health" through the real router and server (stub callbacks);
#   nginx-1        nginx with one worker and no master process, serving the health reply's bytes;
#   nginx-auto     nginx with a master process and one worker per core (worker_processes auto).
#   baseline-health GET "/health" through another build's bench server, when ZEPHRIN_BENCH_BASELINE_SERVER
#                  names its LocalHTTPBenchServer (say, one built from the commit before a change).
# The servers take turns, round after round, so that a change in the machine's load falls on all of
# them; each figure is the median over the rounds. CPU time is the servers' own (utime + stime from
# /proc/<pid>/stat, every nginx process summed), divided by the requests answered in the round.
# nginx runs as the current user from a private prefix and configuration, on 127.0.0.1 only; when
# it is missing it is installed (Debian's nginx-light) or, failing that, left out with a line saying so.
# Usage: bench/http/run-wrk.sh [seconds per round] [rounds] [connections] [wrk threads]
set -euo pipefail
source "$(dirname "$0")/common.sh"

duration="${1:-5}"
rounds="${2:-3}"
connections="${3:-64}"
threads="${4:-4}"
small_port=28511
health_port=28515
baseline_port=28516
nginx_port=28512
nginx_auto_port=28514
(( rounds >= 1 )) || { echo "rounds must be at least 1" >&2; exit 2; }

have_nginx=1
if ! command -v nginx >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # Debian's policy-rc.d (present in containers) keeps the packaged service from starting; the
  # benchmark never uses that service, only its own instances below.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q nginx-light >/dev/null 2>&1 || true
  command -v nginx >/dev/null || PATH="$PATH:/usr/sbin"
  command -v nginx >/dev/null || { have_nginx=0; echo "nginx is not installed and could not be: the nginx rows are left out"; }
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build_bench_server
start_bench_server "$small_port"
small_pid="$bench_server_pid"; pids+=("$small_pid")
work_log="$work/health-server.log"
"$bench_build/bench/http/LocalHTTPBenchServer" --router "$health_port" >"$work_log" 2>&1 &
health_pid=$!; pids+=("$health_pid")
for _ in $(seq 1 200); do grep -q '^listening on' "$work_log" 2>/dev/null && break; sleep 0.05; done
grep -q '^listening on' "$work_log" || { echo "the router bench server did not start:" >&2; cat "$work_log" >&2; exit 1; }

baseline_server="${ZEPHRIN_BENCH_BASELINE_SERVER:-}"
if [ -n "$baseline_server" ]; then
  baseline_log="$work/baseline-server.log"
  "$baseline_server" --router "$baseline_port" >"$baseline_log" 2>&1 &
  baseline_pid=$!; pids+=("$baseline_pid")
  for _ in $(seq 1 200); do grep -q '^listening on' "$baseline_log" 2>/dev/null && break; sleep 0.05; done
  grep -q '^listening on' "$baseline_log" || { echo "the baseline bench server did not start:" >&2; cat "$baseline_log" >&2; exit 1; }
fi

health_reply="$(curl -sS "http://127.0.0.1:$health_port/health")"
[ -n "$health_reply" ] || { echo "no reply to GET /health" >&2; exit 1; }

# write_nginx_conf <name> <port> <master_process> <worker_processes>
write_nginx_conf() {
  local user_line=""
  # As root nginx would hand its workers to another user; they stay with the current one.
  [ "$(id -u)" -eq 0 ] && user_line="user $(id -un) $(id -gn);"
  local body="${health_reply//\\/\\\\}"
  body="${body//\'/\\\'}"
  mkdir -p "$work/$1"
  cat >"$work/$1/nginx.conf" <<CONF
daemon off;
master_process $3;
worker_processes $4;
$user_line
pid $work/$1/nginx.pid;
error_log $work/$1/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/$1/client-body;
  proxy_temp_path $work/$1/proxy;
  fastcgi_temp_path $work/$1/fastcgi;
  uwsgi_temp_path $work/$1/uwsgi;
  scgi_temp_path $work/$1/scgi;
  server {
    listen 127.0.0.1:$2;
    location / {
      default_type "application/json; charset=utf-8";
      return 200 '$body';
    }
  }
}
CONF
}

# start_nginx <name> <port> <master_process> <worker_processes>: prints nginx's pid.
start_nginx() {
  write_nginx_conf "$@"
  nginx -e "$work/$1/error.log" -c "$work/$1/nginx.conf" -p "$work/$1" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 100); do curl -s -o /dev/null "http://127.0.0.1:$2/health" && break; sleep 0.05; done
  curl -s -o /dev/null "http://127.0.0.1:$2/health" || { echo "nginx $1 did not start:" >&2; cat "$work/$1/error.log" >&2; return 1; }
  echo "$pid"
}

servers=(bridge-small bridge-health)
declare -A port=([bridge-small]=$small_port [bridge-health]=$health_port)
declare -A pid=([bridge-small]=$small_pid [bridge-health]=$health_pid)
declare -A path=([bridge-small]=/small [bridge-health]=/health)
if [ -n "$baseline_server" ]; then
  servers+=(baseline-health)
  port[baseline-health]=$baseline_port; pid[baseline-health]=$baseline_pid; path[baseline-health]=/health
fi
if (( have_nginx )); then
  pid[nginx-1]="$(start_nginx nginx-1 "$nginx_port" off 1)"; pids+=("${pid[nginx-1]}")
  pid[nginx-auto]="$(start_nginx nginx-auto "$nginx_auto_port" on auto)"; pids+=("${pid[nginx-auto]}")
  port[nginx-1]=$nginx_port; port[nginx-auto]=$nginx_auto_port
  path[nginx-1]=/health; path[nginx-auto]=/health
  servers+=(nginx-1 nginx-auto)
fi

# The CPU clock ticks used so far by a server: the process and, for nginx, its workers.
cpu_ticks() {
  local total=0 p
  for p in "$1" $(pgrep -P "$1" || true); do
    total=$(( total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$p/stat") ))
  done
  echo "$total"
}
ticks_per_second="$(getconf CLK_TCK)"

# A wrk latency figure ("812.00us", "1.20ms", "2.00s") in microseconds.
microseconds() { awk -v t="$1" 'BEGIN { v = t + 0; if (t ~ /us$/) f = 1; else if (t ~ /ms$/) f = 1000; else if (t ~ /s$/) f = 1000000; else f = 1; printf "%.0f", v * f }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before; wrk -t$threads -c$connections, ${duration}s x $rounds rounds"
for server in "${servers[@]}"; do   # warm-up, not counted
  wrk -t"$threads" -c"$connections" -d1s -H "Connection: close" "http://127.0.0.1:${port[$server]}${path[$server]}" >/dev/null
done
for round in $(seq 1 "$rounds"); do
  for server in "${servers[@]}"; do
    before="$(cpu_ticks "${pid[$server]}")"
    out="$(wrk -t"$threads" -c"$connections" -d"${duration}s" --latency -H "Connection: close" \
      "http://127.0.0.1:${port[$server]}${path[$server]}")"
    after="$(cpu_ticks "${pid[$server]}")"
    requests="$(awk '/ requests in / { print $1 }' <<<"$out")"
    rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
    p50="$(microseconds "$(awk '$1 == "50%" { print $2 }' <<<"$out")")"
    p99="$(microseconds "$(awk '$1 == "99%" { print $2 }' <<<"$out")")"
    cpu="$(awk -v t=$(( after - before )) -v hz="$ticks_per_second" -v n="$requests" 'BEGIN { printf "%.2f", t / hz * 1e6 / n }')"
    errors="$(awk '/Non-2xx|Socket errors/ { printf "%s ", $0 }' <<<"$out")"
    printf 'round %d %-14s %10s req/s  p50 %6s us  p99 %6s us  cpu %7s us/request %s\n' "$round" "$server" "$rps" "$p50" "$p99" "$cpu" "$errors"
    echo "$rps $p50 $p99 $cpu" >>"$work/$server.rounds"
  done
done

echo
echo "medians over $rounds rounds (load average $(cut -d' ' -f1-3 /proc/loadavg) after)"
printf '%-14s %12s %10s %10s %16s\n' server req/s p50/us p99/us cpu-us/request
declare -A med
for server in "${servers[@]}"; do
  for column in 1 2 3 4; do
    med[$server.$column]="$(awk -v c=$column '{ print $c }' "$work/$server.rounds" | median)"
  done
  printf '%-14s %12s %10s %10s %16s\n' "$server" "${med[$server.1]}" "${med[$server.2]}" "${med[$server.3]}" "${med[$server.4]}"
done
if [ -n "$baseline_server" ]; then
  awk -v a="${med[bridge-health.1]}" -v b="${med[baseline-health.1]}" -v c="${med[bridge-health.4]}" -v d="${med[baseline-health.4]}" \
    'BEGIN { printf "bridge-health / baseline-health requests per second %.2fx, CPU per request %.2fx\n", a / b, c / d }'
fi
if (( have_nginx )); then
  for base in nginx-1 nginx-auto; do
    awk -v a="${med[bridge-health.1]}" -v b="${med[$base.1]}" -v c="${med[bridge-health.4]}" -v d="${med[$base.4]}" -v n="$base" \
      -v e="${med[bridge-health.3]}" -v f="${med[$base.3]}" \
      'BEGIN { printf "bridge-health / %-10s requests per second %.2fx, CPU per request %.2fx, p99 %.2fx\n", n, a / b, c / d, e / f }'
  done
fi
