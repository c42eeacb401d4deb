# Thin wrapper over CMake. `make run` and `make test` install what is missing first.
DEBS := cmake g++ make pkg-config libsdl2-dev libsdl2-mixer-dev libstb-dev libgl-dev \
	    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri libglx-mesa0
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DKV2T_WERROR=ON
endif
# A compiler cache, when one is installed, makes rebuilds after a clean cheap.
ifneq ($(shell command -v ccache 2>/dev/null),)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
endif

.PHONY: deps fuzz-deps configure build build-tests build-asan run sheets test test-release test-asan bench fuzz clean

deps:
	@missing=""; for p in $(DEBS); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  sudo=""; [ "$$(id -u)" = 0 ] || sudo=sudo; \
	  echo "Installing:$$missing"; \
	  $$sudo apt-get update && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

# Everything: the game, the tools, the tests and the benchmarks.
build: configure
	cmake --build $(BUILD) -j$(JOBS) --target all benches

# What the tests need: all of it but the benchmarks.
build-tests: configure
	cmake --build $(BUILD) -j$(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKV2T_SANITIZE=ON -DKV2T_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# Only what the game needs: the program, the store library and the data tree.
run: configure
	cmake --build $(BUILD) -j$(JOBS) --target kv2t vendlink gamedata
	cd $(BUILD)/gamedata && ../src/kv2t $(if $(EDIT),--edit $(EDIT))

# The sample sheets again and one labelled picture of them all at 2x.
sheets: build
	cmake --build $(BUILD) --target sheets

test: test-release test-asan

test-release: build-tests
	JOBS=$(JOBS) tools/run-tests.sh $(BUILD)

test-asan: build-asan
	JOBS=$(JOBS) tools/run-tests.sh $(ASAN_BUILD)

bench: build
	tools/run-benches.sh $(BUILD)

# libFuzzer harnesses under clang; FUZZ_SECONDS per harness (1800), FUZZ_JOBS at once (3).
FUZZ_DEBS := clang libclang-rt-14-dev perl
fuzz-deps: deps
	@missing=""; for p in $(FUZZ_DEBS); do dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  sudo=""; [ "$$(id -u)" = 0 ] || sudo=sudo; \
	  echo "Installing:$$missing"; \
	  $$sudo apt-get update && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y $$missing; \
	fi

fuzz: fuzz-deps
	BUILD_JOBS=$(JOBS) tools/run-fuzz.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
