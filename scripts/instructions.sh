#!/usr/bin/env bash
# Exact instruction counts per step for the speed benchmarks, under callgrind.
#
#   scripts/instructions.sh [--cache] [BENCH_BINARY] [OUT_DIR]
#
# Wall times on a shared or virtual machine move by tens of percent between runs; instruction
# counts do not, so a change of a few percent shows here when the timed benchmarks cannot see it.
# Each workload counts only inside the function that is one step, divided by its calls:
#
#   Classic tick   Match/Classic seed 1 (20 ms frames), per Engine::Tick
#   Floor step     Floor/Libraries crowd_every 2, per Floor::Step (the libraries alone)
#   Bots N         BM_BotsFixedStep with 8 and 200 bots, per Engine::Step
#
# and splits each into the libraries' own work (Box2D's step, the Detour crowd and tile cache
# updates, inclusive) and the rest (our code, plus the queries and libm it calls). The four runs
# go in parallel (about 2 minutes on this machine). --cache also simulates the caches and branch
# predictor (about twice as long) and adds first-level cache misses and mispredicted branches per
# step: what tells apart two workloads of the same instruction count and different speeds.
set -euo pipefail
sim=()
if [ "${1:-}" = --cache ]; then
  sim=(--cache-sim=yes --branch-sim=yes)
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$(realpath -m "${1:-$root/build/bench/vorx_bench}")
out=$(realpath -m "${2:-$(mktemp -d)}")
mkdir -p "$out"
cd "$root"
[ -x "$bench" ] || { echo "instructions.sh: no benchmark binary at $bench (make build)" >&2; exit 2; }

need=()
command -v valgrind >/dev/null || need+=(valgrind)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

count() {  # name, function to count in, benchmark filter
  valgrind --tool=callgrind "${sim[@]}" --callgrind-out-file="$out/$1.out" --toggle-collect="$2" \
    "$bench" --benchmark_filter="$3" --benchmark_repetitions=1 >"$out/$1.log" 2>&1
}
count classic 'vorx::Engine::Tick()' 'Match/Classic/seed:1/frame_ms:20/' &
count floor '*Floor::Step(bool, float)' 'Floor/Libraries/crowd_every:2' &
count bots8 'vorx::Engine::Step(double)' 'BM_BotsFixedStep/bots:8/' &
count bots200 'vorx::Engine::Step(double)' 'BM_BotsFixedStep/bots:200/' &
wait

python3 scripts/callgrind_steps.py "$out"
