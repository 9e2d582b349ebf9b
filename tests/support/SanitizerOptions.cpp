// Built into every test program of the sanitizer tree, so that ctest, the
// test discovery at build time and a test program started by hand all check
// the same way. ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS, when set, are
// read after these and win.

extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:"
           "detect_stack_use_after_return=1";
}

// What the libraries below us keep until the process ends is listed there;
// our own allocations never are.
__attribute__((used, visibility("default"))) const char* __lsan_default_options() {
    return "suppressions=\"" TERVANE_LSAN_SUPPRESSIONS "\":print_suppressions=0";
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
