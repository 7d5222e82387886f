# `make run` starts the program on the simulated desktop; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
GENERATOR_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all bootstrap configure build run test sanitize-test snapshot tour-clips bench clean

all: build

bootstrap:
	@bash scripts/bootstrap

$(BUILD)/build.ninja: | bootstrap
	cmake -S . -B $(BUILD) $(GENERATOR_FLAGS)

configure: bootstrap $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer in its own folder; any
# report (a leak included) fails the test that made it, apart from the memory the system's own
# libraries keep for good (tests/lsan.supp).
SANITIZE_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

sanitize-test: bootstrap
	cmake -S . -B $(SANITIZE_BUILD) $(GENERATOR_FLAGS) -DQUILLORA_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

snapshot: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/snapshot/quillora-snapshot snapshots

# Remakes the tour's clips from the demo desktop (needs ffmpeg) and builds them into the program.
tour-clips: configure
	JOBS=$(JOBS) bash scripts/make-tour-clips $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

# Every benchmark program (the build folder also holds their *_autogen folders); fails when one does.
bench: build
	@status=0; for b in $(BUILD)/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then \
	    echo "== $$b"; QT_QPA_PLATFORM=offscreen "$$b" || { echo "$$b failed"; status=1; }; \
	  fi; \
	done; exit $$status

clean:
	rm -rf $(BUILD)
