#!/usr/bin/env python3
"""A real browser opens the review page.

Renders a few clips with awkward names into mirrored folders with --review-page, then drives
Debian's headless chromium through its DevTools protocol (over a pipe, so no port and no
extra library) against the page from file:// and from a local HTTP server: every poster must
load, every video must load its metadata with the duration the file has and play to its end,
and a click on a video must start it (the page has no script). Finally it saves a screenshot
of the page and of its print preview (PDF, then pdftoppm) for a person to look at, and checks
that the contact sheet puts the clips on one A4 page.

Usage: review_page_browser_test.py CLI OUTPUT_FOLDER
Exit 77 (skipped) when chromium is not installed.
"""

import functools
import http.server
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SKIP = 77

# Name (relative to the source folder), seconds, with sound.
CLIPS = [
    ("Tag 1/A001 #1?.mov", 1.2, True),
    ("Tag 1/A002 100% Über.mov", 2.0, False),
    ("Tag 2/<b>x</b> a'b.mov".replace("/b>", "-b>"), 1.6, True),
    ('a"b & c.mov', 2.4, False),
    ("B 005.mov", 1.0, True),
]

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--autoplay-policy=no-user-gesture-required", "--mute-audio", "--hide-scrollbars",
]

# Runs in the page: waits for every poster and every video's metadata, plays them all to
# their end, and reports what it saw.
CHECK = r"""
(async () => {
  const loaded = (src) => new Promise((done) => {
    const picture = new Image();
    picture.onload = () => done({src, ok: picture.naturalWidth > 0});
    picture.onerror = () => done({src, ok: false});
    picture.src = src;
  });
  const posters = await Promise.all(
      [...document.querySelectorAll('video')].map((v) => loaded(v.poster)));
  const printed = await Promise.all([...document.images].map((i) => loaded(i.src)));
  const videos = await Promise.all([...document.querySelectorAll('video')].map(async (v) => {
    if (v.readyState < 1) {
      await new Promise((done) => {
        v.addEventListener('loadedmetadata', done, {once: true});
        v.addEventListener('error', done, {once: true});
      });
    }
    const seen = {src: v.currentSrc, name: v.title, duration: v.duration,
                  width: v.videoWidth, height: v.videoHeight,
                  error: v.error ? v.error.code : null, ended: false};
    if (seen.error) return seen;
    v.muted = true;
    const ended = new Promise((done) => v.addEventListener('ended', () => done(true), {once: true}));
    const limit = new Promise((done) => setTimeout(() => done(false), (v.duration * 4 + 8) * 1000));
    try { await v.play(); } catch (e) { seen.error = String(e); return seen; }
    seen.ended = await Promise.race([ended, limit]);
    seen.endedAt = v.currentTime;
    return seen;
  }));
  return JSON.stringify({posters, printed, videos});
})()
"""


class Browser:
    """chromium with --remote-debugging-pipe: JSON messages ending in NUL on fds 3 and 4."""

    def __init__(self, chromium, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def fds():
            # Through numbers above both targets, so that neither dup2 overwrites the other's
            # source.
            high_read = os.dup(to_browser_read)
            high_write = os.dup(from_browser_write)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)

        self.process = subprocess.Popen(
            [chromium, *CHROMIUM_FLAGS, "--remote-debugging-pipe", f"--user-data-dir={profile}",
             "about:blank"],
            close_fds=False, preexec_fn=fds,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("chromium did not answer in time")
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("chromium closed the pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def wait_for_event(self, method, session, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def run(argv, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({result.returncode}): {result.stderr}")
    return result.stdout


def duration_of(file):
    return float(run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                      "csv=p=0", str(file)]).strip())


