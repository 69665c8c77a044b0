#!/bin/sh
# Fails when a file given has an empty entry in its library search path (RUNPATH or RPATH): the
# loader reads one as the current folder, so a start from a folder holding a library of one of
# the names it looks for would load that library.
status=0
for file in "$@"; do
  path=$(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p') || exit 2
  [ -n "$path" ] || continue
  case ":$path:" in
    *::*) echo "$file looks for libraries in the current folder: [$path]"; status=1 ;;
  esac
done
exit $status
