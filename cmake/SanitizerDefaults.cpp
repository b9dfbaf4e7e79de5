// AddressSanitizer's defaults for every program of the sanitizer build (test programs, the
// converter, the host, the tools). ASAN_OPTIONS still overrides them.
//
// Leak checking is off on every machine, for two reasons that hold wherever the build runs:
// - the engine and the converter release their memory wholesale, by dropping their arena, never
//   block by block; in this build each arena block is a C-heap block, so everything the arena
//   would have dropped at exit is reported as a leak;
// - a fatal error ends the process on purpose from wherever it happens (the death tests exercise
//   exactly that), leaving whatever its callers held.
// A leak report would therefore fail nearly every program without pointing at a real leak.
// Memory errors (overflows, use after free, double free) are still caught. Under user-mode
// emulation the leak checker could not work anyway: it cannot stop the process's threads to
// scan them and waits for ever at exit.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