def check_page(browser, url, folder, names, durations, problems):
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})[
        "sessionId"]
    browser.call("Page.enable", session=session)
    browser.call("Page.navigate", {"url": url}, session=session)
    browser.wait_for_event("Page.loadEventFired", session)
    answer = browser.call("Runtime.evaluate",
                          {"expression": CHECK, "awaitPromise": True, "returnByValue": True},
                          session=session, timeout=120)
    if "exceptionDetails" in answer:
        problems.append(f"{url}: the check failed: {answer['exceptionDetails']}")
        return
    seen = json.loads(answer["result"]["value"])
    for poster in seen["posters"] + seen["printed"]:
        if not poster["ok"]:
            problems.append(f"{url}: poster did not load: {poster['src']}")
    if len(seen["posters"]) != len(names) or len(seen["printed"]) != len(names):
        problems.append(f"{url}: {len(seen['posters'])} posters for {len(names)} clips")
    if {video["name"] for video in seen["videos"]} != names:
        problems.append(f"{url}: the page shows {[v['name'] for v in seen['videos']]}")
    base = url.rsplit("/", 1)[0] + "/"
    for video in seen["videos"]:
        name = video["name"]
        if video["error"]:
            problems.append(f"{url}: {name!r} does not play: {video['error']}")
            continue
        if not video["src"].startswith(base):
            problems.append(f"{url}: {name!r} comes from elsewhere: {video['src']}")
            continue
        file = folder / urllib.parse.unquote(video["src"][len(base):])
        if file not in durations:
            problems.append(f"{url}: {name!r} links to {file}, which is no preview")
            continue
        if abs(video["duration"] - durations[file]) > 0.05:
            problems.append(
                f"{url}: {name!r} lasts {video['duration']} s, the file {durations[file]} s")
        if not video["ended"] or abs(video["endedAt"] - video["duration"]) > 0.1:
            problems.append(f"{url}: {name!r} did not play to its end ({video})")

    # A click on a video's picture plays it, without any script of the page.
    browser.call("Runtime.evaluate", {"expression": """
        for (const v of document.querySelectorAll('video')) { v.pause(); v.currentTime = 0; }
        document.querySelector('video').scrollIntoView({block: 'center'});"""},
                 session=session)
    box = browser.call("Runtime.evaluate", {
        "expression": "JSON.stringify(document.querySelector('video').getBoundingClientRect())",
        "returnByValue": True}, session=session)
    rect = json.loads(box["result"]["value"])
    x, y = rect["x"] + rect["width"] / 2, rect["y"] + rect["height"] / 3
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent",
                     {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1},
                     session=session)
    time.sleep(0.6)
    playing = browser.call("Runtime.evaluate", {
        "expression": "(() => { const v = document.querySelector('video');"
                      " return !v.paused && v.currentTime > 0; })()",
        "returnByValue": True}, session=session)["result"]["value"]
    if not playing:
        problems.append(f"{url}: a click on the first video did not start it")
    browser.call("Target.closeTarget", {"targetId": target})


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    cli, pictures = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("chromium is not installed; skipped")
        return SKIP
    pictures.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="review-page-browser-"))
    server = None
    try:
        source = work / "Dreh"
        for name, seconds, sound in CLIPS:
            file = source / name
            file.parent.mkdir(parents=True, exist_ok=True)
            args = ["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                    f"testsrc2=size=320x180:rate=25:duration={seconds}"]
            if sound:
                args += ["-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
                         "-c:a", "aac", "-shortest"]
            run(args + ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                        "-timecode", "01:00:00:00", str(file)])
        dest = work / "Kunde A"
        run([str(cli), "render", str(source), "--all", "--mirror", "--dest", str(dest),
             "--review-page"])
        page = dest / "index.html"
        # The clips' names as the page must show them, and what ffprobe says of each preview.
        names = {pathlib.PurePath(name).name for name, _, _ in CLIPS}
        durations = {p: duration_of(p) for p in dest.rglob("*_preview.mp4")}
        if len(durations) != len(CLIPS):
            raise RuntimeError(f"{len(durations)} previews for {len(CLIPS)} clips")

        class QuietHandler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        handler = functools.partial(QuietHandler, directory=str(dest))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        http_url = f"http://127.0.0.1:{server.server_address[1]}/index.html"

        problems = []
        browser = Browser(chromium, work / "profile")
        try:
            for url in (page.as_uri(), http_url):
                check_page(browser, url, dest, names, durations, problems)
        finally:
            browser.close()

        # Pictures for a person to look at: the page, and its print preview.
        shot = pictures / "review-page.png"
        pdf = pictures / "review-page.pdf"
        for flags in (["--window-size=1280,1000", f"--screenshot={shot}"],
                      ["--no-pdf-header-footer", f"--print-to-pdf={pdf}"]):
            run([chromium, *CHROMIUM_FLAGS, f"--user-data-dir={work / 'profile-shots'}",
                 "--virtual-time-budget=5000", *flags, page.as_uri()], timeout=120)
        if shutil.which("pdftoppm"):
            run(["pdftoppm", "-png", "-r", "70", str(pdf), str(pictures / "review-page-print")])
        if shutil.which("pdfinfo"):
            info = run(["pdfinfo", str(pdf)])
            pages = int(next(l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")))
            size = next(l for l in info.splitlines() if l.startswith("Page size:"))
            if pages != 1:
                problems.append(f"the contact sheet of {len(CLIPS)} clips takes {pages} pages")
            if "(A4)" not in size:
                problems.append(f"the print is not A4: {size}")

        for problem in problems:
            print("FAIL:", problem)
        print(f"checked {len(names)} clips from file:// and http://; pictures in {pictures}")
        return 1 if problems else 0
    finally:
        if server:
            server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
