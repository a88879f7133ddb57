# Two commands matter for a newcomer: `make run` and `make test`.
# Both install what they need first (scripts/setup.sh is idempotent), and
# build only what changed since the last build.
BUILD     ?= build
BUILDTYPE ?= RelWithDebInfo
JOBS      ?= $(shell nproc)

# A Node.js that the set-up brought into the build tree (when the machine's own
# is too old for the build) comes first for every step and test.
export PATH := $(abspath $(BUILD))/node/bin:$(PATH)

.PHONY: all setup frontend host build run test bench demo clean FORCE
.DELETE_ON_ERROR:

all: build

setup:
	@bash scripts/setup.sh $(BUILD)

# A real firmware image to pack in place of the placeholder (README, "What it does not do").
FIRMWARE_IMAGE ?=

# The frontend build (build/web) is made again only when something it is made
# from is newer than it: the frontend's files, the generator of the identity
# tables, the package set, the firmware image (or another image named). The
# type check of the frontend and the tests has a stamp of its own, so a change
# to a test alone neither rebuilds nor repacks the frontend.
WEB := build/web/index.html
WEB_INPUTS := $(shell find frontend -type f 2>/dev/null) \
              config/usb-ids.json tools/gen-usb-ids.mjs tools/lib/cpp-emit.mjs \
              package.json package-lock.json tsconfig.json \
              $(BUILD)/firmware-image.setting $(wildcard $(FIRMWARE_IMAGE))
TYPECHECK := $(BUILD)/typecheck.stamp
TYPECHECK_INPUTS := $(shell find frontend tests -type f \( -path 'frontend/*' -o -name '*.ts' -o -name '*.tsx' \) 2>/dev/null) \
                    package-lock.json tsconfig.json vitest.config.ts

# Holds the image's name; rewritten only when the name changes.
$(BUILD)/firmware-image.setting: FORCE
	@mkdir -p $(@D)
	@echo '$(abspath $(FIRMWARE_IMAGE))' | cmp -s - $@ || echo '$(abspath $(FIRMWARE_IMAGE))' > $@

$(WEB): $(WEB_INPUTS) | setup
	node tools/gen-usb-ids.mjs
	ZKV_FIRMWARE_IMAGE="$(FIRMWARE_IMAGE)" npx vite build --config frontend/vite.config.ts

$(TYPECHECK): $(TYPECHECK_INPUTS) | $(WEB)
	npx tsc -p tsconfig.json --noEmit
	@mkdir -p $(@D) && touch $@

frontend: $(WEB) $(TYPECHECK)

# The host's build tree is configured once per build type and Node.js; after
# that the build tool re-runs CMake itself when a CMake file changed.
$(BUILD)/cmake.setting: FORCE
	@mkdir -p $(@D)
	@echo '$(BUILDTYPE) $(shell command -v node)' | cmp -s - $@ || echo '$(BUILDTYPE) $(shell command -v node)' > $@

$(BUILD)/build.ninja: $(BUILD)/cmake.setting | $(WEB)
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILDTYPE) \
	  -DNODE_EXECUTABLE="$$(command -v node)" >/dev/null
	@touch $@

host: $(WEB) $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build: host $(TYPECHECK)

# The display is looked for before anything is built.
run:
	@bash scripts/run.sh --check-display
	@$(MAKE) --no-print-directory build
	@bash scripts/run.sh $(BUILD)

# The builds are part of the test run: scripts/test.sh builds the frontend
# (with this Makefile's rule) while the C++ libraries are built (in a tree of
# their own, BUILD/testing), and the rest of the C++ build and the type check
# while the frontend's unit and browser tests already run. Only the machine's
# packages come first.
test:
	@bash scripts/setup.sh --packages $(BUILD)
	@bash scripts/test.sh $(BUILD)

bench: build
	@bash scripts/bench.sh $(BUILD)

# The program with a simulated mouse (PLUG=cable, receiver or bluetooth).
PLUG ?= cable
demo: build
	@bash scripts/demo.sh $(BUILD) $(PLUG)

clean:
	rm -rf $(BUILD)
