# The README's two commands: `make test` runs every test, `make run` runs the program.
# Both install what they need from Debian's packages first (scripts/install-deps).
.PHONY: test run deps linux asan bench format clean

JOBS ?= $(shell nproc)

test: deps linux asan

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

run: deps
	@echo "make run arrives with the Windows build."

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
