#!/usr/bin/env bash
# The main job without anything from outside the repository: build, make a sample LUT and a
# sample picture, check the LUT and grade the picture into out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tonal-dock-cli
cli=build/cli/tonal-dock-cli
demo=out/demo
mkdir -p "$demo/luts"
./scripts/make-sample-lut.sh "$demo/luts/Warm Sample.cube"
ffmpeg -nostdin -y -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1280x720" \
  -frames:v 1 "$demo/picture.png"

echo "== tonal-dock-cli lut"
"$cli" lut "$demo/luts/Warm Sample.cube"
echo "== tonal-dock-cli grade"
"$cli" grade "$demo/picture.png" "$demo/picture-graded.png" --lut "$demo/luts/Warm Sample.cube" \
  --strength 0.8 --levels limited --dither --caption "tonal.dock Demo"
echo "Ergebnis: $demo/picture-graded.png"
