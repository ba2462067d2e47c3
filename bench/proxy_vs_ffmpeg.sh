#!/usr/bin/env bash
# Renders a 4K 10-bit HEVC clip into 1080p editing proxies, ProRes 422 Proxy and DNxHR LB,
# through our engine and through the equivalent ffmpeg command, in turn on the same machine,
# and prints the medians of three runs each and their ratios.
#
#   clip     3840×2160, 25 fps, 10-bit 4:2:0 HEVC, 24-bit PCM stereo, start timecode
#            (generated)
#   ours     tonal-dock-cli transcode … --codec prores-proxy|dnxhr-lb --resolution hd1080
#            --timecode (no LUT: the picture still goes through the float pipeline)
#   ffmpeg   Lanczos scale to 1920×1080 in swscale, the same encoder and profile
#            (prores_ks proxy in yuv422p10le, dnxhd dnxhr_lb in yuv422p), PCM s24le,
#            the timecode carried
#
# Usage: bench/proxy_vs_ffmpeg.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build="${1:-build}"
seconds="${2:-4}"
cli="$build/cli/tonal-dock-cli"
[[ -x "$cli" ]] || { echo "Nicht gefunden: $cli (zuerst bauen)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "Erzeuge Testclip …" >&2
ffmpeg -nostdin -y -hide_banner -loglevel error \
  -f lavfi -i "testsrc2=size=3840x2160:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 \
  -x265-params log-level=error -c:a pcm_s24le -ac 2 -timecode 01:00:00:00 "$work/uhd.mov"

# The commands, also for timing them with other tools.
ours() {  # codec output
  "$cli" transcode "$work/uhd.mov" "$2" --codec "$1" --resolution hd1080 --timecode
}
theirs() {  # encoder-arguments… output
  local out="${*: -1}"
  ffmpeg -nostdin -y -hide_banner -loglevel error -i "$work/uhd.mov" -map 0:v -map 0:a \
    -vf "scale=1920:1080:flags=lanczos" "${@:1:$#-1}" -c:a pcm_s24le "$out"
}

source "$(dirname "$0")/wall_time.sh"

prores=(-c:v prores_ks -profile:v proxy -pix_fmt yuv422p10le)
dnxhr=(-c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p)
op=(); fp=(); od=(); fd=()
for run in 1 2 3; do
  echo "Durchgang $run/3 …" >&2
  op+=("$(wall ours prores-proxy "$work/ours_prores.mov")")
  fp+=("$(wall theirs "${prores[@]}" "$work/ffmpeg_prores.mov")")
  od+=("$(wall ours dnxhr-lb "$work/ours_dnxhr.mov")")
  fd+=("$(wall theirs "${dnxhr[@]}" "$work/ffmpeg_dnxhr.mov")")
done

frames=$((seconds * 25))
echo "Clip: 3840×2160, 25 fps, ${seconds} s (${frames} Bilder), HEVC 10 bit, PCM 24 bit → 1080p"
echo "ProRes 422 Proxy: tonal.dock ${op[*]} s; ffmpeg ${fp[*]} s"
echo "DNxHR LB:         tonal.dock ${od[*]} s; ffmpeg ${fd[*]} s"
awk -v a="$(median "${op[@]}")" -v b="$(median "${fp[@]}")" \
    -v c="$(median "${od[@]}")" -v d="$(median "${fd[@]}")" 'BEGIN {
  printf "ProRes 422 Proxy (Median): %6.2f s gegen %6.2f s, Verhältnis %.2f (Ziel ≤ 1,10)\n", a, b, a / b
  printf "DNxHR LB (Median):         %6.2f s gegen %6.2f s, Verhältnis %.2f (Ziel ≤ 1,10)\n", c, d, c / d
}'
