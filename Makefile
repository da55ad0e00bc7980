# The two commands of the README: `make run` and `make test`.
SHELL := /bin/bash
export WINEPREFIX := $(CURDIR)/build/wine
export WINEDEBUG := -all

.PHONY: fuzz-laeufe kill-laeufe bench-windows release reproduzierbar run run-windows test setup linux windows linux-release fuzz test-linux test-fuzz test-windows test-tsan bench clean stand-in

# Seconds of fuzzing for each target in `make test`; `make fuzz FUZZ_SEKUNDEN=600` for a longer run.
FUZZ_SEKUNDEN ?= 10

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

# The Windows program for users, with the real service and signer key:
#   make release VANTIRO_DIENST=https://… VANTIRO_SIGNIER_SCHLUESSEL=…
# (optimised and stripped, no test CA); without a key the configuration stops.
# It is signed with a key on a token (VANTIRO_PKCS11_MODUL, VANTIRO_PKCS11_SCHLUESSEL,
# VANTIRO_PKCS11_ZERTIFIKAT or VANTIRO_ZERTIFIKATE) or an older PKCS#12 file
# (VANTIRO_ZERTIFIKAT) outside the repository, with its PIN or password
# (VANTIRO_ZERTIFIKAT_PASSWORT or …_PASSWORT_DATEI), time-stamped by
# VANTIRO_ZEITSTEMPEL (RFC 3161 addresses) and verified against the system's
# roots (scripts/signiere.sh); without them the release fails, unless
# UNSIGNED=1 asks for a test build, which is named vantiro-fuer-OBS-UNSIGNED.exe.
release: setup
ifeq ($(origin VANTIRO_ZERTIFIKAT_PASSWORT),command line)
	$(error The certificate's password on the command line ends up in the shell's history and the process list: give it as VANTIRO_ZERTIFIKAT_PASSWORT_DATEI or in the environment)
endif
	cmake --preset release $(if $(VANTIRO_DIENST),"-DVANTIRO_DIENST=$(VANTIRO_DIENST)") \
	  $(if $(VANTIRO_SIGNIER_SCHLUESSEL),"-DVANTIRO_SIGNIER_SCHLUESSEL=$(VANTIRO_SIGNIER_SCHLUESSEL)") >/dev/null
	rm -f build/release/vantiro-fuer-OBS-UNSIGNED.exe
	cmake --build --preset release
	UNSIGNED=$(UNSIGNED) bash scripts/signiere.sh build/release/vantiro-fuer-OBS.exe
	@ls -l build/release/vantiro-fuer-OBS*.exe

# Two release builds of this commit in two places give the same bytes.
reproduzierbar: setup
	bash scripts/reproduzierbar.sh $(VANTIRO_DIENST) $(VANTIRO_SIGNIER_SCHLUESSEL)

# Each fuzzer runs FUZZ_SEKUNDEN seconds on its corpus (build/fuzz/<target>,
# seeded from the tests' files); its progress lines go to build/fuzz/<target>.log,
# and the run prints the final statistics, or the log's end when it found something.
fuzz: setup build/fuzz/build.ninja
	cmake --build --preset fuzz
	@$(MAKE) --no-print-directory fuzz-laeufe
