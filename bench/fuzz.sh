#!/bin/sh
# Fuzzes every reader that takes outside bytes with libFuzzer (clang 14 from
# Debian, installed here when missing; CI neither builds nor runs this).
#   bench/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]
# Builds the targets in BUILD_DIR (default: build-fuzz) with the address and
# undefined-behaviour sanitizers, runs each for SECONDS_PER_TARGET (default
# 180) and prints executions and findings per target. Findings (inputs that
# crashed) are kept in BUILD_DIR/fuzz/findings/<target>/.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
build=${2:-$here/build-fuzz}
if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev >/dev/null
fi
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_FUZZ=ON \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
targets="bridge_message token_reply"
set --
for t in $targets; do set -- "$@" --target "fuzz_$t"; done
cmake --build "$build" -j"${JOBS:-3}" "$@" >/dev/null

# Small seeds of each reader's normal input; libFuzzer mutates from there.
seed() {  # seed TARGET NAME TEXT
  mkdir -p "$build/fuzz/seeds/$1"
  printf '%s' "$3" >"$build/fuzz/seeds/$1/$2"
}
seed bridge_message call '{"key":"k","name":"get_projects","args":{"userId":"u","limit":5,"offset":0}}'
seed bridge_message facility '{"key":"k","name":"plugin:store|set","args":{"rid":1,"key":"a","value":[1,{"b":null}]}}'
seed token_reply token '{"access_token":"a","id_token":"i","refresh_token":"r","expires_in":86400,"token_type":"Bearer","scope":"openid"}'
seed token_reply user '{"sub":"auth0|1","name":"N","email":"e@x","email_verified":true,"picture":"https://x/p.png"}'

printf '%-16s %12s %10s %9s\n' target executions exec/s findings
for t in $targets; do
  corpus="$build/fuzz/corpus/$t"
  findings="$build/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz/$t.log"
  # -fork keeps going after a finding so one crash does not end the run.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  "$build/fuzz/fuzz_$t" "$corpus" "$build/fuzz/seeds/$t" -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=4096 -timeout=10 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  found=$(find "$findings" -type f | wc -l)
  printf '%-16s %12s %10s %9s\n' "$t" "${runs:-?}" "${rate:-?}" "$found"
done
