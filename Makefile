# Front door: `make run` starts Pelmox on the simulated Mac, `make test` runs every test.
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release

.PHONY: all deps debug release test run bench clean

all: release

deps:
	@./cmake/install-deps.sh

debug: deps
	@cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELMOX_SANITIZE=ON >/dev/null
	@cmake --build $(DEBUG_DIR) -j $(JOBS)

release: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

# The report lists skipped tests, which CI runs again as an ordinary user.
test: debug
	@./cmake/install-node-packages.sh
	@cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300 --output-junit Testing/ctest-junit.xml

run: release
	@./tools/run-pelmox.sh $(RELEASE_DIR)

bench: release
	@for b in $(RELEASE_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
