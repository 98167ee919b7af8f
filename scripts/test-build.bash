# The one test build, shared by scripts/test and scripts/fuzz (sourced, not run): clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and the lock checks (-Wthread-safety) as errors, the
# test suites and the libFuzzer targets in one tree, so that every file compiles once.
# ZEPHRIN_TEST_BUILD_DIR names the folder (default build/test, relative to the project folder).
test_build_dir="${ZEPHRIN_TEST_BUILD_DIR:-build/test}"

# Configures the tree when it is not configured yet, or when the compiler or options changed.
configure_test_build() {
  local fail_skipped=OFF
  case "${CI:-}" in "" | false | 0) ;; *) fail_skipped=ON ;; esac
  cmake -S . -B "$test_build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DZEPHRIN_SANITIZE=ON \
    -DZEPHRIN_WERROR=ON \
    -DZEPHRIN_BUILD_TESTS=ON \
    -DZEPHRIN_BUILD_FUZZERS=ON \
    -DZEPHRIN_FAIL_SKIPPED_TESTS="$fail_skipped"
}
