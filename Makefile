# make run   builds the program and converts the sample folder in examples/
# make test  builds everything and runs every test
# make test-sanitize  the same under AddressSanitizer and UndefinedBehaviorSanitizer
# make bench  measures the conversion against git mailsplit and a minimal splitter

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: setup build run test test-sanitize bench clean

setup:
	@scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)

run: build
	@rm -rf $(BUILD)/example-run && mkdir -p $(BUILD)/example-run
	cd $(BUILD)/example-run && TMP=. ../tolvane -nr0 -telm ../../examples/received
	@echo; echo "Files made in $(BUILD)/example-run:"; ls -l $(BUILD)/example-run

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

test-sanitize: setup
	@cmake -S . -B $(SANITIZE_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD)
	@cd $(SANITIZE_BUILD) && ctest --output-on-failure -j$$(nproc)

bench: setup
	@bench/run.sh $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
