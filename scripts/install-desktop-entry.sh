#!/usr/bin/env bash
# Installs the desktop entry of velloq for the current user and makes it the handler of
# quorinaction: links. Usage: install-desktop-entry.sh /absolute/path/to/velloq
set -euo pipefail

executable="$1"
case "$executable" in
  /*) ;;
  *) echo "install-desktop-entry: the executable path must be absolute" >&2; exit 1 ;;
esac

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"

# The Exec key quotes its program: inside double quotes the desktop-entry format escapes
# backslash, double quote, dollar and backquote with a backslash, and "%" is written "%%".
quoted="$executable"
quoted="${quoted//\\/\\\\\\\\}"
quoted="${quoted//\"/\\\\\"}"
quoted="${quoted//\$/\\\\\$}"
quoted="${quoted//\`/\\\\\`}"
quoted="${quoted//%/%%}"

entry="$applications/velloq.desktop"
temporary="$(mktemp "$applications/.velloq.desktop.XXXXXX")"
while IFS= read -r line; do
  if [ "$line" = "Exec=@EXEC@ %u" ]; then
    printf 'Exec="%s" %%u\n' "$quoted"
  else
    printf '%s\n' "$line"
  fi
done < "$here/../Sources/QuorinAction/Resources/velloq.desktop.in" > "$temporary"
chmod 0644 "$temporary"
mv -f "$temporary" "$entry"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default velloq.desktop x-scheme-handler/quorinaction
fi
echo "install-desktop-entry: $entry handles quorinaction: links"
