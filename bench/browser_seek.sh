#!/usr/bin/env bash
# How long a browser takes to show the picture 0.3 s before the end of a client preview, for
# our preview and for the same clip encoded by the ffmpeg command line with the same encoder,
# profile, bit rate and sound but the encoder's default key-frame interval (250 frames).
#
#   clip     1920×1080, 25 fps, SECONDS (default 10) s: one shot, a slow zoom and pan across
#            a detailed still with light film grain, and a sine tone (generated)
#   ours     tonal-dock-cli transcode … .mp4 (a client preview: 10 Mbit/s, index in front)
#   ffmpeg   -c:v libx264 -profile:v high -b:v 10M -c:a aac -b:a 192k -movflags +faststart
#   browser  Debian's chromium, headless, a fresh profile for every load, served from
#            127.0.0.1 only by a small server that answers range requests; "gedrosselt" sends
#            at most RATE bytes per second (default 1 MB/s) over all connections together
#
# The page waits for the file's metadata, sets currentTime = duration − 0.3 and takes the time
# until "seeked" and until the frame at that time is presented (requestVideoFrameCallback).
# Three loads each; the medians are printed. A benchmark, not part of the tests.
#
# Usage: bench/browser_seek.sh [BUILD_DIR] [SECONDS] [RATE]
set -euo pipefail
build="${1:-build}"
seconds="${2:-10}"
rate="${3:-1000000}"
runs=3
cli="$build/cli/tonal-dock-cli"
[[ -x "$cli" ]] || { echo "Nicht gefunden: $cli (zuerst bauen)" >&2; exit 1; }
browser="$(command -v chromium || true)"
if [[ -z "$browser" ]]; then
  echo "chromium fehlt. Installieren mit: sudo apt-get install -y chromium" >&2
  exit 1
