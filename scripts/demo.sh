#!/usr/bin/env bash
# The main job without anything from outside the repository: make a small folder of clips
# (H.264 with sound, 10-bit HEVC, a clip recorded on its side) and a sample LUT, then
#  - with a display: start the desktop application on that folder, with the sample LUT folder
#    registered and the sample LUT as the last one used (so the first picture shows it) in
#    settings of the demo's own (out/demo/config), so a person's own settings stay untouched;
#  - without one: say so, list the folder as the application would and render client previews
#    of every clip into out/demo/previews/ with a summary at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
has_display=""
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && has_display=1
targets=(tonal-dock-cli)
[ -n "$has_display" ] && targets+=(tonal_dock)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target "${targets[@]}"
cli=build/cli/tonal-dock-cli
demo=out/demo
clips="$demo/clips"
luts="$demo/luts"
lut="$luts/Warm Sample.cube"
mkdir -p "$clips" "$luts"
./scripts/make-sample-lut.sh "$lut"

make_clip() {
  ffmpeg -nostdin -y -hide_banner -loglevel error "$@"
}
# Camera-like proxies: 720p at a generous bit rate, so the previews come out smaller, and flat
# as a log recording is, so that the look visibly brings back contrast and colour.
picture="testsrc2=size=1280x720:rate=25:duration=2,hue=s=0.45,eq=contrast=0.6:brightness=0.05:gamma=1.1"
echo "== Beispielclips in $clips"
make_clip -f lavfi -i "$picture" -f lavfi -i "sine=frequency=440:duration=2" \
  -c:v libx264 -b:v 12M -pix_fmt yuv420p -c:a aac -shortest "$clips/A001_C001.mov"
make_clip -f lavfi -i "$picture" -c:v libx265 -b:v 12M -x265-params log-level=error \
  -pix_fmt yuv420p10le -tag:v hvc1 "$clips/A002_C001.mp4"
# Recorded on its side: the rotation is only a tag, set while copying the stream.
make_clip -f lavfi -i "$picture" -c:v libx264 -b:v 12M -pix_fmt yuv420p "$demo/upright.mov"
make_clip -i "$demo/upright.mov" -c copy -metadata:s:v:0 rotate=90 "$clips/A003_C001.mov"
rm "$demo/upright.mov"

if [ -n "$has_display" ]; then
  # Settings of the demo's own: the sample LUT folder registered and its LUT the last one used,
  # which the program chooses again at start; nothing else.
  config="$(pwd)/$demo/config"
  mkdir -p "$config/tonal.dock"
  lut_folder="$(cd "$luts" && pwd)"
  printf '[General]\nlutFolders="%s"\nrecentLUTs="%s"\n' "$lut_folder" "$lut_folder/$(basename "$lut")" \
    > "$config/tonal.dock/tonal_dock.conf"
  echo "== tonal_dock $clips"
  XDG_CONFIG_HOME="$config" exec build/tonal_dock/tonal_dock "$clips"
fi

echo "== Kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY gesetzt):"
echo "   statt des Programmfensters läuft die Demo auf der Kommandozeile."
echo "== tonal-dock-cli lut"
"$cli" lut "$lut"
echo "== tonal-dock-cli scan"
"$cli" scan "$clips"
echo "== tonal-dock-cli render"
"$cli" render "$clips" --dest "$demo/previews" --lut "$lut" --strength 0.8 \
  --caption "tonal.dock Demo" --bitrate 3000000 --existing replace
echo "Ergebnis: $demo/previews/"
