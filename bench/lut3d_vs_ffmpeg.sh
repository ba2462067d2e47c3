#!/usr/bin/env bash
# Compares our single-threaded grading chain with FFmpeg's own 3D-LUT filter, measured in the
# same run on the same machine: FFmpeg's lut3d (tetrahedral, 33³) on 1920×1080 planar float
# frames, one filter thread, minus the cost of the same pipeline without lut3d; against
# filter_chain_bench's BM_FullChainRGBA8_OneThread (levels, LUT at 0.8, dither, to 8-bit RGBA).
#
# Usage: bench/lut3d_vs_ffmpeg.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
build="${1:-build}"
frames="${2:-60}"
bench="$build/bench/filter_chain_bench"
[[ -x "$bench" ]] || { echo "Nicht gefunden: $bench (zuerst bauen)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
lut="$work/look.cube"
awk 'BEGIN {
  n = 33
  print "LUT_3D_SIZE " n
  for (b = 0; b < n; b++) for (g = 0; g < n; g++) for (r = 0; r < n; r++) {
    x = r / (n - 1); y = g / (n - 1); z = b / (n - 1)
    printf "%.6f %.6f %.6f\n", 0.03 + 0.9 * x * x * (3 - 2 * x) + 0.05 * y,
      0.02 + 0.85 * y * y * (3 - 2 * y) + 0.1 * z * x, 0.05 + 0.8 * sqrt(z)
  }
}' > "$lut"

# Process CPU time of one ffmpeg run (user + system), in seconds; median of three runs.
ffmpeg_seconds() {
  local filter="$1" times=()
  for _ in 1 2 3; do
    local line
    line=$(ffmpeg -nostdin -hide_banner -benchmark -filter_threads 1 -threads 1 \
      -f lavfi -i "testsrc2=s=1920x1080" -frames:v "$frames" -vf "$filter" -f null - 2>&1 |
      grep -o 'utime=[0-9.]*s stime=[0-9.]*s' | tail -1)
    times+=("$(echo "$line" | awk -F'[=s ]+' '{ print $2 + $4 }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 2p
}

with=$(ffmpeg_seconds "format=gbrpf32le,lut3d=file=$lut:interp=tetrahedral")
without=$(ffmpeg_seconds "format=gbrpf32le")
ffmpeg_ms=$(awk -v a="$with" -v b="$without" -v n="$frames" 'BEGIN { printf "%.2f", (a - b) * 1000 / n }')

# CPU time per iteration of our one-thread benchmark (median of three repetitions).
ours_ms=$("$bench" --benchmark_filter='BM_FullChainRGBA8_OneThread' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ { printf "%.2f", $4 }')

echo "FFmpeg lut3d (tetrahedral, 33³, 1920×1080 gbrpf32le, 1 Thread): ${ffmpeg_ms} ms/Bild"
echo "tonal.dock, ganze Kette (1 Thread, CPU-Zeit):                   ${ours_ms} ms/Bild"
awk -v f="$ffmpeg_ms" -v o="$ours_ms" 'BEGIN {
  printf "Verhältnis tonal.dock / FFmpeg lut3d: %.2f (unter 1 = schneller)\n", o / f }'
