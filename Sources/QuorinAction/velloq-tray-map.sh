#!/bin/sh
# Writes the tray module's version script: its entry point, and every symbol the input code's
# and the Settings views' objects (the remaining arguments) leave undefined, so their modules
# find in the tray module what they take from Core, the application and the display library.
# Names the module does not define change nothing. Usage: velloq-tray-map.sh OUTPUT OBJECT...
set -eu
output="$1"
shift
{
  echo "/* libvelloq-tray.so: the launcher's entry point and what its input and settings modules use (generated). */"
  echo "{"
  echo "  global:"
  echo "    velloq_main;"
  nm -u --format=posix "$@" | awk 'NF >= 2 && $2 == "U" { print "    " $1 ";" }' | LC_ALL=C sort -u
  echo "  local: *;"
  echo "};"
} > "$output.tmp"
# Left as it is when unchanged, so the module is linked again only when the list changed.
if cmp -s "$output.tmp" "$output"; then rm -f "$output.tmp"; else mv "$output.tmp" "$output"; fi
