# The README's commands: `make test` runs every test, `make run` runs the Windows program under
# Wine, `make run-linux` the native Linux program.
# All install what they need from Debian's packages first (scripts/install-deps): `make test`
# the whole set, the two run commands only what building and starting their program takes.
.PHONY: test run run-linux deps linux asan windows e2e e2e-linux dist dist-test bench fuzz soak format clean \
  path-with-space

JOBS ?= $(shell nproc)

test: deps linux asan windows e2e e2e-linux dist-test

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
# display and the prefix's Wine server when ctest ends, whatever the outcome. A test that fails
# runs once more: in a freshly booted prefix, with every core busy, about one Wine program in a
# few hundred ended at once with no output (0.01 s, seen twice on clean clones, never again on a
# second run); a real fault fails both times and is reported.
windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	scripts/with-display --wineprefix build/windows/wineprefix ctest --preset windows -j $(JOBS) \
	  --repeat until-pass:2

# The survey and the copy timed against the machine's own limits (not part of `make test`):
# natively, the Linux program's start-up against a minimal GTK 3 window, then the Windows build
# under Wine. The tables also land in build/bench/*.md; each benchmark writes its rows' ratios to
# build/bench/ratios-*.tsv, drawn into build/bench/ratios.png (docs/ratios.png is a copy of one run).
bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BENCH=ON -DORVANTA_TESTS=OFF
	cmake --build build/bench --target orvanta_bench orvanta_startup_bench orvanta -j $(JOBS)
	build/bench/bench/orvanta_bench --ratios build/bench/ratios-linux.tsv "$(CURDIR)/build/bench-data" \
	  > build/bench/last-run.md
	bench/gtk/run-startup build/bench build/bench/src/platform/gtk/orvanta > build/bench/last-run-gtk.md
	JOBS=$(JOBS) bench/win32/run-under-wine > build/bench/last-run-windows.md
	/usr/bin/python3 bench/plot-ratios build/bench build/bench/ratios.png
	@cat build/bench/last-run.md build/bench/last-run-gtk.md build/bench/last-run-windows.md

# The real orvanta.exe driven end to end under Wine on a private virtual display, in a build tree
# of its own (build/e2e); screenshots land in build/e2e/screenshots.
e2e:
	JOBS=$(JOBS) scripts/e2e-build
	scripts/with-display --wineprefix build/e2e/wineprefix \
	  ctest --test-dir build/e2e/tests/e2e -L e2e --output-on-failure

# The native Linux program driven end to end through the accessibility bus and real input, each
# scenario in a private session (display, D-Bus, window manager, HOME) torn down when it ends;
# screenshots land in build/linux/e2e-linux/screenshots.
e2e-linux:
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS) --target orvanta
	ctest --test-dir build/linux -L e2e-linux --output-on-failure

# What users install (the README's Install section), in dist/: the Windows zip and installer,
# and the Debian package of the native Linux program.
dist: deps
	JOBS=$(JOBS) scripts/make-dist

# The packages checked on a private virtual display: the zip's contents, the installer under
# Wine in a prefix of its own (install, the installed program's start-up scenario, uninstall),
# and the Debian package (validators, lintian, dpkg -i, start through AT-SPI, dpkg -r).
dist-test: dist
	JOBS=$(JOBS) scripts/e2e-build
	cmake -S tests/dist -B build/dist-test >/dev/null
	scripts/with-display --wineprefix build/dist-test/installer/wineprefix \
	  ctest --test-dir build/dist-test -L dist --output-on-failure

# libFuzzer over the name rules (not part of `make test`, which replays the corpora): each target
# FUZZ_SECONDS long over its seed corpus; new inputs and findings stay under build/fuzz. The
# compiler is the clang++-N whose libFuzzer runtime install-deps installed with it.
FUZZ_SECONDS ?= 60
fuzz:
	scripts/install-deps native
	scripts/install-deps fuzz
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER="$$(scripts/install-deps fuzz-compiler)" \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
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

# On an X display (XWayland in a Wayland session): the program under Wine. Without one: the
# typical scenario on a virtual display, printed step by step.
run:
	JOBS=$(JOBS) scripts/make-run

# The same for the native Linux program (GTK 3): on the Wayland display ($$WAYLAND_DISPLAY) or
# the X display ($$DISPLAY), or else the typical scenario on a virtual display.
run-linux:
	JOBS=$(JOBS) scripts/make-run-linux

# The build from a checkout whose path holds a space (not part of `make test`: a build of its
# own, several minutes): a clone of HEAD under "build/path with space/", where `make linux` and
# the benchmark's quick mode run. `make linux` runs shellcheck over every script (shell_scripts).
path-with-space:
	JOBS=$(JOBS) scripts/check-path-with-space

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
