#!/usr/bin/env bash
# What the key-frame distances of previews (2 s) and proxies (1 s) cost against the encoder's
# default (250 frames): picture quality (luma PSNR against the source; VMAF too when this
# FFmpeg has libvmaf) and render time, medians of three runs each.
#
#   clip     1920×1080, 25 fps, SECONDS (default 20) s: a slow zoom and pan across a detailed
#            still (a Mandelbrot picture) with light film grain, so that frames predict each
#            other as camera footage does and 10 Mbit/s is not plenty (H.264 at CRF 12).
#            Heavy grain would hide what key frames cost: noise cannot be predicted anyway.
#   time     wall-clock and CPU seconds (user + system, children included); on a shared
#            machine the CPU time is the steadier of the two
#   ours     tonal-dock-cli transcode at 10 Mbit/s: ".mp4" is a client preview, ".mov" with
#            --timecode an editing proxy
#   ffmpeg   the same encoder, profile and bit rate from the ffmpeg command line, once at the
#            encoder's default interval and once with each of ours (-g/-keyint_min, as the tool
#            sets them): our tool has no way to render with the old interval, so the
#            interval's own cost is read from these three
#
# Usage: bench/keyint_cost.sh [BUILD_DIR] [SECONDS] [h264|hevc]
set -euo pipefail
build="${1:-build}"
seconds="${2:-20}"
codec="${3:-h264}"
cli="$build/cli/tonal-dock-cli"
[[ -x "$cli" ]] || { echo "Nicht gefunden: $cli (zuerst bauen)" >&2; exit 1; }
case "$codec" in h264 | hevc) ;; *) echo "Codec: h264 oder hevc" >&2; exit 2 ;; esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source="$work/source.mov"
echo "Erzeuge den Testclip ($seconds s, 1920×1080) …" >&2
ffmpeg -nostdin -y -hide_banner -loglevel error \
  -f lavfi -i "mandelbrot=s=3840x2160:maxiter=256:start_scale=0.5:end_scale=0.5" \
  -frames:v 1 "$work/still.png"
ffmpeg -nostdin -y -hide_banner -loglevel error -loop 1 -framerate 25 -i "$work/still.png" \
  -vf "zoompan=z='1.2+0.002*on':x='iw/2-(iw/zoom/2)+on*3':y='ih/2-(ih/zoom/2)+on':d=1:s=1920x1080:fps=25,noise=alls=3:allf=t+u,format=yuv420p" \
  -t "$seconds" -c:v libx264 -preset veryfast -crf 12 "$source"

if [[ "$codec" == hevc ]]; then
  encoder=(-c:v libx265 -tag:v hvc1)
  interval() { echo -x265-params "log-level=error:keyint=$1:min-keyint=$2"; }
  default_interval=(-x265-params log-level=error)
else
  encoder=(-c:v libx264 -profile:v high)
  interval() { echo -g "$1" -keyint_min "$2"; }
  default_interval=()
fi

[[ -x /usr/bin/time ]] || { echo "/usr/bin/time fehlt (Paket time)" >&2; exit 1; }
timed() {  # "wall/cpu" seconds of one run of the command
  /usr/bin/time -o "$work/last.time" -f "%e %U %S" "$@" >/dev/null 2>"$work/last.err" ||
    { cat "$work/last.err" >&2; exit 1; }
  awk '{ printf "%.1f/%.1f\n", $1, $2 + $3 }' "$work/last.time"
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

declare -A command
names=(ffmpeg-default ffmpeg-2s ffmpeg-1s ours-preview ours-proxy)
ff=(ffmpeg -nostdin -y -hide_banner -loglevel error -i "$source" "${encoder[@]}" -b:v 10M)
command[ffmpeg-default]="${ff[*]} ${default_interval[*]} $work/ffmpeg-default.mp4"
command[ffmpeg-2s]="${ff[*]} $(interval 50 5) $work/ffmpeg-2s.mp4"
command[ffmpeg-1s]="${ff[*]} $(interval 25 2) $work/ffmpeg-1s.mp4"
command[ours-preview]="$cli transcode $source $work/ours-preview.mp4 --codec $codec --bitrate 10000000"
command[ours-proxy]="$cli transcode $source $work/ours-proxy.mov --codec $codec --bitrate 10000000 --timecode"
declare -A times
for run in 1 2 3; do
  for name in "${names[@]}"; do
    echo "Durchgang $run/3: $name …" >&2
    # shellcheck disable=SC2086  # the commands are word lists without spaces inside words
    times[$name]+=" $(timed ${command[$name]})"
  done
done

has_vmaf=false
ffmpeg -hide_banner -filters 2>/dev/null | grep -qw libvmaf && has_vmaf=true

printf '\n%-16s %9s %9s %10s %9s %9s %8s\n' "Lauf" "Wand (s)" "CPU (s)" "Schlüssel-" "größter" "PSNR-Y" "$($has_vmaf && echo VMAF)"
printf '%-16s %9s %9s %10s %9s %9s\n' "" "Median" "Median" "bilder" "Abstand" "(dB)"
for name in "${names[@]}"; do
  out=$(ls "$work/$name".*)
  walls=(); cpus=()
  for pair in ${times[$name]}; do walls+=("${pair%/*}"); cpus+=("${pair#*/}"); done
  keys=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 "$out" |
    sort -t, -k1,1n | awk -F, '{ n++ } /K/ { if (last != "") { d = n - last; if (d > m) m = d } ; last = n; k++ }
      END { d = n + 1 - last; if (d > m) m = d; print k, m }')
  psnr=$(ffmpeg -nostdin -hide_banner -i "$out" -i "$source" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p' | tail -1)
  vmaf=""
  if $has_vmaf; then
    vmaf=$(ffmpeg -nostdin -hide_banner -i "$out" -i "$source" -lavfi "[0:v][1:v]libvmaf" -f null - 2>&1 |
      sed -n 's/.*VMAF score: \([0-9.]*\).*/\1/p' | tail -1)
  fi
  printf '%-16s %9s %9s %10s %9s %9.3f %8s\n' "$name" "$(median "${walls[@]}")" \
    "$(median "${cpus[@]}")" "${keys% *}" "${keys#* }" "$psnr" "$vmaf"
done
echo "(Zeiten aller Durchgänge, Wand/CPU in s:)"
for name in "${names[@]}"; do echo "  $name:${times[$name]}"; done
