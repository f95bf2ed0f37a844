# The two commands of a fresh machine: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-sanitize test-tsan fuzz fuzz-long bench package docs clean

all: build

deps:
	@bash tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

demo: build
	bash tools/demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, stopping at any report.
test-sanitize: deps
	cmake -S . -B build-asan -DTIMBREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j$(JOBS)
	cd build-asan && ctest --output-on-failure -j$(JOBS)

# The whole suite, and whole runs on small benchmark bases (about a minute), under ThreadSanitizer, which
# stops at the first race it sees.
test-tsan: deps
	cmake -S . -B build-tsan -DTIMBREL_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-tsan -j$(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --output-on-failure -j$(JOBS)
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" bash bench/run.sh --smoke --scale 0.1 --build build-tsan

# Every fuzz target for FUZZ_SECONDS each, from its seed corpus (clang).
FUZZ_SECONDS ?= 10
fuzz:
	@bash tools/install-deps.sh fuzz
	bash fuzz/run.sh $(FUZZ_SECONDS) build-fuzz

# Every fuzz target at once for FUZZ_LONG_SECONDS (an hour), one process each, a line per target
# with inputs, coverage and findings; FUZZ_CPUS=0-3 keeps them on those processors.
FUZZ_LONG_SECONDS ?= 3600
fuzz-long:
	@bash tools/install-deps.sh fuzz
	bash fuzz/long.sh $(FUZZ_LONG_SECONDS) build-fuzz

# The benchmark against the floor of the job (about a quarter of an hour, 5 GB of disk).
bench: deps
	bash bench/run.sh

# The Debian package, build/timbrel_<version>_<arch>.deb (apt-get install ./build/timbrel_*.deb).
package: build
	cd $(BUILD) && cpack

# The README's pictures (docs/*.svg): the sample's screen and the drive mapping.
docs: build
	@bash tools/install-deps.sh docs
	bash tools/docs.sh $(BUILD)

clean:
	rm -rf $(BUILD)
