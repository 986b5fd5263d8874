# Two entry points: `make run` publishes the sample report in batch mode,
# `make test` builds everything and runs every test. CI also runs
# `make test-sanitize`: every test again, built with AddressSanitizer and UBSan.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Any report fails the test; leaks too, but for those inside system libraries
# (tools/lsan.supp, which needs the slow unwinder). The web engine deletes some of its
# objects as a type of another size than it made them, a check that cannot be limited
# to our code: it is off in the tests that start that engine (label "web-engine",
# tests/CMakeLists.txt) and on in all others.
ASAN_CHECKS = fast_unwind_on_malloc=0
WEB_ENGINE_CHECKS = $(ASAN_CHECKS):new_delete_type_mismatch=0
SANITIZE_ENV = LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen
# The designer's runs under a virtual X server work against the clock, which the slow
# unwinder stretches too far; their leaks are the X libraries' and the GL drivers'
# (unloaded before the end, so they cannot be named): they run without leak checks.
SANITIZE_NO_LEAK_CHECK = UnderXvfb$$

.PHONY: deps build run test test-sanitize package clean

deps:
	./tools/deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	./tools/run-sample $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j$$(nproc)

# The Debian package of what `cmake --install` installs, in $(BUILD)/.
package: build
	cmake --build $(BUILD) --target package

$(SANITIZE_BUILD)/build.ninja:
	cmake -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DZORVEK_SANITIZE=ON

test-sanitize: deps $(SANITIZE_BUILD)/build.ninja
	cmake --build $(SANITIZE_BUILD)
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ASAN_OPTIONS=$(ASAN_CHECKS) \
		ctest --output-on-failure --timeout 900 -j$$(nproc) -LE web-engine -E '$(SANITIZE_NO_LEAK_CHECK)'
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ASAN_OPTIONS=$(WEB_ENGINE_CHECKS) \
		ctest --output-on-failure --timeout 900 -j$$(nproc) -L web-engine -E '$(SANITIZE_NO_LEAK_CHECK)'
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0 \
		ctest --output-on-failure --timeout 900 -R '$(SANITIZE_NO_LEAK_CHECK)'

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
