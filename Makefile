# Front door: `make check` installs what is missing, builds and runs every
# test; `make demo` installs and builds only the programs and starts the demo.
BUILD ?= build
JOBS ?= $(shell nproc)

FUZZ_BUILD ?= build-fuzz
SAN_BUILD ?= build-asan
# Seconds each fuzzer runs.
FUZZ_SECONDS ?= 60

.PHONY: all configure build programs deps deps-programs check demo demo-stop clean fuzz sanitize

all: build

deps:
	bash scripts/install-deps all

deps-programs:
	bash scripts/install-deps programs

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone, without the tests.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs

check: deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: deps-programs
	$(MAKE) programs
	bash scripts/demo

demo-stop:
	bash scripts/demo-stop

# The unit and window tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own.
sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -L 'unit|gui' --output-on-failure -j $(JOBS) --timeout 600

# Builds the libFuzzer harnesses of fuzz/ with clang in their own folder and
# runs each for FUZZ_SECONDS, starting from its seed corpus.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target qor_fuzzers
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(SAN_BUILD)
