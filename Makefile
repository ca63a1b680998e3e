# make run   builds the program and converts the sample folder in examples/
# make test  builds everything and runs every test
# make test-sanitize  the same under AddressSanitizer and UndefinedBehaviorSanitizer
# make install  builds the program and installs it as $(PREFIX)/bin/tolvane
# make bench  measures the conversion against git mailsplit and a minimal splitter
# make configure  only installs what is missing and configures build/
# make clean  removes both build directories

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
PREFIX ?= /usr/local
# ON makes every compiler warning an error (CI sets it); a newer compiler's
# new warning must not break an ordinary build.
WERROR ?= OFF
# A Makefiles build directory builds one job at a time unless told otherwise.
PARALLEL = --parallel $$(nproc)

.PHONY: setup configure build program run install test test-sanitize bench clean

setup:
	@scripts/setup.sh

# The generator is chosen only here, after setup may have installed ninja; a
# build directory keeps the one it was made with.
configure: setup
	@scripts/configure.sh $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) $(PARALLEL)

program: configure
	@cmake --build $(BUILD) $(PARALLEL) --target tolvane

run: program
	@rm -rf $(BUILD)/example-run && mkdir -p $(BUILD)/example-run
	cd $(BUILD)/example-run && TMP=. ../tolvane -nr0 -telm ../../examples/received
	@echo; echo "Files made in $(BUILD)/example-run:"; ls -l $(BUILD)/example-run

install: program
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

test-sanitize: setup
	@scripts/configure.sh $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON -DTOLVANE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(SANITIZE_BUILD) $(PARALLEL)
	@cd $(SANITIZE_BUILD) && ctest --output-on-failure -j$$(nproc)

bench: setup
	@bench/run.sh $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
