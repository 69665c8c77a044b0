#!/usr/bin/env bash
# The install rules, as a user's `make install` and `make uninstall` run them, into a staging
# folder (DESTDIR): the tree they write, its desktop entry and metadata, the installed program
# running with the source and build folders out of its reach, and the uninstall leaving nothing.
# Installs what the build made, with our libraries relinked for their installed folder as
# `make install` has them (the build's preinstall step); compiles nothing.
# Usage: InstallTree.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail

source_dir="$(cd "$1" && pwd)"
build_dir="$(cd "$2" && pwd)"
version="$3"
prefix="/opt/velloq-check"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

within() {  # within PATH FOLDER: whether PATH is FOLDER or lies below it
  case "$1/" in "$2"/*) return 0 ;; *) return 1 ;; esac
}

temporary_base="${TMPDIR:-/tmp}"
if within "$(cd "$temporary_base" && pwd)" "$source_dir" || within "$(cd "$temporary_base" && pwd)" "$build_dir"; then
  temporary_base=/tmp
fi
scratch="$(mktemp -d "$temporary_base/velloq-install.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
stage="$scratch/stage"
root="$stage$prefix"

cmake --build "$build_dir" --target preinstall > "$scratch/relink.log" 2>&1 ||
  { cat "$scratch/relink.log" >&2; echo "FAIL: the preinstall step" >&2; exit 1; }
# Stripped, as a package is: the test build's debug information would be most of the copying.
DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" --strip > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# The tree: exactly these files, with these modes.
icon_sizes="16 22 24 32 48 64 128 256"
expected="$scratch/expected"
{
  echo "bin/velloq 755"
  echo "lib/velloq/install_manifest.txt 644"
  echo "lib/velloq/libCore.so.${version%%.*} link"
  echo "lib/velloq/libCore.so.$version 644"
  for library in app dump input links pdf settings tray tray-input tray-settings; do echo "lib/velloq/libvelloq-$library.so 644"; done
  echo "share/applications/velloq.desktop 644"
  echo "share/doc/velloq/changelog.gz 644"
  echo "share/doc/velloq/copyright 644"
  for size in $icon_sizes; do echo "share/icons/hicolor/${size}x${size}/apps/velloq.png 644"; done
  echo "share/icons/hicolor/scalable/apps/velloq.svg 644"
  echo "share/metainfo/com.velloq.QuorinAction.metainfo.xml 644"
} | LC_ALL=C sort > "$expected"
(cd "$root" && find . -mindepth 1 -not -type d -printf '%P %m\n' | sed 's/^\(.*\) 777$/\1 link/' | LC_ALL=C sort) > "$scratch/found"
# A shared library's mode follows the platform's rule (0644 on Debian, 0755 elsewhere).
sed -i -E 's/^(lib\/velloq\/lib[^ ]*\.so[^ ]*) 755$/\1 644/' "$scratch/found"
if ! diff -u "$expected" "$scratch/found" >&2; then fail "the installed tree differs from the expected one"; fi

# The libraries' RUNPATH resolves inside the prefix, and every library of ours they need is found there.
while IFS= read -r -d '' file; do
  case "$(head -c 4 "$file" | od -An -c | tr -d ' ')" in *ELF*) ;; *) continue ;; esac
  relative="${file#"$root"/}"
  runpath="$(readelf -d "$file" | sed -n -E 's/.*\((RUNPATH|RPATH)\).*\[(.*)\]/\2/p')"
  case "$relative" in
    bin/*) [ -z "$runpath" ] || fail "$relative has a RUNPATH ($runpath); the launcher opens its libraries by path" ;;
    *)
      [ "$runpath" = '$ORIGIN' ] || fail "$relative has RUNPATH '$runpath', not \$ORIGIN"
      ldd "$file" > "$scratch/ldd" 2>&1 || true
      if grep -q "not found" "$scratch/ldd"; then fail "$relative: $(grep 'not found' "$scratch/ldd" | tr '\n' ' ')"; fi
      while read -r name _ path _; do
        case "$name" in
          libCore.so*|libvelloq-*) [ "$path" = "$root/lib/velloq/$name" ] || fail "$relative finds $name at $path" ;;
        esac
      done < "$scratch/ldd"
      ;;
  esac
done < <(find "$root" -type f -print0)

# The desktop entry and the AppStream metadata, by the desktop's own validators.
entry="$root/share/applications/velloq.desktop"
desktop-file-validate "$entry" >&2 || fail "desktop-file-validate rejects velloq.desktop"
grep -qx "Exec=$prefix/bin/velloq %u" "$entry" || fail "the desktop entry does not start $prefix/bin/velloq: $(grep '^Exec' "$entry")"
grep -qx "MimeType=x-scheme-handler/quorinaction;" "$entry" || fail "the desktop entry handles no quorinaction: links"
grep -qx "Icon=velloq" "$entry" || fail "the desktop entry names no icon"
appstreamcli validate --no-net "$root/share/metainfo/com.velloq.QuorinAction.metainfo.xml" >&2 ||
  fail "appstreamcli rejects the metadata"

# The installed program with the source and build folders hidden under empty folders of their
# own (a private mount namespace), so nothing can come from them: the launcher alone, the
# settings dump's module, and the application library with Core.
home="$scratch/home"
mkdir -p "$home"
run_installed() {
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
    XDG_DATA_HOME="$home/.local/share" ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$@"
}
if unshare -r -m sh -c 'mount -t tmpfs none "$1"' sh "$build_dir" 2> /dev/null; then
  hidden() {
    # The build folder first: it may lie inside the source folder.
    run_installed unshare -r -m sh -c 'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && shift 2 && exec "$@"' \
      sh "$build_dir" "$source_dir" "$@"
  }
else
  # No namespace to be had: the loader's own account shows nothing came from those folders.
  echo "note: no private mount namespace; checking the files the loader opened instead" >&2
  hidden() {
    run_installed env LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/loader" "$@"
    local status=$?
    if cat "$scratch"/loader.* 2> /dev/null | grep -E "file=($source_dir|$build_dir)/" >&2; then
      echo "loaded from the source or build folder" >&2
      status=1
    fi
    rm -f "$scratch"/loader.*
    return $status
  }
fi
version_line="$(hidden "$root/bin/velloq" --version)" || fail "the installed velloq --version failed"
case "$version_line" in "Velloq $version"*) ;; *) fail "velloq --version printed '$version_line'" ;; esac
hidden "$root/bin/velloq" --dump-settings > "$scratch/settings.json" || fail "the installed velloq --dump-settings failed"
grep -q '"startAtLogin"' "$scratch/settings.json" || fail "the settings dump lists no startAtLogin"
hidden "$root/bin/velloq" --version --help > "$scratch/library.out" 2>&1 ||
  fail "the installed application library did not answer: $(cat "$scratch/library.out")"

# The uninstall leaves no file and no folder inside the prefix.
DESTDIR="$stage" cmake -DPREFIX="$prefix" -P "$source_dir/cmake/VelloqUninstall.cmake" > "$scratch/uninstall.log" 2>&1 ||
  { cat "$scratch/uninstall.log" >&2; fail "the uninstall failed"; }
if [ -n "$(find "$root" -mindepth 1 -print -quit)" ]; then
  fail "the uninstall left: $(cd "$root" && find . -mindepth 1 | tr '\n' ' ')"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install tree: all checks passed"
