#!/usr/bin/env bash
# What the review page adds to a batch of client previews: a 10-clip batch rendered with and
# without --review-page, and the page alone (every preview there, --existing skip, so nothing
# is rendered and only the page is written, every poster decoded from its preview). Medians of
# RUNS runs each; plain and page batches take turns, so both see the same load.
#
#   clips    10 clips, 1920×1080 (or $SIZE), 25 fps, SECONDS (default 6) s each, with sound: a
#            moving test pattern with light grain, H.264 as a camera proxy would be
#   wall     wall-clock seconds of the whole command
#   CPU      user + system seconds of the command and its threads: steadier than the wall
#            clock on a machine others use too
#   besides  wall-clock seconds of the command outside its renders (wall minus the batch's own
#            "elapsed"): scanning, setting up and the page. With the page minus without is the
#            page's share at the end, free of the renders' noise; the posters the renders take
#            show in their CPU time.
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

measure() {  # "wall cpu besides" seconds of one run of the command
  local TIMEFORMAT='%R %U %S' times elapsed
  times=$({ time "$@" --json > "$work/summary.json" 2> /dev/null; } 2>&1)
  elapsed=$(grep -o '"elapsed":[0-9.e+-]*' "$work/summary.json" | cut -d: -f2)
  awk -v t="$times" -v e="$elapsed" 'BEGIN {split(t, a, " "); print a[1], a[2] + a[3], a[1] - e}'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

batch() {  # one fresh batch into $work/out, extra options appended
  rm -rf "$work/out"
  measure "$cli" render "$work/clips" --dest "$work/out" --jobs 2 "$@"
}

plain=() page=() alone=()
for _ in $(seq "$runs"); do
  plain+=("$(batch)")
  page+=("$(batch --review-page)")
  rm -f "$work/out/index.html"
  alone+=("$(measure "$cli" render "$work/clips" --dest "$work/out" --existing skip \
    --review-page)")
done
pick() { printf '%s\n' "${@:2}" | awk -v c="$1" '{print $c}' | median; }
pw=$(pick 1 "${plain[@]}") pc=$(pick 2 "${plain[@]}") pb=$(pick 3 "${plain[@]}")
ww=$(pick 1 "${page[@]}") wc=$(pick 2 "${page[@]}") wb=$(pick 3 "${page[@]}")
aw=$(pick 1 "${alone[@]}") ac=$(pick 2 "${alone[@]}")
share() { awk -v x="$1" -v y="$2" 'BEGIN {print (x / y - 1) * 100}'; }
part() { awk -v x="$1" -v y="$2" 'BEGIN {print x / y * 100}'; }
echo "Medianwerte aus $runs Läufen (Wanduhr / CPU):"
printf 'Stapel ohne Seite:  %6.2f s / %6.2f s\n' "$pw" "$pc"
printf 'Stapel mit Seite:   %6.2f s / %6.2f s   Mehraufwand %+.1f %% / %+.1f %%\n' \
  "$ww" "$wc" "$(share "$ww" "$pw")" "$(share "$wc" "$pc")"
printf 'Seite am Ende:      %6.3f s   = %.1f %% des Stapels (Zeit neben den Renders: %.3f s mit, %.3f s ohne)\n' \
  "$(awk -v w="$wb" -v p="$pb" 'BEGIN {print w - p}')" \
  "$(awk -v w="$wb" -v p="$pb" -v t="$pw" 'BEGIN {print (w - p) / t * 100}')" "$wb" "$pb"
printf 'Seite allein:       %6.2f s / %6.2f s   = %.1f %% / %.1f %% des Stapels (inkl. Suche der Clips)\n' \
  "$aw" "$ac" "$(part "$aw" "$pw")" "$(part "$ac" "$pc")"