fi
command -v python3 >/dev/null || { echo "python3 fehlt (sudo apt-get install -y python3)" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/site"

echo "Erzeuge den Testclip ($seconds s, 1920×1080) …" >&2
ffmpeg -nostdin -y -hide_banner -loglevel error \
  -f lavfi -i "mandelbrot=s=3840x2160:maxiter=256:start_scale=0.5:end_scale=0.5" \
  -frames:v 1 "$work/still.png"
ffmpeg -nostdin -y -hide_banner -loglevel error -loop 1 -framerate 25 -i "$work/still.png" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -vf "zoompan=z='1.2+0.002*on':x='iw/2-(iw/zoom/2)+on*3':y='ih/2-(ih/zoom/2)+on':d=1:s=1920x1080:fps=25,noise=alls=3:allf=t+u,format=yuv420p" \
  -t "$seconds" -c:v libx264 -preset veryfast -crf 12 -c:a pcm_s16le -ac 2 "$work/source.mov"
echo "Rendert unsere Vorschau …" >&2
"$cli" transcode "$work/source.mov" "$work/site/ours.mp4" --bitrate 10000000 >/dev/null
echo "Rendert mit ffmpeg …" >&2
ffmpeg -nostdin -y -hide_banner -loglevel error -i "$work/source.mov" \
  -c:v libx264 -profile:v high -b:v 10M -pix_fmt yuv420p -c:a aac -b:a 192k -ac 2 -ar 48000 \
  -movflags +faststart "$work/site/ffmpeg.mp4"

keyframes() {  # count and largest distance in frames, in presentation order, to the end
  ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 "$1" |
    sort -t, -k1,1n | awk -F, '{ n++ } /K/ { if (last != "") { d = n - last; if (d > m) m = d }; last = n; k++ }
      END { d = n + 1 - last; if (d > m) m = d; print k " Schlüsselbilder, größter Abstand " m " Bilder" }'
}

cat > "$work/site/seek.html" <<'EOF'
<!doctype html>
<meta charset="utf-8">
<video id="v" muted preload="metadata" style="width:640px;height:360px"></video>
<script>
const q = new URLSearchParams(location.search);
const v = document.getElementById('v');
let done = false;
const report = (text) => {
  if (done) return;
  done = true;
  fetch('/result?' + new URLSearchParams({name: q.get('name'), result: text}));
};
v.addEventListener('error', () => report('fehler ' + (v.error ? v.error.code : '?')));
v.addEventListener('loadedmetadata', () => {
  const target = v.duration - 0.3;
  let seeked = null, shown = null;
  const start = performance.now();
  // Either may come first; the result is reported once both are known.
  const finish = () => {
    if (seeked !== null && shown !== null) report('ok ' + seeked.toFixed(0) + ' ' + shown.toFixed(0));
  };
  v.addEventListener('seeked', () => { seeked = performance.now() - start; finish(); }, {once: true});
  const onFrame = (now, meta) => {
    if (meta.mediaTime < target - 0.1) { v.requestVideoFrameCallback(onFrame); return; }
    shown = performance.now() - start;
    finish();
  };
  v.requestVideoFrameCallback(onFrame);
  v.currentTime = target;
}, {once: true});
v.src = q.get('video');
setTimeout(() => report('zeitlimit'), Number(q.get('timeout')) * 1000);
</script>
EOF

cat > "$work/server.py" <<'EOF'
# Serves a folder on 127.0.0.1 with range requests; paths under /slow/ are paced to a shared
# byte rate. GET /result?name=…&result=… appends a line to the result file.
import http.server, os, sys, threading, time, urllib.parse

root, port, rate, results = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
lock = threading.Lock()
next_free = [0.0]

def pace(n):
    with lock:
        now = time.monotonic()
        start = max(now, next_free[0])
        next_free[0] = start + n / rate
        due = next_free[0]
    delay = due - time.monotonic()
    if delay > 0:
        time.sleep(delay)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path == "/result":
            q = urllib.parse.parse_qs(url.query)
            with open(results, "a") as f:
                f.write(q.get("name", ["?"])[0] + " " + q.get("result", ["?"])[0] + "\n")
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        slow = url.path.startswith("/slow/")
        name = url.path[len("/slow/"):] if slow else url.path.lstrip("/")
        path = os.path.join(root, os.path.basename(name))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        first, last = 0, size - 1
        wanted = self.headers.get("Range", "")
        if wanted.startswith("bytes="):
            a, _, b = wanted[6:].split(",")[0].partition("-")
            if a:
                first = int(a)
                last = min(int(b), size - 1) if b else size - 1
            else:
                first = max(0, size - int(b))
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
        else:
            self.send_response(200)
        self.send_header("Content-Type", "video/mp4" if path.endswith(".mp4") else "text/html")
        self.send_header("Content-Length", str(last - first + 1))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(first)
            left = last - first + 1
            while left > 0:
                data = f.read(min(16384, left))
                if not data:
                    break
                if slow:
                    pace(len(data))
                try:
                    self.wfile.write(data)
                except (BrokenPipeError, ConnectionResetError):
                    return
                left -= len(data)

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # the browser drops connections it no longer needs after a seek

Server(("127.0.0.1", port), Handler).serve_forever()
EOF

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
results="$work/results.txt"
touch "$results"
python3 "$work/server.py" "$work/site" "$port" "$rate" "$results" &
server_pid=$!
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done

# One load in a fresh profile; prints "seeked shown" in milliseconds, or the failure.
measure() {  # name video-path timeout-seconds
  local name="$1" video="$2" limit="$3" pid line
  setsid "$browser" --headless=new --no-sandbox --disable-gpu --no-first-run \
    --disable-background-networking --disable-extensions --mute-audio \
    --user-data-dir="$work/profile-$name" \
    "http://127.0.0.1:$port/seek.html?name=$name&video=$video&timeout=$limit" \
    >/dev/null 2>&1 &
  pid=$!
  line=""
  for _ in $(seq $(( (limit + 15) * 10 ))); do
    line=$(grep "^$name " "$results" || true)
    [[ -n "$line" ]] && break
    sleep 0.1
  done
  kill -- -"$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$work/profile-$name"
  echo "${line#"$name "}"
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

echo >&2
printf '%-8s %-11s %14s %14s   %s\n' "Datei" "Verbindung" "seeked (ms)" "Bild (ms)" "einzelne Läufe (Bild, ms)"
for file in ours ffmpeg; do
  for link in lokal gedrosselt; do
    prefix=""; limit=20
    [[ "$link" == gedrosselt ]] && { prefix="slow/"; limit=40; }
    seeks=(); shows=(); all=""
    for run in $(seq $runs); do
      result=$(measure "$file-$link-$run" "/${prefix}$file.mp4?run=$run" "$limit")
      read -r status seek show <<<"$result" || true
      if [[ "$status" == ok ]]; then
        seeks+=("$seek"); shows+=("$show"); all+=" $show"
      else
        all+=" ${result:-keine Antwort}"
        seeks+=("$((limit * 1000))"); shows+=("$((limit * 1000))")
      fi
    done
    printf '%-8s %-11s %14s %14s  %s\n' "$file" "$link" "$(median "${seeks[@]}")" \
      "$(median "${shows[@]}")" "$all"
  done
done
echo
echo "ours:   $(keyframes "$work/site/ours.mp4")"
echo "ffmpeg: $(keyframes "$work/site/ffmpeg.mp4")"
echo "(Drosselung: $rate Byte/s; ein Lauf ohne Antwort zählt als sein Zeitlimit)"
