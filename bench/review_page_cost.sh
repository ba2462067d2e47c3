#!/usr/bin/env bash
# What the review page adds to a batch of client previews: a 10-clip batch rendered with and
# without --review-page, and the page alone (every preview there, --existing skip, so nothing
# is rendered and only the page with its posters is written). Medians of RUNS runs each.
#
#   clips    10 clips, 1920×1080 (or $SIZE), 25 fps, SECONDS (default 6) s each, with sound: a
#            moving test pattern with light grain, H.264 as a camera proxy would be
#   time     wall-clock seconds of the whole command
#
# Usage: bench/review_page_cost.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
export LC_ALL=C
build="${1:-build}"
seconds="${2:-6}"
runs="${3:-3}"
cli="$build/cli/tonal-dock-cli"
[[ -x "$cli" ]] || { echo "Nicht gefunden: $cli (zuerst bauen)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "Erzeuge 10 Clips ($seconds s, ${SIZE:-1920x1080}) …" >&2
mkdir -p "$work/clips"
for i in $(seq -w 1 10); do
  ffmpeg -nostdin -y -hide_banner -loglevel error \
    -f lavfi -i "testsrc2=size=${SIZE:-1920x1080}:rate=25:duration=$seconds,noise=alls=4:allf=t" \
    -f lavfi -i "sine=frequency=$((300 + 10#$i * 20)):duration=$seconds" \
    -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -shortest \
    -timecode "10:0$((10#$i % 10)):00:00" "$work/clips/A0${i}_proxy.mov"
done

seconds_of() {  # wall-clock seconds of one run of the command
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

batch() {  # one fresh batch into $work/out, extra options appended
  rm -rf "$work/out"
  seconds_of "$cli" render "$work/clips" --dest "$work/out" --jobs 2 "$@"
}

plain=() page=() alone=()
for _ in $(seq "$runs"); do
  plain+=("$(batch)")
  page+=("$(batch --review-page)")
  rm -f "$work/out/index.html"
  alone+=("$(seconds_of "$cli" render "$work/clips" --dest "$work/out" --existing skip \
    --review-page)")
done
p=$(printf '%s\n' "${plain[@]}" | median)
w=$(printf '%s\n' "${page[@]}" | median)
a=$(printf '%s\n' "${alone[@]}" | median)
printf 'Stapel ohne Seite:  %6.2f s (Median aus %d)\n' "$p" "$runs"
printf 'Stapel mit Seite:   %6.2f s   Mehraufwand %+.1f %%\n' "$w" "$(awk -v w="$w" -v p="$p" 'BEGIN {print (w / p - 1) * 100}')"
printf 'Seite allein:       %6.2f s   = %.1f %% des Stapels (inkl. Suche der Clips)\n' \
  "$a" "$(awk -v a="$a" -v p="$p" 'BEGIN {print a / p * 100}')"
