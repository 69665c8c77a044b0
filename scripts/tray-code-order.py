#!/usr/bin/env python3
"""Writes the list of code sections the tray's modules run in everyday use, first in their text.

A module's code pages are mapped into the process when they are first run, and the kernel maps
the 64 KiB around each such fault: code run from all over the module keeps most of it resident
for good. The functions a start, bars and AI cards run, laid out together, take a fraction of
those pages (the linker script made from this list puts them first, and their read-only data
together; see CMakeLists.txt and velloq-tray-order.sh).

The list comes from the idle-memory benchmark of a Release build (configured with
-DVELLOQ_BENCH=ON and built), its application run under callgrind, which names every function
that ran. A function's section is named after its symbol (-ffunction-sections): the names
callgrind gives are matched to sections of the build's objects through the symbols at the
same address (a complete constructor's code is its base constructor's section, a local alias
is its function's). Names that no longer exist later cost nothing; run it again when the code
moved a lot. With --merge the sections already listed stay.

Under callgrind the application runs many times slower, and code that depends on timing (a
read that answers within its deadline, say) does not run there. --faults then runs it at full
speed under `perf record` and adds the functions whose code the process faulted in outside the
listed sections: each such fault maps 64 KiB of rarely run code. Run with --faults (it merges)
after relinking, until it adds nothing.

Usage: tray-code-order.py [--merge | --faults] BUILD_DIR
Needs valgrind (perf for --faults); takes a few minutes.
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


def run_benchmark(build: Path, folder: Path, command: str) -> None:
    """The idle-memory benchmark, its application started through `command` (a shell prefix)."""
    executable = build / "Sources/QuorinAction/velloq"
    wrapper = folder / "velloq-profiled"
    wrapper.write_text(f"#!/bin/sh\nexec {command} {executable} \"$@\"\n")
    wrapper.chmod(0o755)
    bench = build / "bench/Tray/IdleMemoryBench"
    environment = dict(os.environ, VELLOQ_BENCH_EXECUTABLE=str(wrapper))
    result = subprocess.run([str(bench), "--benchmark_filter=BM_IdleMemoryAfterBarsAndCards"], env=environment,
                            capture_output=True, text=True)
    if result.returncode != 0 or "ERROR OCCURRED" in result.stdout or "BM_" not in result.stdout:
        sys.exit("the benchmark failed:\n" + result.stdout[-4000:] + result.stderr[-4000:])


def callgrind_run(build: Path, folder: Path) -> dict[str, set[str]]:
    run_benchmark(build, folder, f"valgrind --tool=callgrind --demangle=no --dump-instr=no "
                                 f"--callgrind-out-file={folder}/callgrind.%p")
    profiles = sorted(folder.glob("callgrind.*"))
    if not profiles:
        sys.exit("callgrind wrote no profile")
    run = collections.defaultdict(set)
    for profile in profiles:
        for owner, functions in functions_run(profile).items():
            run[owner] |= functions
    return run


def faulting_run(build: Path, folder: Path) -> dict[str, set[str]]:
    """The functions whose code was faulted in (an instruction fetch from a page not mapped yet)."""
    data = folder / "faults.data"
    run_benchmark(build, folder, f"perf record -q -e page-faults -c 1 -d -o {data} --")
    script = subprocess.run(["perf", "script", "-i", str(data), "-F", "ip,addr,sym,dso", "--no-demangle"],
                            capture_output=True, text=True).stdout
    run = collections.defaultdict(set)
    for line in script.splitlines():
        # The address that faulted, its symbol and object, then the same of the instruction.
        fields = line.split()
        if len(fields) != 6:
            continue
        address, symbol, owner, ip = int(fields[0], 16), fields[1], fields[2], int(fields[3], 16)
        if address >> 12 != ip >> 12 or symbol == "[unknown]":
            continue  # a read of data, not of code
        run[os.path.basename(owner.strip("()"))].add(symbol)
    return run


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
        # A this-adjusting thunk lies in its function's section.
        candidates += [re.sub(r"^_ZThn\d+_", "_Z", candidate) for candidate in candidates if candidate.startswith("_ZThn")]
        for candidate in candidates:
            # A function's cold part ("f.cold") lies in .text.unlikely.f.
            names = [".text.unlikely." + candidate.removesuffix(".cold")] if candidate.endswith(".cold") else [
                ".text." + candidate, ".text.startup." + candidate]
            # Every alias's section: the copy the linker kept may be any of them.
            chosen.update(section for section in names if section in sections)
    return chosen


def main() -> None:
    arguments = sys.argv[1:]
    faults = "--faults" in arguments
    merge = faults or "--merge" in arguments
    arguments = [argument for argument in arguments if argument not in ("--merge", "--faults")]
    if len(arguments) != 1:
        sys.exit(__doc__)
    build = Path(arguments[0]).resolve()
    with tempfile.TemporaryDirectory() as folder:
        run = (faulting_run if faults else callgrind_run)(build, Path(folder))
    sections = object_sections(build)
    listed = set()
    # Callgrind places code outside a module's .text section in no object ("???"): once a list
    # is in use, the code laid out first is there. Its names are looked up in the modules too.
    unplaced = run.get("???", set())
    for module in MODULES:
        listed |= sections_of(build / "Sources/QuorinAction" / module, run.get(module, set()) | unplaced, sections)
    if merge and LIST.exists():
        listed |= {line.strip() for line in LIST.read_text().splitlines() if line.startswith(".text")}
    before = len(listed)
    if merge and LIST.exists():
        before = len([line for line in LIST.read_text().splitlines() if line.startswith(".text")])
    LIST.write_text(HEADER + "".join(name + "\n" for name in sorted(listed)))
    print(f"{len(listed)} sections written to {LIST}" + (f" ({len(listed) - before} new)" if merge else ""))


if __name__ == "__main__":
    main()
