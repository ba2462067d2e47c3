#!/usr/bin/env bash
# Renders clips through our engine and through the equivalent ffmpeg command, in the same
# run on the same machine, and prints the medians of three runs each and their ratio.
#
# Grading at one size:
#   clip     1920×1080, 25 fps, 20 s, H.264 picture with PCM sound (generated)
#   LUT      33³ (generated), levels limited, strength 0.8, dither
#   output   H.264 10 Mbit/s, AAC 192 kbit/s, MP4 with the index in front
#   ffmpeg   -vf format=gbrpf32le,lut3d=…:interp=tetrahedral,format=yuv420p, same encoder,
#            preset (default) and bit rate
#
# Also prints our render time without LUT (no grading), and with dither alone: the dither's
# noise costs little to add but makes the encoder work harder, so that run shows how much of
# the grading's cost is the encoder's. Then the peak memory (RSS) of a 3840×2160 render, measured with /usr/bin/time -v, beside that of the ffmpeg command on the
# same clip (most of it is the encoder's look-ahead at its default settings).
#
# Previews from camera files (CPU seconds, user + system, in pairs: ours, then ffmpeg):
#   uhd-1080  3840×2160 10-bit HEVC, 6 s, PCM sound → 1920×1080 H.264 10 Mbit/s with the LUT
#   uhd-720   the same clip → 1280×720 H.264 5 Mbit/s with the LUT
#   hd-1080   1920×1080 H.264, 6 s → 1920×1080 H.264 10 Mbit/s with the LUT
#   ffmpeg    the plain transcode, the limit: the same scaler (Lanczos), encoder, bit rate,
#             key-frame distance and sound, no LUT
#
# Usage: bench/render_vs_ffmpeg.sh [BUILD_DIR] [SECONDS]
#        bench/render_vs_ffmpeg.sh --commands BUILD_DIR FOLDER
#   --commands makes the preview clips and the LUT in FOLDER (kept) and prints one line per
#   case, "NAME|OUR COMMAND|FFMPEG COMMAND", for timing the pairs with another tool.
set -euo pipefail
commands_only=""
if [[ "${1:-}" == "--commands" ]]; then
  commands_only=1
  build="${2:?BUILD_DIR fehlt}"
  work="${3:?FOLDER fehlt}"
  mkdir -p "$work"
  work="$(cd "$work" && pwd)"
else
  build="${1:-build}"
  seconds="${2:-20}"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cli="$(cd "$(dirname "$build/cli/tonal-dock-cli")" 2>/dev/null && pwd)/tonal-dock-cli"
[[ -x "$cli" ]] || { echo "Nicht gefunden: $build/cli/tonal-dock-cli (zuerst bauen)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time fehlt (Paket time)" >&2; exit 1; }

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

make_clip() {  # size seconds file
  ffmpeg -nostdin -y -hide_banner -loglevel error \
    -f lavfi -i "testsrc2=size=$1:rate=25:duration=$2" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$2" \
    -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$3"
}
# A camera's 4K 10-bit HEVC clip and a 1080p H.264 one, each 6 s with PCM sound.
make_camera_clips() {
  [[ -s "$work/camera_uhd.mov" ]] || ffmpeg -nostdin -y -hide_banner -loglevel error \
    -f lavfi -i "testsrc2=size=3840x2160:rate=25:duration=6" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6" \
    -vf format=yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error:crf=18 \
    -tag:v hvc1 -c:a pcm_s16le -ac 2 "$work/camera_uhd.mov"
  [[ -s "$work/camera_hd.mov" ]] || make_clip 1920x1080 6 "$work/camera_hd.mov"
}

