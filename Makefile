# Front door: `make run`, `make test`, `make bench`, `make web`, `make install PREFIX=...`,
# `make uninstall`. Each installs (scripts/install-deps GROUP) and builds only what its
# command needs, in build/.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all build run test bench coverage install uninstall web clean ppc docs-shots

# $(call configure,TESTS,BENCH): a new build folder gets the tests and benchmarks (ON or
# OFF) this command needs; an existing one keeps what an earlier command turned on.
configure = \
	if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) $(GENERATOR) -DBUILD_TESTING=$(1) -DPLENVIK_BENCH=$(2) $(CMAKE_FLAGS); \
	else \
	  flags="$(CMAKE_FLAGS)"; \
	  if [ $(1) = ON ] && ! grep -q '^BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt; then flags="$$flags -DBUILD_TESTING=ON"; fi; \
	  if [ $(2) = ON ] && ! grep -q '^PLENVIK_BENCH:BOOL=ON' $(BUILD)/CMakeCache.txt; then flags="$$flags -DPLENVIK_BENCH=ON"; fi; \
	  if [ -n "$$flags" ]; then cmake -S . -B $(BUILD) $$flags; fi; \
	fi

# The page and the Node runner: emscripten builds them in $(BUILD)/wasm into $(BUILD)/web,
# from glyphs that the native build bakes with the host's font. Debian's emcc finds its
# optimiser's modules with the installed Node only through NODE_PATH.
EMENV := NODE_PATH=/usr/share/nodejs
WEB_FLAGS = -DCMAKE_BUILD_TYPE=Release \
	-DPLENVIK_BAKED_GLYPHS=$(abspath $(BUILD))/web-glyphs/baked_glyphs.cpp \
	-DPLENVIK_WEB_OUTPUT=$(abspath $(BUILD))/web
web_build = \
	cmake --build $(BUILD) -j $(JOBS) --target plenvik_baked_glyphs && \
	{ [ -f $(BUILD)/wasm/CMakeCache.txt ] || $(EMENV) emcmake cmake -S . -B $(BUILD)/wasm $(GENERATOR) $(WEB_FLAGS); } && \
	$(EMENV) cmake --build $(BUILD)/wasm -j $(JOBS)

# The camera CPU's headless plenvik in $(BUILD)/ppc, on the same baked glyphs, where the
# cross tools are installed (scripts/install-deps cross); scripts/differential runs it.
PPC_FLAGS = -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake -DBUILD_TESTING=OFF -DPLENVIK_CROSS_SIM=ON \
	-DPLENVIK_BAKED_GLYPHS=$(abspath $(BUILD))/web-glyphs/baked_glyphs.cpp
ppc_build = \
	cmake --build $(BUILD) -j $(JOBS) --target plenvik_baked_glyphs && \
	{ grep -qs '^PLENVIK_CROSS_SIM:BOOL=ON' $(BUILD)/ppc/CMakeCache.txt || cmake -S . -B $(BUILD)/ppc $(GENERATOR) $(PPC_FLAGS); } && \
	cmake --build $(BUILD)/ppc -j $(JOBS) --target plenvik
ppc_tools = command -v powerpc-linux-gnu-g++ >/dev/null 2>&1 && command -v qemu-ppc >/dev/null 2>&1

all: build

# The simulator alone.
build:
	@scripts/install-deps run
	@$(call configure,OFF,OFF)
	cmake --build $(BUILD) -j $(JOBS) --target plenvik

# The camera CPU's headless plenvik alone (installs the cross tools).
ppc:
	@scripts/install-deps cross
	@$(call configure,ON,OFF)
	@$(ppc_build)

run: build
	$(BUILD)/plenvik $(ARGS)

test:
	@scripts/install-deps test
	@$(call configure,ON,OFF)
	cmake --build $(BUILD) -j $(JOBS)
	@$(web_build)
	@if $(ppc_tools); then $(ppc_build); fi
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The page's screenshots in docs/ (web.png, web-wide.png, web-phone.png), written by its
# layout test; a plain `make test` leaves docs/ as it is.
docs-shots:
	@scripts/install-deps test
	@$(call configure,ON,OFF)
	cmake --build $(BUILD) -j $(JOBS) --target plenvik
	@$(web_build)
	PLENVIK_WEB_SCREENSHOTS=$(abspath docs) ctest --test-dir $(BUILD) --output-on-failure -R '^web_page$$'

bench:
	@scripts/install-deps bench web
	@$(call configure,OFF,ON)
	cmake --build $(BUILD) -j $(JOBS) --target plenvik_benchmarks plenvik
	@$(web_build)
	scripts/run-benchmarks $(BUILD)

# Line and branch coverage of the application's folders from their unit tests and the
# example suite, in a build folder of its own with --coverage: HTML in
# $(COVERAGE_BUILD)/coverage/index.html and a summary. Not part of `make test`.
COVERAGE_BUILD ?= build-coverage
COVERAGE_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_C_FLAGS=--coverage \
	-DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage \
	-DCMAKE_MODULE_LINKER_FLAGS=--coverage
COVERAGE_LABELS = ^(core|screen|app|device)$$
coverage:
	@scripts/install-deps coverage
	@[ -f $(COVERAGE_BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(COVERAGE_BUILD) $(GENERATOR) -DBUILD_TESTING=ON -DPLENVIK_BENCH=OFF $(COVERAGE_FLAGS)
	cmake --build $(COVERAGE_BUILD) -j $(JOBS) --target plenvik \
	  $$(ctest --test-dir $(COVERAGE_BUILD) -N -L '$(COVERAGE_LABELS)' | sed -n 's/^ *Test *#[0-9]*: //p')
	find $(COVERAGE_BUILD) -name '*.gcda' -delete
	ctest --test-dir $(COVERAGE_BUILD) -L '$(COVERAGE_LABELS)' -j $(JOBS) --output-on-failure
	$(COVERAGE_BUILD)/plenvik test --no-results examples
	mkdir -p $(COVERAGE_BUILD)/coverage
	gcovr --root . --object-directory $(COVERAGE_BUILD) --exclude-directories '.*/CMakeFiles/[0-9.]+' \
	  --filter 'core/' --filter 'screen/' --filter 'app/' --filter 'device/' \
	  --html-details $(COVERAGE_BUILD)/coverage/index.html --print-summary
	@echo "coverage: $(COVERAGE_BUILD)/coverage/index.html"

# The binary, the example scripts and the man page under PREFIX (DESTDIR is honoured).
install:
	@scripts/install-deps install
	@$(call configure,OFF,OFF)
	cmake --build $(BUILD) -j $(JOBS) --target plenvik plenvik_man
	cmake --install $(BUILD) --prefix $(PREFIX)

# What the last `make install` from this build folder put in place, by its manifest.
uninstall:
	scripts/uninstall $(BUILD)/install_manifest.txt

web:
	@scripts/install-deps web
	@$(call configure,OFF,OFF)
	@$(web_build)

clean:
	rm -rf $(BUILD)
