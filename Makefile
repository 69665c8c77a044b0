# The two commands of the README: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: deps run test stress bench fuzz fuzz-build compat clean release install uninstall package

deps:
	@bash scripts/install-deps.sh

VELLOQ_RELEASE = $(CURDIR)/build/release/Sources/QuorinAction/velloq

release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELLOQ_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: release
	bash scripts/install-desktop-entry.sh "$(VELLOQ_RELEASE)"
	"$(VELLOQ_RELEASE)"

# `make install` puts Velloq into PREFIX for everyone (as root); `make install PREFIX=~/.local`
# for yourself. `make uninstall` (same PREFIX) removes what the install listed in
# PREFIX/lib/velloq/install_manifest.txt. DESTDIR stages either into a folder.
PREFIX ?= /usr/local
INSTALL_PREFIX = $(patsubst ~%,$(HOME)%,$(PREFIX))

# Installing takes the libraries relinked for their installed folder (the build's preinstall step).
install: release
	cmake --build build/release --target preinstall -j $(JOBS)
	cmake --install build/release --prefix "$(INSTALL_PREFIX)"

uninstall:
	cmake -DPREFIX="$(INSTALL_PREFIX)" -P cmake/VelloqUninstall.cmake

# A Debian package of the release build (build/release/velloq_VERSION_ARCH.deb).
package: release
	cd build/release && cpack

# The test builds keep line tables only (-g1): the sanitizers' reports still name files and
# lines, and compiling takes about a quarter less time than with full debug information.
TEST_DEBUG_INFO = -DCMAKE_CXX_FLAGS_DEBUG=-g1

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVELLOQ_SANITIZE=ON -DVELLOQ_WERROR=ON $(TEST_DEBUG_INFO)
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVELLOQ_TSAN=ON -DVELLOQ_WERROR=ON $(TEST_DEBUG_INFO)
	cmake --build build/tsan -j $(JOBS) --target CoreTests
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS)

# The tray application while GTK and Qt applications start and end around it hundreds of times,
# under AddressSanitizer (build/test) and under ThreadSanitizer over the application's libraries
# (build/tsan-app), a few runs each; not part of `make test`.
STRESS_CYCLES ?= 500
STRESS_RUNS ?= 3

stress: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVELLOQ_SANITIZE=ON -DVELLOQ_WERROR=ON $(TEST_DEBUG_INFO)
	cmake --build build/test -j $(JOBS) --target SelectionStressTests
	cmake -S . -B build/tsan-app -DCMAKE_BUILD_TYPE=Debug -DVELLOQ_TSAN=ON -DVELLOQ_WERROR=ON $(TEST_DEBUG_INFO)
	cmake --build build/tsan-app -j $(JOBS) --target SelectionStressTests
	@for build in test tsan-app; do for run in $$(seq $(STRESS_RUNS)); do \
	  echo "stress: build/$$build, run $$run of $(STRESS_RUNS), $(STRESS_CYCLES) cycles"; \
	  VELLOQ_STRESS_CYCLES=$(STRESS_CYCLES) build/$$build/Tests/StressTests/SelectionStressTests || exit 1; \
	done; done

# Every benchmark program runs, also those of the groups in bench/'s sub-folders; the helper
# programs a benchmark starts (its baselines) are not named *Bench.
bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELLOQ_TESTS=OFF -DVELLOQ_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in $$(find build/bench/bench -type f -perm -u+x \( -name '*Bench' -o -name '*Benchmark' \) | sort); do "$$b"; done; true
	bash bench/command-line.sh build/bench

# One libFuzzer target per source in fuzz/; only they (and the libraries they link) are built.
FUZZ_TARGETS = $(basename $(notdir $(wildcard fuzz/*.cpp)))

fuzz: fuzz-build
	@for f in $(FUZZ_TARGETS); do build/fuzz/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) || exit 1; done

# What CI runs, so the targets cannot rot: built, never run.
fuzz-build:
	@bash scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DVELLOQ_TESTS=OFF -DVELLOQ_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)

# Selection capture against real applications (installs them); never part of `make test`.
compat: deps
	bash scripts/compat.sh

clean:
	rm -rf build
