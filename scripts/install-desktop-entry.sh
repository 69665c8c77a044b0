#!/usr/bin/env bash
# Installs the desktop entry of velloq for the current user and makes it the handler of
# quorinaction: links. Usage: install-desktop-entry.sh /absolute/path/to/velloq
# `install-desktop-entry.sh --write FILE /absolute/path/to/velloq` only writes the entry into
# FILE, naming the program as it stands (the install rules' entry).
set -euo pipefail

output=""
if [ "${1:-}" = "--write" ]; then
  output="$2"
  shift 2
fi
executable="$1"
case "$executable" in
  /*) ;;
  *) echo "install-desktop-entry: the executable path must be absolute" >&2; exit 1 ;;
esac

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Whether a path can stand in the Exec key as it is: the desktop-entry format reserves these
# characters (and "%" for field codes), and xdg-open's generic launcher, used outside GNOME and
# KDE, takes the key's first word literally, quotes and escapes included.
needs_quoting() {
  case "$1" in
    *[[:space:][:cntrl:]\"\'\\\>\<~\|\&\;\$\*\?#\(\)\`%]*) return 0 ;;
    *) return 1 ;;
  esac
}

program="$executable"
if [ -z "$output" ] && needs_quoting "$program"; then
  # A link whose path needs no quoting lets every launcher start it; the program finds its
  # libraries through its real path.
  link="${XDG_DATA_HOME:-$HOME/.local/share}/velloq/velloq"
  if ! needs_quoting "$link"; then
    mkdir -p "$(dirname "$link")"
    ln -sfn "$executable" "$link"
    program="$link"
  fi
fi

if needs_quoting "$program"; then
  # Quoted: inside double quotes the format escapes backslash, double quote, dollar and
  # backquote with a backslash, the string value then escapes every backslash once more, and
  # "%" is written "%%". GIO launches this; xdg-open's generic launcher cannot.
  quoted="$program"
  quoted="${quoted//\\/\\\\\\\\}"
  quoted="${quoted//\"/\\\\\"}"
  quoted="${quoted//\$/\\\\\$}"
  quoted="${quoted//\`/\\\\\`}"
  quoted="${quoted//%/%%}"
  exec_value="\"$quoted\""
else
  exec_value="$program"
fi

write_entry() {
  while IFS= read -r line; do
    if [ "$line" = "Exec=@EXEC@ %u" ]; then
      printf 'Exec=%s %%u\n' "$exec_value"
    else
      printf '%s\n' "$line"
    fi
  done < "$here/../Sources/QuorinAction/Resources/velloq.desktop.in"
}

if [ -n "$output" ]; then
  write_entry > "$output"
  exit 0
fi

applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
entry="$applications/velloq.desktop"
temporary="$(mktemp "$applications/.velloq.desktop.XXXXXX")"
write_entry > "$temporary"
chmod 0644 "$temporary"
mv -f "$temporary" "$entry"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" >/dev/null 2>&1 || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default velloq.desktop x-scheme-handler/quorinaction
fi
echo "install-desktop-entry: $entry handles quorinaction: links"
