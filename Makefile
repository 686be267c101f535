# SPDX-License-Identifier: GPL-3.0-or-later
# Corrivo — set-up, build and test on Debian.
#   make run    installs what is missing, builds the two programs and starts corrivo
#   make test   installs what is missing, builds everything and runs every test
#   make bench  release build and benchmarks (with peers where installed)
#   make asan   every test under AddressSanitizer + UBSan
#   make fuzz   each file reader under libFuzzer for a bounded time
#   make deb    the Debian package corrivo_VERSION_ARCH.deb, left in build/

BUILD        ?= build
BENCH_BUILD  ?= build-release
ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

PACKAGES := cmake ninja-build g++ pkg-config libzip-dev libgsf-1-dev \
            libxlsxwriter-dev mdbtools-dev libopencc-dev libopencc-data libgtest-dev libgmock-dev libbenchmark-dev \
            python3 python3-openpyxl python3-xlrd python3-xlsxwriter \
            qt6-base-dev qt6-translations-l10n fonts-wqy-microhei xvfb xauth
# Building and checking the Debian package (debian/control names the build's own needs).
DEB_PACKAGES := dpkg-dev debhelper fakeroot lintian desktop-file-utils appstream
FUZZ_PACKAGES := clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

.PHONY: all deps configure build programs test run bench bench-npm asan fuzz clean deb source-package package-test

all: build

deps:
	$(call install_missing,$(PACKAGES))

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORRIVO_WERROR=ON

# Warnings are errors in the project's own code; an older build folder gets
# the option too.
configure: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DCORRIVO_WERROR=ON > /dev/null

# Everything: the programs, the tests, the help page and the screenshots tool.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what `make run` runs: corrivo, corrivo-cli and the libraries they link.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target corrivo corrivo-cli

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# dpkg-buildpackage writes next to the source folder; the package and its
# companions (.buildinfo, .changes, debug symbols) are moved into $(BUILD)/.
deb: deps
	$(call install_missing,$(DEB_PACKAGES))
	dpkg-checkbuilddeps
	DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS) $$DEB_BUILD_OPTIONS" dpkg-buildpackage -us -uc -b
	@mkdir -p $(BUILD); \
	changes=../corrivo_$$(dpkg-parsechangelog -S Version)_$$(dpkg-architecture -qDEB_HOST_ARCH).changes; \
	for f in $$(sed -n '/^Files:/,$$p' $$changes | awk 'NF == 5 {print $$5}') $$changes; do \
	  mv -f ../$$(basename $$f) $(BUILD)/; \
	done; \
	ls -l $(BUILD)/*.deb

# The source package as it would be uploaded: the files git tracks (and new
# ones it does not ignore) as they are in the working tree, without build
# folders, left in $(BUILD)/source-package/.
SOURCE_PACKAGE := $(BUILD)/source-package
source-package:
	rm -rf $(SOURCE_PACKAGE) && mkdir -p $(SOURCE_PACKAGE)/corrivo
	git ls-files -z -co --exclude-standard | tar --null -T - --ignore-failed-read -cf - | tar -xf - -C $(SOURCE_PACKAGE)/corrivo
	cd $(SOURCE_PACKAGE) && dpkg-source -b corrivo

# The package checked and tried out (as root, as CI runs it): lintian on the
# source and the binary package, the desktop entry and the metainfo, then
# installed, its programs run from /usr/bin (debian/tests/installed-programs),
# and removed again.
PACKAGE_TEST_PACKAGES := xdotool
package-test: deb source-package
	$(call install_missing,$(PACKAGE_TEST_PACKAGES))
	set -e; deb=$(BUILD)/corrivo_$$(dpkg-parsechangelog -S Version)_$$(dpkg-architecture -qDEB_HOST_ARCH).deb; \
	lintian --fail-on error,warning $(SOURCE_PACKAGE)/corrivo_$$(dpkg-parsechangelog -S Version).dsc; \
	lintian --fail-on error,warning $$deb; \
	rm -rf $(BUILD)/package-root; dpkg-deb -x $$deb $(BUILD)/package-root; \
	desktop-file-validate $(BUILD)/package-root/usr/share/applications/*.desktop; \
	appstreamcli validate --no-net $(BUILD)/package-root/usr/share/metainfo/*.metainfo.xml; \
	$(SUDO) apt-get install -y -qq --no-install-recommends ./$$deb; \
	status=0; debian/tests/installed-programs || status=$$?; \
	$(SUDO) apt-get purge -y -qq corrivo; \
	exit $$status

# Starts the desktop program. Without a display it says so and shows the
# same comparison with corrivo-cli instead.
run: programs
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/shell/corrivo; \
	else \
	  echo "没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 都为空），无法打开 corrivo 窗口。"; \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): the corrivo window cannot open."; \
	  echo "On a desktop: make run. On a server: xvfb-run -a $(BUILD)/shell/corrivo"; \
	  echo "The same comparison without a window, with corrivo-cli:"; \
	  echo; \
	  $(BUILD)/app/corrivo-cli extract -q examples/客户名单.xlsx -s examples/订单登记.xlsx \
	    -1 客户名称 --all -o $(BUILD)/示例结果.xlsx && \
	  $(BUILD)/app/corrivo-cli show $(BUILD)/示例结果.xlsx; \
	fi

# mdbtools (mdb-export) is the peer of the Access benchmark only; pandas the
# peer of the text-list (read_csv) and reconciliation (merge and compare)
# benchmarks; node runs the npm peers (SheetJS, daff), which npm installs
# into the build folder when the benchmarks run (Debian's npm only where no
# npm is on the PATH).
BENCH_PACKAGES := mdbtools python3-pandas nodejs

# One table of every figure, also written to bench/RESULTS.md; sizes and the
# benchmarks run are chosen by environment variables (bench/run.sh), e.g.
#   make bench CORRIVO_BENCH_ONLY="text_list reconcile" CORRIVO_BENCH_SIZE=small
bench: deps
	$(call install_missing,$(BENCH_PACKAGES))
	@command -v npm > /dev/null || $(MAKE) --no-print-directory bench-npm
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORRIVO_TESTS=OFF -DCORRIVO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash bench/run.sh $(BENCH_BUILD)

bench-npm:
	$(call install_missing,npm)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORRIVO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCORRIVO_TESTS=OFF -DCORRIVO_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
