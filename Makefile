# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
SHELL := /bin/bash
BUILD := build
BUILD_WINDOWS := build-windows
JOBS ?= 2

.PHONY: all preparer interface build run test test-cpp test-windows test-ui test-e2e test-stress lint format format-check bench clean

all: build

preparer:
	@scripts/preparer.sh

interface: preparer
	npm run build

build: interface
	cmake -S core -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "Aucun affichage graphique : lancement de TAVRIN Movara sous Xvfb (écran virtuel)."; \
	  xvfb-run -a -s "-screen 0 1280x900x24" $(BUILD)/movara; \
	else \
	  $(BUILD)/movara; \
	fi

test: build
	$(MAKE) --no-print-directory test-ui test-cpp test-windows test-e2e

test-cpp:
	cd $(BUILD) && ctest --output-on-failure

# The core cross-built for Windows x86-64 (MinGW-w64) and its tests run under Wine, in a
# throwaway Wine prefix inside the build folder. Skipped, with a notice, when the cross
# compiler or Wine is missing (scripts/preparer.sh installs both). The window (movara.exe) and
# its installer need the WebView2 SDK (NuGet, through dotnet) and NSIS: without them the rest
# is still built and tested, and the build says what it left out.
test-windows:
	@if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || \
	    ! { command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]; }; then \
	  echo "Compilateur MinGW-w64 ou Wine absent : tests Windows non lancés (scripts/preparer.sh les installe)."; \
	else \
	  scripts/sdk-webview2.sh $(BUILD_WINDOWS) && \
	  cmake -S core -B $(BUILD_WINDOWS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/core/cmake/mingw-w64-x86_64.cmake && \
	  cmake --build $(BUILD_WINDOWS) -j$(JOBS) && \
	  cd $(BUILD_WINDOWS) && ctest --output-on-failure; \
	fi

test-ui: lint format-check
	npm run typecheck
	npm run test:unit

# ESLint over the TypeScript sources (typescript-eslint, hooks rules, folder layers of ui/):
# any finding fails. ESLint is installed apart, in scripts/lint (see preparer.sh).
lint:
	npm run lint

# The core's C++ against .clang-format: `format-check` fails on any difference, `format` applies it.
SOURCES_CPP = $(shell find core/src core/tests core/fuzz -name '*.cpp' -o -name '*.hpp' | sort)
format-check:
	clang-format --dry-run --Werror $(SOURCES_CPP)

format:
	clang-format -i $(SOURCES_CPP)

test-e2e:
	npm run test:navigateur
	npm run test:e2e

# The same browser and window tests while a busy loop runs on every core (scripts/test-charge.sh).
test-stress: build
	scripts/test-charge.sh

# The browser benches (module screen, workspace, backup, phone sign-in) on one Chromium, printing
# one table; BENCH_REFERENCE=<a built copy at another commit> (bench/preparer-reference.sh) adds
# the figures before. Then the benches that need the program or its own set-up.
bench: build
	node bench/tout.mjs
	@for b in bench/depot.sh bench/partage.sh bench/pdf.sh bench/fenetre.sh bench/wifi.sh; do echo "== $$b"; "$$b" || exit 1; done
	@echo "== fenêtre réelle, écran module"
	@npx vitest run --config bench/module/vitest.fenetre.config.ts --reporter=dot --silent=false 2>&1 | grep -E 'Écran module|FAIL|Error' || true

clean:
	rm -rf $(BUILD) $(BUILD_WINDOWS) dist genere