# The runs alone, on the fuzz build as it is.
fuzz-laeufe:
	@for ziel in docks:tests/settings/fixtures:tests/settings/fuzz-funde verbindung:tests/service/fuzz-funde dockadresse:tests/service/fuzz-funde signiert:tests/service/fuzz-funde koppel:tests/service/fuzz-funde anfrage:tests/app/fuzz-funde; do \
	  name=$${ziel%%:*}; saat=$$(echo $${ziel#*:} | tr ':' ' '); mkdir -p build/fuzz/$$name; \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=tests/settings/ubsan.supp \
	    ./build/fuzz/$$name-fuzz -max_total_time=$(FUZZ_SEKUNDEN) -print_final_stats=1 $$([ $$name = anfrage ] && echo -max_len=70000) \
	    build/fuzz/$$name $$saat >build/fuzz/$$name.log 2>&1; \
	  status=$$?; echo "$$name-fuzz:"; \
	  if [ $$status -eq 0 ]; then grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' build/fuzz/$$name.log; \
	  else tail -n 60 build/fuzz/$$name.log; exit $$status; fi; \
	done

# The program against the service stand-in and a sample OBS (scripts/run.sh).
run: linux
	bash scripts/run.sh build/linux
run-windows: windows stand-in
	bash scripts/run.sh build/windows wine

test-linux: linux
	cd build/linux && ctest --output-on-failure

# The Windows tests use the service stand-in and the update test of the Linux build.
stand-in: setup build/linux/build.ninja
	cmake --build --preset linux --target dienst-stub vantiro-update-tests

# Wine's own service processes must not hold ctest's pipes open: the
# wineserver is started detached first and stopped afterwards.
test-windows: windows stand-in
	(wineserver -p; wine cmd /c exit) >/dev/null 2>&1 </dev/null
	cd build/windows && ctest --output-on-failure; status=$$?; wineserver -k; exit $$status

test-fuzz: fuzz

# The unit tests once more under ThreadSanitizer (the stand-in on its own port);
# its own target, since a fresh machine's `make test` nears its time budget.
test-tsan: setup build/tsan/build.ninja
	cmake --build --preset tsan --target vantiro-tests dienst-stub kind-echo fake-obs
	cd build/tsan && ctest --output-on-failure -R '^unit$$'

# The unit tests first, alone: they keep the processor busy. Then the
# Windows build, the fuzz build and the fuzzers' runs go on beside the other
# Linux tests, which mostly wait on processes and the browser; at the lowest
# priority, so that the tests get the processor whenever they want it. The
# builds' output goes to a log, shown when one fails; the fuzzers' results
# are shown after the Linux tests. The Windows tests come last. Ctrl+C ends
# what runs beside them too (a group of its own).
test: linux build/windows/build.ninja build/fuzz/build.ninja
	@rm -f build/fuzz.log; \
	(cd build/linux && ctest --output-on-failure -R '^unit$$'); einheit=$$?; \
	setsid -w bash -c 'nice -n 19 cmake --build --preset windows && nice -n 19 cmake --build --preset fuzz \
	  && nice -n 19 $(MAKE) --no-print-directory fuzz-laeufe >build/fuzz.log 2>&1' \
	  >build/nebenher.log 2>&1 </dev/null & neben=$$!; \
	trap 'kill -- -$$neben 2>/dev/null' INT TERM; \
	(cd build/linux && ctest --output-on-failure -E '^unit$$'); linux=$$?; \
	wait $$neben; nebenher=$$?; \
	if [ -f build/fuzz.log ]; then cat build/fuzz.log; fi; \
	if [ $$nebenher -ne 0 ]; then echo "The Windows build, the fuzz build or a fuzzer failed:"; tail -n 80 build/nebenher.log; exit $$nebenher; fi; \
	if [ $$einheit -ne 0 ]; then exit $$einheit; fi; \
	exit $$linux
	$(MAKE) --no-print-directory test-windows

# SIGKILL at random moments of a plugin installation, a settings backup and
# the program swap of an update, each test run WIEDERHOLUNGEN times; every run
# prints its counts (`make kill-laeufe WIEDERHOLUNGEN=20`).
WIEDERHOLUNGEN ?= 10
kill-laeufe: linux
	cd build/linux && ./vantiro-tests --gtest_repeat=$(WIEDERHOLUNGEN) \
	  --gtest_filter='Paket.KilledInstallationsLeaveNothingARemovalMisses:MitDatenOrdner.AKilledBackupLeavesNoTornBackup:Plattform.AKilledSwapAlwaysLeavesAProgramFile'

bench: linux-release
	cmake --build --preset linux-release --target stand-bench speicher-bench transaktion-bench paket-bench liste-bench
	./build/linux-release/stand-bench
	./build/linux-release/speicher-bench
	./build/linux-release/transaktion-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	./build/linux-release/paket-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	./build/linux-release/liste-bench

# The installation list and the portable search in the Windows build, under Wine.
bench-windows: windows
	cmake --build --preset windows --target liste-bench
	(wineserver -p; wine cmd /c exit) >/dev/null 2>&1 </dev/null
	cd build/windows && wine liste-bench.exe; status=$$?; wineserver -k; exit $$status

clean:
	rm -rf build/linux build/linux-release build/windows build/fuzz build/tsan build/release
