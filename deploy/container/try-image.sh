#!/usr/bin/env bash
# Builds the container image from the repository's Dockerfile with podman (no daemon needed)
# and renders a small generated batch the way the Kubernetes example does: plans it on this
# machine, runs two shards in two containers with the share bind-mounted and `--path-map`
# (the command of deploy/kubernetes/shards-job.yaml, with the index a Kubernetes Indexed Job
# puts into JOB_COMPLETION_INDEX), and merges the results with `summarize` here. Every
# container it starts is removed again, and so is its temporary folder; the image stays
# (tagged $IMAGE) together with its layers, so a second run rebuilds only what changed.
#
# Usage, as root: deploy/container/try-image.sh [CLI]
#   CLI        the tonal-dock-cli that plans and summarizes on this machine
#              (or $TONAL_DOCK_CLI; default build/cli/tonal-dock-cli)
#   IMAGE      the tag to build (default localhost/tonal-dock:try)
#   CACHE      where the Debian 12 base is kept between runs
#              (default ${XDG_CACHE_HOME:-~/.cache}/tonal-dock-image)
#   KEEP_TMP=1 leaves the temporary folder (plan, outputs, logs) for a look afterwards
# Packages: podman debootstrap ffmpeg (and, for podman as root, runc)
#
# The base image. The Dockerfile starts from docker.io/library/debian:12. Where a registry can
# be reached, podman pulls it as docker does. A build host without registry access makes the
# same Debian 12 from Debian's own archive: `debootstrap --variant=minbase bookworm`, imported
# with `podman import` under that name, and the build runs with --pull=never. This script
# always does the latter, so it works on such hosts too; the base is made once and kept in
# CACHE as a tarball.
#
# Locked-down hosts. A normal host runs containers with podman's defaults. In some sandboxes
# (CI machines among them) a container only starts with the runc runtime and the cgroupfs
# manager (crun refuses hybrid cgroup hierarchies) and with explicit resource limits (raising
# them is not permitted there). The script first tries the defaults and falls back to
#   --runtime runc --cgroup-manager cgroupfs  --ulimit nofile=20000:20000 --ulimit nproc=4096:4096
# saying so; none of this is needed, or used, where the defaults work.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
cli="${1:-${TONAL_DOCK_CLI:-$repo/build/cli/tonal-dock-cli}}"
image="${IMAGE:-localhost/tonal-dock:try}"
cache="${CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tonal-dock-image}"
base=docker.io/library/debian:12
started=$SECONDS

fail() { echo "Fehler: $*" >&2; exit 1; }
step() { echo "== $* ($((SECONDS - started)) s)"; }
[ "$(id -u)" -eq 0 ] || fail "muss als root laufen (debootstrap und podman mit Bind-Mounts)"
for tool in podman ffmpeg; do
  command -v "$tool" >/dev/null || fail "$tool fehlt (Pakete: podman debootstrap ffmpeg runc)"
done
[ -x "$cli" ] || fail "$cli ist kein ausführbares Programm"
cli="$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")"

tmp="$(mktemp -d /tmp/tonal-dock-image.XXXXXX)"
containers=()
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  for name in "${containers[@]}"; do
    podman "${podman_global[@]}" rm -f -i "$name" >/dev/null 2>&1 || true
  done
  if [ -n "${KEEP_TMP:-}" ]; then echo "Temporärer Ordner bleibt: $tmp" >&2; else rm -rf "$tmp"; fi
  exit "$status"
}
podman_global=()
run_limits=()
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The Debian 12 base, from Debian's archive, made once.
if podman image exists "$base"; then
  step "Basis $base ist vorhanden"
