# The README's two commands: `make test` runs every test, `make run` runs the program.
# Both install what they need from Debian's packages first (scripts/install-deps).
.PHONY: test run deps linux asan windows e2e bench fuzz soak format clean

JOBS ?= $(shell nproc)

test: deps linux asan windows e2e

deps:
	scripts/install-deps

linux:
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS)
	ctest --preset linux -j $(JOBS)

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The cross build, its tests under Wine on a private virtual display; with-display stops the
# display and the prefix's Wine server when ctest ends, whatever the outcome.
windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	scripts/with-display --wineprefix build/windows/wineprefix ctest --preset windows -j $(JOBS)

# The survey and the copy timed against the machine's own limits (not part of `make test`):
# natively, then the Windows build under Wine. The tables also land in build/bench/*.md.
bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BENCH=ON -DORVANTA_TESTS=OFF
	cmake --build build/bench --target orvanta_bench -j $(JOBS)
	build/bench/bench/orvanta_bench $(CURDIR)/build/bench-data > build/bench/last-run.md
	JOBS=$(JOBS) bench/win32/run-under-wine > build/bench/last-run-windows.md
	@cat build/bench/last-run.md build/bench/last-run-windows.md

# The real orvanta.exe driven end to end under Wine on a private virtual display, in a build tree
# of its own (build/e2e); screenshots land in build/e2e/screenshots.
e2e:
	JOBS=$(JOBS) scripts/e2e-build
	scripts/with-display --wineprefix build/e2e/wineprefix \
	  ctest --test-dir build/e2e/tests/e2e -L e2e --output-on-failure

# libFuzzer over the name rules (not part of `make test`, which replays the corpora): each target
# FUZZ_SECONDS long over its seed corpus; new inputs and findings stay under build/fuzz.
FUZZ_SECONDS ?= 60
fuzz:
	scripts/install-deps native
	scripts/install-deps fuzz
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DORVANTA_FUZZ=ON -DORVANTA_TESTS=OFF -DORVANTA_WERROR=ON
	cmake --build build/fuzz -j $(JOBS) --target name_bytes_fuzz content_utf8_fuzz extension_fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz-run build/fuzz

# The real orvanta.exe under Wine through SOAK_CYCLES cycles of choose, cancel, survey and "Go !",
# its memory, windows and handles sampled (not part of `make test`; about 4 s a cycle).
SOAK_CYCLES ?= 300
soak:
	JOBS=$(JOBS) scripts/e2e-build
	ORVANTA_SOAK_CYCLES=$(SOAK_CYCLES) scripts/with-display --wineprefix build/e2e/wineprefix \
	  scripts/soak-run

# On a display: the program under Wine. Without one: the typical scenario, printed step by step.
run: deps
	JOBS=$(JOBS) scripts/make-run

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
