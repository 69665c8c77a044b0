#!/bin/sh
# Writes the linker script that lays out the code sections named in a list (one a line, as
# velloq-tray.order) first in a module's text, ahead of the rest, so that code run together
# shares pages. Sections a module does not have change nothing.
# Usage: velloq-tray-order.sh OUTPUT LIST
set -eu
output="$1"
{
  echo "/* The tray's everyday code first (generated from the list of its sections). */"
  echo "SECTIONS"
  echo "{"
  echo "  .text.hot :"
  echo "  {"
  # The C runtime's start-up code, run at every load.
  echo "    *crtbegin*.o(.text .text.*)"
  grep '^\.text' "$2" | sed 's/^\(.*\)$/    *(\1)/'
  echo "  }"
  echo "}"
  echo "INSERT BEFORE .text;"
} > "$output.tmp"
# Left as it is when unchanged, so the modules are linked again only when the list changed.
if cmp -s "$output.tmp" "$output"; then rm -f "$output.tmp"; else mv "$output.tmp" "$output"; fi