# "NAME|OURS|FFMPEG" for each preview case; words are separated by single spaces.
preview_cases() {
  local size bitrate name source
  while read -r name source size bitrate; do
    local width=${size%x*} height=${size#*x}
    local resolution=hd1080
    [[ $height == 720 ]] && resolution=hd720
    printf '%s|%s|%s\n' "$name" \
      "$cli transcode $work/$source $work/ours_$name.mp4 --lut $lut --resolution $resolution --codec h264 --bitrate $bitrate --audio-bitrate 192000" \
      "ffmpeg -nostdin -y -hide_banner -loglevel error -i $work/$source -vf scale=$width:$height:flags=lanczos,format=yuv420p -c:v libx264 -profile:v high -b:v $bitrate -g 50 -keyint_min 5 -c:a aac -b:a 192k -ac 2 -ar 48000 -movflags +faststart $work/ffmpeg_$name.mp4"
  done <<'CASES'
uhd-1080 camera_uhd.mov 1920x1080 10000000
uhd-720 camera_uhd.mov 1280x720 5000000
hd-1080 camera_hd.mov 1920x1080 10000000
CASES
}

if [[ -n "$commands_only" ]]; then
  make_camera_clips
  preview_cases
  exit 0
fi

echo "Erzeuge Testclips …" >&2
make_clip 1920x1080 "$seconds" "$work/hd.mov"
make_clip 3840x2160 3 "$work/uhd.mov"
make_camera_clips

source "$(dirname "$0")/wall_time.sh"

ours=(); theirs=(); plain=(); dithered=()
for run in 1 2 3; do
  echo "Durchgang $run/3 …" >&2
  ours+=("$(wall "$cli" transcode "$work/hd.mov" "$work/ours.mp4" --lut "$lut" \
    --levels limited --strength 0.8 --dither --codec h264 --bitrate 10000000 \
    --audio-bitrate 192000)")
  theirs+=("$(wall ffmpeg -nostdin -y -hide_banner -loglevel error -i "$work/hd.mov" \
    -vf "format=gbrpf32le,lut3d=file=$lut:interp=tetrahedral,format=yuv420p" \
    -c:v libx264 -profile:v high -b:v 10M -c:a aac -b:a 192k -ac 2 -ar 48000 \
    -movflags +faststart "$work/ffmpeg.mp4")")
  plain+=("$(wall "$cli" transcode "$work/hd.mov" "$work/plain.mp4" --codec h264 \
    --bitrate 10000000)")
  dithered+=("$(wall "$cli" transcode "$work/hd.mov" "$work/dithered.mp4" --dither \
    --codec h264 --bitrate 10000000)")
done
o=$(median "${ours[@]}"); f=$(median "${theirs[@]}"); p=$(median "${plain[@]}")
d=$(median "${dithered[@]}")

/usr/bin/time -v "$cli" transcode "$work/uhd.mov" "$work/uhd.mp4" --lut "$lut" \
  --levels limited --strength 0.8 --dither --bitrate 40000000 >/dev/null 2>"$work/time.txt"
rss_kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
/usr/bin/time -v ffmpeg -nostdin -y -hide_banner -loglevel error -i "$work/uhd.mov" \
  -vf "format=gbrpf32le,lut3d=file=$lut:interp=tetrahedral,format=yuv420p" \
  -c:v libx264 -profile:v high -b:v 40M -c:a aac -b:a 192k -ac 2 -ar 48000 \
  -movflags +faststart "$work/uhd_ffmpeg.mp4" >/dev/null 2>"$work/time_ffmpeg.txt"
ffmpeg_rss_kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' \
  "$work/time_ffmpeg.txt")

frames=$((seconds * 25))
echo "Clip: 1920×1080, 25 fps, ${seconds} s (${frames} Bilder), PCM-Ton; LUT 33³, limited, 0.8, Dither"
echo "Läufe tonal.dock: ${ours[*]} s; ffmpeg: ${theirs[*]} s; ohne LUT: ${plain[*]} s;" \
  "nur Dither: ${dithered[*]} s"
awk -v o="$o" -v f="$f" -v p="$p" -v d="$d" -v n="$frames" 'BEGIN {
  printf "tonal.dock (Median):          %7.2f s  (%.1f Bilder/s)\n", o, n / o
  printf "ffmpeg lut3d (Median):        %7.2f s  (%.1f Bilder/s)\n", f, n / f
  printf "Verhältnis tonal.dock/ffmpeg: %7.2f   (Ziel ≤ 1,0)\n", o / f
  printf "tonal.dock ohne LUT (Median): %7.2f s  (Graduierung kostet %+.1f %%, Ziel ≤ 10 %%)\n", p, (o / p - 1) * 100
  printf "nur Dither (Median):          %7.2f s  (%+.1f %% gegenüber ohne LUT)\n", d, (d / p - 1) * 100
}'
awk -v k="$rss_kb" -v f="$ffmpeg_rss_kb" 'BEGIN {
  printf "Spitzen-RSS 3840×2160:        %7.0f MB  (Ziel < 500 MB; ffmpeg-Befehl: %.0f MB)\n", k / 1024, f / 1024 }'

# CPU seconds (user + system) of one run of the command.
cpu() {
  /usr/bin/time -f "%U %S" -o "$work/cpu.txt" "$@" >/dev/null 2>"$work/last.err" \
    || { cat "$work/last.err" >&2; exit 1; }
  awk '{ printf "%.2f\n", $1 + $2 }' "$work/cpu.txt"
}
echo
echo "Vorschauen aus Kameradateien, CPU-Sekunden (Median aus 3 Paaren; Verhältnis paarweise):"
while IFS='|' read -r name ours_command ffmpeg_command; do
  read -r -a ours_words <<<"$ours_command"
  read -r -a ffmpeg_words <<<"$ffmpeg_command"
  a=(); b=(); r=()
  for run in 1 2 3; do
    echo "$name: Paar $run/3 …" >&2
    x=$(cpu "${ours_words[@]}"); y=$(cpu "${ffmpeg_words[@]}")
    a+=("$x"); b+=("$y"); r+=("$(awk -v x="$x" -v y="$y" 'BEGIN { printf "%.3f", x / y }')")
  done
  awk -v n="$name" -v a="$(median "${a[@]}")" -v b="$(median "${b[@]}")" \
    -v r="$(median "${r[@]}")" 'BEGIN {
    printf "%-9s tonal.dock %7.2f s  ffmpeg ohne LUT %7.2f s  Verhältnis %.3f\n", n, a, b, r }'
done < <(preview_cases)
