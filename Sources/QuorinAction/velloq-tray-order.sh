#!/bin/sh
# Writes the linker script that lays out the code sections named in a list (one a line, as
# velloq-tray.order) first in a module's text, ahead of the rest, so that code run together
# shares pages. The read-only data those functions use (their string literals, jump tables, the
# constant pools and the data sections the list names) goes first in the same way, the rest of
# it after, and the names of types that nothing compares (a std::function's target type, mostly
# lambdas) last: read-only data is mapped 64 KiB at a time as well, and constants read at every
# start kept the pages of those never read resident. Sections a module does not have change
# nothing.
# Usage: velloq-tray-order.sh OUTPUT LIST
set -eu
output="$1"
{
  echo "/* The tray's everyday code first, its data together (generated from the list of its sections). */"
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
  # The read-only data: the names of local types (lambdas, most of them held in std::function)
  # and of function types, shared pointers' control blocks and threads' states, which nothing
  # compares, last. Matched first, so the broader patterns below leave them there, and inserted
  # after .rodata as the hot data is, which then goes ahead of them. (Inserted before .rodata,
  # they would land in the text's segment.)
  echo "SECTIONS"
  echo "{"
  echo "  .rodata.cold :"
  echo "  {"
  echo "    *(.rodata._ZTSZ* .rodata._ZTSF* .rodata._ZTSPF* .rodata._ZTSSt*_Sp_counted_* .rodata._ZTSNSt6thread11_State_impl*)"
  echo "  }"
  echo "}"
  echo "INSERT AFTER .rodata;"
  # The data of the functions above (a start-up function's under its own name), the constant
  # pools and the data sections the list names (what those functions read under other names:
  # string literals a translation unit shares, tables); the names of the other types, which a
  # dynamic_cast reads as it compares them, beside them. Then the rest of the read-only data, so
  # that it shares no pages with these.
  echo "SECTIONS"
  echo "{"
  echo "  .rodata.hot :"
  echo "  {"
  echo "    *(.rodata.cst*)"
  grep '^\.text\.' "$2" | sed -e 's/^\.text\.startup\./.text./' -e 's/^\.text\.unlikely\./.text./' \
    -e 's/^\.text\.\(.*\)$/    *(.rodata.\1 .rodata.\1.str* .rodata.\1.cst*)/'
  grep '^\.rodata' "$2" | sed 's/^\(.*\)$/    *(\1)/'
  echo "    *(.rodata._ZTS*)"
  echo "  }"
  echo "  .rodata.rest : { *(.rodata .rodata.* .gnu.linkonce.r.*) }"
  echo "}"
  echo "INSERT AFTER .rodata;"
} > "$output.tmp"
# Left as it is when unchanged, so the modules are linked again only when the list changed.
if cmp -s "$output.tmp" "$output"; then rm -f "$output.tmp"; else mv "$output.tmp" "$output"; fi
