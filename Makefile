# Plavenor: `make run` and `make test` work on a fresh Debian 12 machine.
.PHONY: all deps build programs run test test-asan bench bench-peers bench-fidelity bench-large-png bench-update fuzz package clean

JOBS ?= $(shell nproc)
export QT_QPA_PLATFORM ?= offscreen

all: build

deps:
	@bash tools/install-deps.sh

build/release/build.ninja: | deps
	cmake --preset release

build: deps build/release/build.ninja
	cmake --build --preset release -j $(JOBS)

# The two programs and what they link, not the tests and benchmarks.
programs: deps build/release/build.ninja
	cmake --build --preset release -j $(JOBS) --target plavenor plavenor-batch

run: programs
	@bash tools/run.sh

test: build
	ctest --preset release

test-asan: deps
	@[ -f build/asan/build.ninja ] || cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

bench: deps build/release/build.ninja
	cmake --build --preset release -j $(JOBS) --target plavenor_bench
	build/release/bench/plavenor_bench --benchmark_min_time=0.2

bench-peers:
	@bash bench/peers.sh

# How faithful thumbnails are, against a floating-point reference and peers.
bench-fidelity:
	@bash bench/fidelity.sh

# Peak memory of thumbnailing 16000 x 16000 and 30000 x 30000 PNGs.
bench-large-png:
	@bash bench/large_png.sh

# A second --update run over 100,000 unchanged sources against listing them.
bench-update:
	@bash bench/update.sh

fuzz:
	@bash tools/fuzz.sh

# A Debian package (build/package/plavenor_VERSION_ARCH.deb) of a release
# build without tests, checked by lintian.
package:
	@bash tools/install-deps.sh package
	cmake --preset package
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack -G DEB
	lintian --fail-on error build/package/plavenor_*.deb

clean:
	rm -rf build
