#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a release build, then once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the worker pool and blur tests under
# ThreadSanitizer.
#   VORLIX_SKIP_SANITIZERS=1  skips both sanitizer passes.
#   VORLIX_SKIP_TSAN=1        skips the ThreadSanitizer pass only.
set -euo pipefail
cd "$(dirname "$0")"

# Each step's wall, user and system time on stderr: where the CI's time goes.
step() {
  local TIMEFORMAT="[time] $1: %R s wall, %U s user, %S s sys"
  shift
  time "$@"
}

step "packages" bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

# The gold linker where the toolchain has it (binutils ships it): it links the test programs in
# about a third of the default linker's time, and the code it links is the same.
linker=()
probe=$(mktemp -d)
if echo 'int main() {}' | c++ -x c++ -fuse-ld=gold -o "$probe/a.out" - 2>/dev/null; then
  linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=gold
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=gold)
fi
rm -rf "$probe"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${linker[@]}"
step "release build" cmake --build build -j "$jobs"
step "release tests" ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${VORLIX_SKIP_SANITIZERS:-0}" != 1 ]; then
  # Line tables only (-g1): the sanitizers' reports name file and line, and the build takes far
  # less time than with full debugging information.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_SANITIZE=ON \
    -DVORLIX_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${linker[@]}"
  step "sanitizer build" cmake --build build-asan -j "$jobs"
  # intercept_tls_get_addr=0: GCC 12's leak checker records the dynamic thread-local blocks of
  # the libraries a process loads (the plug-in and Qt, in filterhost) as it sees them made, and
  # at exit it can read a record gone stale and crash ("Tracer caught signal 11"; 4 of 6 runs
  # of the Star preset route through the window, here). Without the records those blocks are
  # ordinary heap memory to the checker, which still finds leaks in and through them.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    step "sanitizer tests" ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi

if [ "${VORLIX_SKIP_SANITIZERS:-0}" != 1 ] && [ "${VORLIX_SKIP_TSAN:-0}" != 1 ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_TSAN=ON \
    -DVORLIX_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${linker[@]}"
  # Only the pool and blur tests run under ThreadSanitizer: build just their program.
  step "thread sanitizer build" cmake --build build-tsan -j "$jobs" --target fx_blur_tests
  TSAN_OPTIONS=halt_on_error=1 step "thread sanitizer tests" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs"
fi

# The whole run: its wall time and the processor time of everything it started.
tally=$(mktemp)
times > "$tally"
awk -v wall="$SECONDS" '{ gsub(/[ms]/, " "); u += $1 * 60 + $2; s += $3 * 60 + $4 }
  END { printf "[time] all steps: %d s wall, %.1f s user, %.1f s sys\n", wall, u, s }' "$tally" >&2
rm -f "$tally"
