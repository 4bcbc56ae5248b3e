#!/usr/bin/env bash
# Exact instruction counts per step for the speed benchmarks, under callgrind.
#
#   scripts/instructions.sh [BENCH_BINARY] [OUT_DIR]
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
# updates, inclusive) and the rest (our code, plus the queries and libm it calls). The three runs
# go in parallel (about 2 minutes on this machine).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/bench/vorx_bench}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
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
  valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" --toggle-collect="$2" \
    "$bench" --benchmark_filter="$3" --benchmark_repetitions=1 >"$out/$1.log" 2>&1
}
count classic 'vorx::Engine::Tick()' 'Match/Classic/seed:1/frame_ms:20/' &
count floor '*Floor::Step(bool, float)' 'Floor/Libraries/crowd_every:2' &
count bots8 'vorx::Engine::Step(double)' 'BM_BotsFixedStep/bots:8/' &
count bots200 'vorx::Engine::Step(double)' 'BM_BotsFixedStep/bots:200/' &
wait

python3 - "$out" <<'EOF'
import re, sys

# The libraries' entry points whose inclusive cost is "the libraries' own work".
LIBRARIES = ("b2World::Step(", "dtCrowd::update(", "dtTileCache::update(")

def read(path, step):
    """Total collected instructions, calls of the step function, inclusive cost per library."""
    names, total, steps = {}, 0, 0
    inclusive = dict.fromkeys(LIBRARIES, 0)
    callee, calls_line = None, False
    with open(path) as f:
        for line in f:
            m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
            if m:
                if m.group(3): names[m.group(2)] = m.group(3).strip()
                callee = names.get(m.group(2)) if m.group(1) == "cfn" else None
                continue
            if line.startswith("calls="):
                if callee and step(callee): steps += int(line.split()[0][6:])
                calls_line = True
                continue
            if line.startswith("totals:"): total = int(line.split()[1])
            if calls_line:  # the inclusive cost of the call just named
                calls_line = False
                for lib in LIBRARIES:
                    if callee and callee.startswith(lib): inclusive[lib] += int(line.split()[1])
    return total, steps, inclusive

def row(label, path, step, per=1):
    total, steps, inclusive = read(path, step)
    if not steps:
        print(f"{label:<14} no steps counted (see {path[:-4]}.log)"); return None
    libs = sum(inclusive.values())
    print(f"{label:<14} {total/steps/per:>11,.0f}   {libs/steps/per:>11,.0f}   {(total-libs)/steps/per:>11,.0f}"
          + (f"   ({steps:,} steps)"))
    return total / steps

out = sys.argv[1]
print(f"{'per step':<14} {'instructions':>11}   {'libraries':>11}   {'the rest':>11}")
classic = row("Classic tick", f"{out}/classic.out", lambda n: n.startswith("vorx::Engine::Tick("))
floor = row("Floor step", f"{out}/floor.out", lambda n: "Floor::Step(" in n)
bots8 = row("Bots 8", f"{out}/bots8.out", lambda n: n.startswith("vorx::Engine::Step("))
bots200 = row("Bots 200", f"{out}/bots200.out", lambda n: n.startswith("vorx::Engine::Step("))
if bots8 and bots200:
    row("  per bot, 8", f"{out}/bots8.out", lambda n: n.startswith("vorx::Engine::Step("), 8)
    row("  per bot, 200", f"{out}/bots200.out", lambda n: n.startswith("vorx::Engine::Step("), 200)
if classic and floor: print(f"Classic tick / floor step: {classic / floor:.3f}")
print(f"callgrind files: {out}")
EOF
