#!/usr/bin/env bash
# Whole-process timings of the command line with hyperfine: `velloq --version` and
# `velloq --dump-settings` against a program that only prints, in the same run, reported as
# ratios of the mean wall times. Usage: command-line.sh BUILD_FOLDER (a Release build).
set -euo pipefail

build="${1:-build/bench}"
velloq="$build/Sources/QuorinAction/velloq"
baseline="$build/bench/CommandLine/velloq-trivial-print"
for program in "$velloq" "$baseline"; do
  [ -x "$program" ] || { echo "command-line bench: $program is missing" >&2; exit 1; }
done

# A home of its own, so the runs neither read nor write the user's settings and logs.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

results="$home/results.json"
hyperfine --shell=none --warmup 20 --min-runs 200 --export-json "$results" \
  --command-name baseline "$baseline" \
  --command-name version "$velloq --version" \
  --command-name dump-settings "$velloq --dump-settings"

python3 - "$results" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = runs["baseline"]["mean"]
for name in ("version", "dump-settings"):
    mean = runs[name]["mean"]
    print(f"{name}: {mean * 1000:.2f} ms, {mean / base:.2f}x the baseline ({base * 1000:.2f} ms)")
PY