else
  tarball="$cache/debian-12-minbase.tar"
  if [ ! -s "$tarball" ]; then
    command -v debootstrap >/dev/null || fail "debootstrap fehlt (Paket debootstrap)"
    step "debootstrap --variant=minbase bookworm (einmalig, nach $cache)"
    mkdir -p "$cache"
    rootfs="$cache/rootfs.partial"
    rm -rf "$rootfs"
    debootstrap --variant=minbase bookworm "$rootfs" http://deb.debian.org/debian \
      >"$tmp/debootstrap.log" 2>&1 || { tail -n 20 "$tmp/debootstrap.log" >&2; fail "debootstrap ist gescheitert"; }
    # The same package sources as Debian's own image: updates and security updates too.
    cat >"$rootfs/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
    rm -rf "$rootfs"/var/cache/apt/archives/*.deb "$rootfs"/var/lib/apt/lists/*
    tar -C "$rootfs" --numeric-owner -cf "$tarball.partial" .
    mv "$tarball.partial" "$tarball"
    rm -rf "$rootfs"
  fi
  step "podman import → $base"
  podman import --quiet --change 'CMD ["bash"]' --change 'ENV PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin' \
    "$tarball" "$base" >/dev/null || fail "podman import ist gescheitert"
fi

# --- How containers start here: podman's defaults, or the locked-down fallback (the build's
# RUN steps are containers too, so the build takes the same limits).
if ! podman run --rm "$base" true 2>"$tmp/start.err"; then
  podman_global=(--runtime runc --cgroup-manager cgroupfs)
  run_limits=(--ulimit nofile=20000:20000 --ulimit nproc=4096:4096)
  echo "   Container starten hier nur mit ${podman_global[*]} ${run_limits[*]}"
  podman "${podman_global[@]}" run --rm "${run_limits[@]}" "$base" true 2>"$tmp/start.err" || {
    cat "$tmp/start.err" >&2
    fail "podman startet hier keinen Container (auch nicht mit ${podman_global[*]})"
  }
fi

# --- The image. Its last step runs the tool, so a runtime stage that lacks a library fails here.
step "podman build -t $image"
if ! podman "${podman_global[@]}" build "${run_limits[@]}" --pull=never --layers -t "$image" -f "$repo/Dockerfile" "$repo" >"$tmp/build.log" 2>&1; then
  tail -n 30 "$tmp/build.log" >&2
  fail "das Abbild lässt sich nicht bauen (podman build, Ausgabe oben)"
fi
size=$(podman image inspect --format '{{.Size}}' "$image")
step "Abbild $image: $((size / 1000000)) MB"

podman "${podman_global[@]}" run --rm "${run_limits[@]}" "$image" --help >"$tmp/help.txt" 2>"$tmp/help.err" || {
  cat "$tmp/help.err" >&2
  fail "tonal-dock-cli --help scheitert im Container"
}

grep -q 'run-plan' "$tmp/help.txt" || fail "tonal-dock-cli --help im Container nennt run-plan nicht"
step "tonal-dock-cli --help im Container"

# --- A small share: clips of different lengths, a LUT, a caption with accents.
share="$tmp/share"
mkdir -p "$share/clips" "$share/luts"
for i in 1 2 3 4; do
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=320x180:rate=25:duration=0.$((4 + i))" \
    -f lavfi -i "sine=frequency=$((300 + 100 * i)):duration=0.$((4 + i))" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$share/clips/A001_C00$i.mov"
done
"$repo/scripts/make-sample-lut.sh" "$share/luts/look.cube"

# The plan is made here under this machine's path of the share; the containers see it at
# /share, as every pod of the Kubernetes example does, and map the prefix.
step "tonal-dock-cli plan (auf diesem Rechner)"
"$cli" plan "$share/clips" --dest "$share/previews" --lut "$share/luts/look.cube" \
  --caption "Vorschau – Größe & Übergänge" --bitrate 500000 --existing skip \
  --out "$share/plan.json"

shards=2
step "$shards Shards in $shards Containern"
for ((i = 0; i < shards; i++)); do
  name="tonal-dock-try-shard-$i-$$"
  containers+=("$name")
  # The shards Job's container: command tonal-dock-cli, args run-plan /share/plan.json
  # --shard env --shards N --dest-root /share/previews, the index from the Indexed Job.
  podman "${podman_global[@]}" run -d --name "$name" "${run_limits[@]}" --cpus 1 --network none \
    -e JOB_COMPLETION_INDEX="$i" -v "$share:/share" "$image" \
    run-plan /share/plan.json --shard env --shards "$shards" --dest-root /share/previews \
    --path-map "$share=/share" >/dev/null
done
shard_status=0
for ((i = 0; i < shards; i++)); do
  name="${containers[i]}"
  code=$(podman "${podman_global[@]}" wait "$name")
  podman "${podman_global[@]}" logs "$name" >"$tmp/shard-$i.log" 2>&1 || true
  echo "Shard $i: Exit-Status $code"
  if [ "$code" != 0 ]; then
    shard_status=1
    tail -n 20 "$tmp/shard-$i.log" >&2
  fi
done

step "tonal-dock-cli summarize (auf diesem Rechner)"
summary_status=0
"$cli" summarize "$share/plan.json" --shards "$shards" || summary_status=$?
((shard_status == 0)) || fail "ein Shard ist gescheitert (Ausgabe oben)"
((summary_status == 0)) || fail "summarize meldet nicht alle Clips als fertig (Exit-Status $summary_status)"

outputs=$(find "$share/previews" -type f -name '*.mp4' | wc -l)
leftovers=$(find "$share/previews" -name '*.sb-*' | wc -l)
((outputs == 4)) || fail "$outputs von 4 Ausgaben sind da"
((leftovers == 0)) || fail "$leftovers temporäre Dateien sind liegen geblieben"
for out in "$share"/previews/*.mp4; do
  ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$out" |
    grep -qx h264 || fail "$(basename "$out") ist kein H.264-Film"
done
step "fertig: $outputs Ausgaben, Abbild $((size / 1000000)) MB"
