# The two commands of the README: `make run` and `make test`.
SHELL := /bin/bash
export WINEPREFIX := $(CURDIR)/build/wine
export WINEDEBUG := -all

.PHONY: bench-windows run test setup linux windows linux-release fuzz test-linux test-fuzz test-windows test-tsan bench clean stand-in

# Seconds of fuzzing in `make test`; `make fuzz FUZZ_SEKUNDEN=600` for a longer run.
FUZZ_SEKUNDEN ?= 30

setup:
	bash scripts/setup.sh

build/linux/build.ninja: | setup
	cmake --preset linux >/dev/null
build/windows/build.ninja: | setup
	cmake --preset windows >/dev/null
build/fuzz/build.ninja: | setup
	cmake --preset fuzz >/dev/null
build/tsan/build.ninja: | setup
	cmake --preset tsan >/dev/null
build/linux-release/build.ninja: | setup
	cmake --preset linux-release >/dev/null

linux: setup build/linux/build.ninja
	cmake --build --preset linux
windows: setup build/windows/build.ninja
	cmake --build --preset windows
linux-release: setup build/linux-release/build.ninja
	cmake --build --preset linux-release

# The fuzzer's progress lines go to build/fuzz/fuzz.log; the run prints its
# final statistics, or the log's end when it found something.
fuzz: setup build/fuzz/build.ninja
	cmake --build --preset fuzz
	mkdir -p build/fuzz/corpus
	@UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=tests/settings/ubsan.supp \
	  ./build/fuzz/docks-fuzz -max_total_time=$(FUZZ_SEKUNDEN) -print_final_stats=1 \
	  build/fuzz/corpus tests/settings/fixtures tests/settings/fuzz-funde >build/fuzz/fuzz.log 2>&1; \
	  status=$$?; \
	  if [ $$status -eq 0 ]; then grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' build/fuzz/fuzz.log; \
	  else tail -n 60 build/fuzz/fuzz.log; fi; exit $$status

run: linux
	./build/linux/vantiro-fuer-OBS

test-linux: linux
	cd build/linux && ctest --output-on-failure

# The Windows tests use the service stand-in of the Linux build.
stand-in: setup build/linux/build.ninja
	cmake --build --preset linux --target dienst-stub

# Wine's own service processes must not hold ctest's pipes open: the
# wineserver is started detached first and stopped afterwards.
test-windows: windows stand-in
	(wineserver -p; wine cmd /c exit) >/dev/null 2>&1 </dev/null
	cd build/windows && ctest --output-on-failure; status=$$?; wineserver -k; exit $$status

test-fuzz: fuzz

# The unit tests once more under ThreadSanitizer (the stand-in on its own port).
test-tsan: setup build/tsan/build.ninja
	cmake --build --preset tsan --target vantiro-tests dienst-stub kind-echo fake-obs
	cd build/tsan && ctest --output-on-failure -R '^unit$$'

test: test-linux test-fuzz test-windows test-tsan

bench: linux-release
	./build/linux-release/stand-bench
	./build/linux-release/transaktion-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	./build/linux-release/liste-bench

# The installation list and the portable search in the Windows build, under Wine.
bench-windows: windows
	(wineserver -p; wine cmd /c exit) >/dev/null 2>&1 </dev/null
	cd build/windows && wine liste-bench.exe; status=$$?; wineserver -k; exit $$status

clean:
	rm -rf build/linux build/linux-release build/windows build/fuzz build/tsan
