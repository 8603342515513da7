# Front door: `make check` installs what is missing, builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build deps check demo clean

all: build

deps:
	bash scripts/install-deps

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

check: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: deps build
	bash scripts/demo

clean:
	rm -rf $(BUILD)
