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

Those functions' read-only data is laid out with them through its section names, but they also
read data named after other functions (a translation unit keeps one copy of a string literal,
in the section of the first function that uses it) or after nothing (tables, the strings a
unity file's functions share). --data names those (it merges): it links the tray's module once
more with each section of the rest of its read-only data on pages of its own, runs the
benchmark with that module in a copy of the build's application, and lists the sections whose
pages the idle process has resident.

Usage: tray-code-order.py [--merge | --faults | --data] BUILD_DIR
Needs valgrind (perf for --faults); takes a few minutes.
"""

import collections
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

MODULES = ("libvelloq-tray.so", "libvelloq-tray-input.so")
LIST = Path(__file__).resolve().parent.parent / "Sources/QuorinAction/velloq-tray.order"
HEADER = """\
# Code sections the tray's modules run at a start, over bars and over AI cards, and the
# read-only data they read under other names: laid out first in their text and together in
# their data, so that they share few pages. Made by scripts/tray-code-order.py; a name that no
# longer exists changes nothing.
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


def input_sections(link_map: Path, output_section: str) -> list[tuple[str, str]]:
    """The (object, section) pairs a GNU ld map places in an output section."""
    lines = link_map.read_text(errors="replace").splitlines()
    start = next(number for number, line in enumerate(lines) if line.split()[:1] == [output_section])
    found, pending = [], None
    for line in lines[start + 1:]:
        if line and not line[0].isspace():
            break
        # A long section name stands on a line of its own, its address, size and object below it.
        match = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+(\S+)", line)
        if match:
            found.append((match.group(2), match.group(1) or pending))
            pending = None
        elif re.match(r"^ \.\S+$", line):
            pending = line.strip()
    return [(owner, section) for owner, section in found if section]


def data_run(build: Path, folder: Path) -> set[str]:
    """The sections of the tray module's rest of read-only data that the idle application holds."""
    modules = build / "Sources/QuorinAction"
    link = (modules / "CMakeFiles/velloq_tray.dir/link.txt").read_text().strip()
    output = " -o libvelloq-tray.so "
    if output not in link or " -Wl,-T," not in link:
        sys.exit("the tray module's link command is not the one expected")
    plain, diagnostic = folder / "plain.so", folder / "application"
    subprocess.run(link.replace(output, f" -o {plain} -Wl,-Map,{folder}/plain.map "), shell=True, check=True,
                   cwd=modules)
    # Each on pages of its own, in a segment of its own: a read maps its own pages only. Its
    # statements come ahead of the order's, whose last one takes what no other took.
    script = ["SECTIONS", "{"]
    names = {}
    for number, (owner, section) in enumerate(input_sections(folder / "plain.map", ".rodata.rest")):
        member = re.match(r"^(.*)\((.*)\)$", owner)
        pattern = f"*{os.path.basename(member.group(1))}:{member.group(2)}" if member else owner
        script += ["  . = ALIGN(0x10000);", f"  .rodata.each{number} : {{ {pattern}({section}) }}"]
        names[f".rodata.each{number}"] = section
    script += ["}", "INSERT AFTER .rodata;"]
    (folder / "each.ld").write_text("\n".join(script) + "\n")
    diagnostic.mkdir()
    for file in modules.iterdir():
        if file.name == "velloq" or (file.name.startswith("libvelloq") and file.suffix == ".so"):
            shutil.copy2(file, diagnostic / file.name)
    subprocess.run(link.replace(output, f" -o {diagnostic}/libvelloq-tray.so ").replace(
        " -Wl,-T,", f" -Wl,-T,{folder}/each.ld -Wl,-T,", 1), shell=True, check=True, cwd=modules)
    offsets = {}
    listing = subprocess.run(["readelf", "-SW", str(diagnostic / "libvelloq-tray.so")], capture_output=True,
                             text=True).stdout
    for match in re.finditer(r"\]\s+(\.rodata\.each\d+)\s+\S+\s+[0-9a-f]+\s+([0-9a-f]+)\s+([0-9a-f]+)", listing):
        offsets[match.group(1)] = (int(match.group(2), 16), int(match.group(3), 16))
    environment = dict(os.environ, VELLOQ_BENCH_EXECUTABLE=str(diagnostic / "velloq"), VELLOQ_BENCH_HOLD_SECONDS="5")
    bench = subprocess.Popen([str(build / "bench/Tray/IdleMemoryBench"), "--benchmark_filter=BM_IdleMemoryAfterBarsAndCards"],
                             env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    resident = set()
    for line in bench.stderr:
        match = re.search(r"idles as process (\d+)", line)
        if match:
            resident = resident_file_pages(int(match.group(1)), str(diagnostic / "libvelloq-tray.so"))
            break
    bench.stderr.read()
    if bench.wait() != 0 or not resident:
        sys.exit("the benchmark failed")
    return {names[each] for each, (offset, size) in offsets.items()
            if size and any(page in resident for page in range(offset // 4096, (offset + size - 1) // 4096 + 1))}


def resident_file_pages(process: int, path: str) -> set[int]:
    """The pages of a file (by their index in it) that a process has mapped and resident."""
    pages = set()
    with open(f"/proc/{process}/maps") as maps, open(f"/proc/{process}/pagemap", "rb") as pagemap:
        for line in maps:
            fields = line.split()
            if len(fields) < 6 or fields[5] != path:
                continue
            start, end = (int(value, 16) for value in fields[0].split("-"))
            pagemap.seek(start // 4096 * 8)
            entries = pagemap.read((end - start) // 4096 * 8)
            for index in range(len(entries) // 8):
                if struct.unpack_from("<Q", entries, index * 8)[0] >> 63:
                    pages.add(int(fields[2], 16) // 4096 + index)
    return pages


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
    faults, data = "--faults" in arguments, "--data" in arguments
    merge = faults or data or "--merge" in arguments
    arguments = [argument for argument in arguments if argument not in ("--merge", "--faults", "--data")]
    if len(arguments) != 1:
        sys.exit(__doc__)
    build = Path(arguments[0]).resolve()
    listed = set()
    with tempfile.TemporaryDirectory() as folder:
        if data:
            listed, run = data_run(build, Path(folder)), {}
        else:
            run = (faulting_run if faults else callgrind_run)(build, Path(folder))
    sections = object_sections(build) if run else set()
    # Callgrind places code outside a module's .text section in no object ("???"): once a list
    # is in use, the code laid out first is there. Its names are looked up in the modules too.
    unplaced = run.get("???", set())
    for module in MODULES:
        listed |= sections_of(build / "Sources/QuorinAction" / module, run.get(module, set()) | unplaced, sections)
    kept = [line.strip() for line in LIST.read_text().splitlines() if line.startswith((".text", ".rodata"))] \
        if merge and LIST.exists() else []
    listed |= set(kept)
    before = len(kept) if merge else len(listed)
    LIST.write_text(HEADER + "".join(name + "\n" for name in sorted(listed)))
    print(f"{len(listed)} sections written to {LIST}" + (f" ({len(listed) - before} new)" if merge else ""))


if __name__ == "__main__":
    main()
