#!/usr/bin/env bash
# Soak: plays many headless matches per mode across every core and reports aborts, sanitizer
# reports and the largest resident size per process.
#
#   scripts/soak.sh [BINARY] [MATCHES_PER_MODE] [MATCHES_PER_PROCESS]
#   scripts/soak.sh build/vorx 10000 250          # the release soak
#   scripts/soak.sh build-asan/vorx 1000 100      # under the sanitizers (make sanitize builds it)
#
# Each process plays its own seed range on its own temporary data folder. The exit status is
# non-zero when any process did not end cleanly or printed a sanitizer report.
set -euo pipefail

binary=${1:-build/vorx}
total=${2:-10000}
chunk=${3:-250}
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/vorx-soak-XXXXXX")
trap 'rm -rf "$work"' EXIT

[[ -x $binary ]] || { echo "soak: $binary is not an executable (build it first)" >&2; exit 2; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/sanitizers/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One line per process: mode first-seed count.
for mode in survival classic hardcore; do
  for ((first = 1; first <= total; first += chunk)); do
    count=$(( first + chunk - 1 <= total ? chunk : total - first + 1 ))
    echo "$mode $first $count"
  done
done > "$work/plan"

run_one() {
  local mode=$1 first=$2 count=$3 work=$4 binary=$5
  local name="$mode-$first" status=0
  /usr/bin/time -f "%M" -o "$work/$name.rss" \
    "$binary" --data-dir "$work/$name.data" --seed "$first" sim --mode "$mode" \
    --matches "$count" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  rm -rf "$work/$name.data"
  echo "$mode $first $count $status $(tail -n 1 "$work/$name.rss")" >> "$work/results"
}
export -f run_one

start=$(date +%s)
xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2" "'"$work"'" "'"$binary"'"' < "$work/plan"
seconds=$(( $(date +%s) - start ))

failed=0
for mode in survival classic hardcore; do
  awk -v m="$mode" '$1 == m { n += $3; if ($4 != 0) bad++; if ($5 > rss) rss = $5 }
    END { printf "%-9s %6d matches  %d failed processes  max RSS %d KB\n", m, n, bad, rss }' \
    "$work/results"
done
while read -r mode first count status rss; do
  if [[ $status != 0 ]]; then
    echo "FAILED: $mode seeds $first..$((first + count - 1)) exit $status"
    tail -n 5 "$work/$mode-$first.err"
    failed=1
  fi
done < "$work/results"
reports=$( (grep -l -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work"/*.err 2>/dev/null || true) | wc -l)
echo "sanitizer reports: $reports   wall: ${seconds}s   jobs: $jobs"
[[ $failed == 0 && $reports == 0 ]]
