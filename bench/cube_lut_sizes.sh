#!/usr/bin/env bash
# Reading ".cube" tables of the common grids 33, 65 and 129 points the way the application
# does (the whole file, checked and parsed), each in its own process: wall-clock seconds
# (median of five) and peak memory (RSS) of `tonal-dock-cli lut FILE`, with /usr/bin/time -v.
# Goal: a 65-point table in at most 0.5 s.
#
# Usage: bench/cube_lut_sizes.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
cli="$build/cli/tonal-dock-cli"
[[ -x "$cli" ]] || { echo "Nicht gefunden: $cli (zuerst bauen)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time fehlt (Paket time)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%-6s %10s %12s %14s\n' "Punkte" "MB" "Sekunden" "Spitze RSS MB"
for n in 33 65 129; do
  file="$work/grid$n.cube"
  # Six decimals a number, as common exporters write them.
  awk -v n="$n" 'BEGIN {
    print "LUT_3D_SIZE " n
    for (b = 0; b < n; b++) for (g = 0; g < n; g++) for (r = 0; r < n; r++)
      printf "%.6f %.6f %.6f\n", r / (n - 1) * 1.02 - 0.01, g / (n - 1) * 0.97 + 0.013, b / (n - 1)
  }' > "$file"
  times=(); peak=0
  for run in 1 2 3 4 5; do
    /usr/bin/time -v -o "$work/time" "$cli" lut "$file" > /dev/null
    times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0
               for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time")")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    (( rss > peak )) && peak=$rss
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 3p)
  size=$(stat -c %s "$file")
  awk -v n="$n" -v s="$size" -v t="$median" -v p="$peak" \
    'BEGIN { printf "%-6s %10.1f %12s %14.1f\n", n, s / 1048576, t, p / 1024 }'
done
