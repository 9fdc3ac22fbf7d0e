# Set-up commands of the README:
#   make run   installs what is needed, builds the program, creates the demo database and starts the program
#   make test  installs what is needed, builds everything (tests, benchmarks, fuzz targets) and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
# What running the program needs: the program and the tool that makes the
# demo database (scripts/run-demo).
PROGRAM_TARGETS = marquelle-importer make-devdb

.PHONY: all deps configure build program run test bench clean

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

program: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAM_TARGETS)

run: program
	bash scripts/run-demo $(BUILD)

test: build
	python3 scripts/run-tests $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
