#!/usr/bin/env bash
# Allocations per small chain: the 245 per-module rxjs chains merged and
# written, counted by the allocation counter (scripts/malloc_count.c)
# preloaded into the process.
#   scripts/malloc-count.sh [path/to/morlin_sourcemap.node]
# - node: SourceMap.mergeMaps(texts).toString() in Node.js (bench/profile.mjs),
#   all calls to the allocator of the process: the merge, the binding and what
#   Node.js allocates for them. Two runs of different lengths, so that what the
#   process allocates to start and to load the chains cancels out.
# - core: with build-bench/bench/small_chain_bench and remap_chain_bench built
#   (-DMORLIN_BUILD_BENCH=ON), each step of the merge without Node.js, for
#   mergeMaps and for the remapping entry's one-call merge.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
module=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/malloc_count.so" "$root/scripts/malloc_count.c" -ldl

chains=$(find "$root/bench/generated/rxjs-modules" -mindepth 1 -maxdepth 1 -type d | wc -l)
if [ "$chains" -eq 0 ]; then
  echo "no chains in bench/generated/rxjs-modules (run npm run bench once first)" >&2
  exit 1
fi
count() {
  MALLOC_COUNT_OUT="$work/out" LD_PRELOAD="$work/malloc_count.so" \
    node "$root/bench/profile.mjs" rxjs-modules "$1" $module > /dev/null
  awk '{print $2}' "$work/out"
}
short=$(count 10)
long=$(count 40)
echo "node: $(awk -v a="$short" -v b="$long" -v n="$chains" \
  'BEGIN { printf "%.1f", (b - a) / (30 * n) }') allocations per chain (mergeMaps + toString)"

for name in small_chain_bench remap_chain_bench; do
  label=core
  [ "$name" = remap_chain_bench ] && label="core remapping"
  bench="$root/build-bench/bench/$name"
  if [ -x "$bench" ]; then
    LD_PRELOAD="$work/malloc_count.so" "$bench" --benchmark_min_time=0.2 2>/dev/null |
      awk -v name="$label" '/allocs\/chain/ { for (i = 1; i <= NF; i++) if ($i ~ /^allocs\/chain=/) {
             split($i, kv, "="); printf "%s %s: %.1f allocations per chain\n", name, $1, kv[2] } }'
  fi
done
