# Sonavex: `make run` and `make test` are all a fresh Debian 12 machine needs.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 600
FUZZ_SECONDS_IN_TEST ?= 30

.PHONY: deps configure build run test bench package test-sanitize fuzz clean

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/sonavex

test: build
	@tools/run-tests.sh $(BUILD)
	@tools/run-fuzzers.sh $(FUZZ_SECONDS_IN_TEST)

bench: build
	@tools/run-benchmarks.sh $(BUILD)

# The Debian package of everything `cmake --install` installs, in $(BUILD)/.
package: build
	@cmake --build $(BUILD) --target package

# Unit tests built and run with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@cmake -S . -B build-sanitize -G Ninja -DSONAVEX_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS) --target unit_tests
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -L unit -j $(JOBS)

fuzz: deps
	@tools/run-fuzzers.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
