# Timing helpers for the bench scripts that run commands against ffmpeg; sourced, not run.

# Wall-clock seconds of one run of the command; its error output goes to $work/last.err and
# is shown when it fails.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/last.err" || { cat "$work/last.err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# The middle value of its arguments.
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }
