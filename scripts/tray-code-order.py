#!/usr/bin/env python3
"""Writes the list of code sections the tray's modules run in everyday use, first in their text.

A module's code pages are mapped into the process when they are first run, and the kernel maps
the 64 KiB around each such fault: code run from all over the module keeps most of it resident
for good. The functions a start, bars and AI cards run, laid out together, take a fraction of
those pages (the linker script made from this list puts them first; see CMakeLists.txt).

The list comes from the idle-memory benchmark of a Release build (configured with
-DVELLOQ_BENCH=ON and built), its application run under callgrind, which names every function
that ran. A function's section is named after its symbol (-ffunction-sections): the names
callgrind gives are matched to sections of the build's objects through the symbols at the
same address (a complete constructor's code is its base constructor's section, a local alias
is its function's). Names that no longer exist later cost nothing; run it again when the code
moved a lot. With --merge the sections already listed stay (a second run finds the few that
depend on timing).

Usage: tray-code-order.py [--merge] BUILD_DIR
Needs valgrind; takes a few minutes.
"""

import collections
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

MODULES = ("libvelloq-tray.so", "libvelloq-tray-input.so")
LIST = Path(__file__).resolve().parent.parent / "Sources/QuorinAction/velloq-tray.order"
HEADER = """\
# Code sections the tray's modules run at a start, over bars and over AI cards: laid out first
# in their text, so that they share few pages. Made by scripts/tray-code-order.py; a name that
# no longer exists changes nothing.
"""


def run_profile(build: Path, folder: Path) -> list[Path]:
    executable = build / "Sources/QuorinAction/velloq"
    wrapper = folder / "velloq-callgrind"
    wrapper.write_text(
        "#!/bin/sh\n"
        f"exec valgrind --tool=callgrind --demangle=no --dump-instr=no "
        f"--callgrind-out-file={folder}/callgrind.%p {executable} \"$@\"\n")
    wrapper.chmod(0o755)
    bench = build / "bench/Tray/IdleMemoryBench"
    environment = dict(os.environ, VELLOQ_BENCH_EXECUTABLE=str(wrapper))
    result = subprocess.run([str(bench), "--benchmark_filter=BM_IdleMemoryAfterBarsAndCards"], env=environment,
                            capture_output=True, text=True)
    if result.returncode != 0 or "error_message" in result.stdout:
        sys.exit("the benchmark failed:\n" + result.stdout[-4000:] + result.stderr[-4000:])
    profiles = sorted(folder.glob("callgrind.*"))
    if not profiles:
        sys.exit("callgrind wrote no profile")
    return profiles


def functions_run(profile: Path) -> dict[str, set[str]]:
    """The functions that ran, by the base name of their object."""
    line_form = re.compile(r"^(ob|cob|fn|cfn)=(?:\((\d+)\))?\s*(.*)$")
    names = {"ob": {}, "fn": {}}
    found = collections.defaultdict(set)
    current_object = called_object = None
    with open(profile, errors="replace") as text:
        for line in text:
            match = line_form.match(line)
            if not match:
                continue
            kind, key, name = match.groups()
            table = names["ob" if kind in ("ob", "cob") else "fn"]
            if key and name:
                table[key] = name
            value = table.get(key, name) if key else name
            if kind == "ob":
                current_object = value
            elif kind == "cob":
                called_object = value
            else:
                owner = current_object if kind == "fn" else (called_object or current_object)
                if kind == "cfn":
                    called_object = None
                if owner:
                    # A recursive call's name carries a depth mark ("'2").
                    found[os.path.basename(owner)].add(re.sub(r"'\d+$", "", value))
    return found


def object_sections(build: Path) -> set[str]:
    sections = set()
    files = [str(path) for path in (build / "Sources").rglob("*") if path.suffix in (".o", ".a")]
    for start in range(0, len(files), 200):
        listing = subprocess.run(["readelf", "-SW", *files[start:start + 200]], capture_output=True, text=True).stdout
        sections.update(re.findall(r"\s(\.text\.\S+)", listing))
    return sections


def sections_of(module: Path, functions: set[str], sections: set[str]) -> set[str]:
    aliases = collections.defaultdict(list)
    address = {}
    symbols = subprocess.run(["nm", "--defined-only", str(module)], capture_output=True, text=True).stdout
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW":
            aliases[fields[0]].append(fields[2])
            address[fields[2]] = fields[0]
    chosen = set()
    for name in functions:
        candidates = [name, *aliases.get(address.get(name, ""), [])]
        candidates += [candidate.removesuffix(".localalias") for candidate in candidates]
        for candidate in candidates:
            # A function's cold part ("f.cold") lies in .text.unlikely.f.
            names = [".text.unlikely." + candidate.removesuffix(".cold")] if candidate.endswith(".cold") else [
                ".text." + candidate, ".text.startup." + candidate]
            matches = [section for section in names if section in sections]
            if matches:
                chosen.add(matches[0])
                break
    return chosen


def main() -> None:
    arguments = sys.argv[1:]
    merge = "--merge" in arguments
    arguments = [argument for argument in arguments if argument != "--merge"]
    if len(arguments) != 1:
        sys.exit(__doc__)
    build = Path(arguments[0]).resolve()
    with tempfile.TemporaryDirectory() as folder:
        profiles = run_profile(build, Path(folder))
        run = collections.defaultdict(set)
        for profile in profiles:
            for owner, functions in functions_run(profile).items():
                run[owner] |= functions
    sections = object_sections(build)
    listed = set()
    for module in MODULES:
        listed |= sections_of(build / "Sources/QuorinAction" / module, run.get(module, set()), sections)
    if merge and LIST.exists():
        listed |= {line.strip() for line in LIST.read_text().splitlines() if line.startswith(".text")}
    LIST.write_text(HEADER + "".join(name + "\n" for name in sorted(listed)))
    print(f"{len(listed)} sections written to {LIST}")


if __name__ == "__main__":
    main()
