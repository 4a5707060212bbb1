# Front door: `make run` starts Pelmox on the simulated Mac, `make test` runs every test,
# `make install` installs it (PREFIX: ~/.local for a person, /usr/local for root).
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release
PREFIX ?= $(if $(filter 0,$(shell id -u)),/usr/local,$(HOME)/.local)
BENCHMARKS ?= OFF

.PHONY: all deps debug release test run bench install uninstall clean

all: release

deps:
	@./cmake/install-deps.sh

# The tests' build: sanitized, without the benchmarks (they are measured on release builds).
debug: deps
	@cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELMOX_SANITIZE=ON \
		-DPELMOX_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(DEBUG_DIR) -j $(JOBS)

# The programs alone: neither tests nor benchmarks (make bench adds the benchmarks).
release: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DPELMOX_BUILD_BENCHMARKS=$(BENCHMARKS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

# The report lists skipped tests, which CI runs again as an ordinary user.
test: debug
	@./cmake/install-node-packages.sh
	@cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300 --output-junit Testing/ctest-junit.xml

run: release
	@./tools/run-pelmox.sh $(RELEASE_DIR)

bench:
	@$(MAKE) --no-print-directory release BENCHMARKS=ON
	@for b in $(RELEASE_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

# DESTDIR=<staging folder> installs below it, as a packager does. Uninstall removes what the last
# install into $(DESTDIR)$(PREFIX) put there, as the list that install left there names it.
install: release
	@cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"
	@echo "Installed in $(DESTDIR)$(PREFIX): $(PREFIX)/bin/Pelmox; make uninstall$(if $(DESTDIR), DESTDIR=$(DESTDIR)) removes it again."

uninstall:
	@cmake "-DPREFIX=$(PREFIX)" "-DDESTDIR=$(DESTDIR)" -P cmake/uninstall.cmake

clean:
	rm -rf build
