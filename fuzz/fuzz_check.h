#pragma once

#include <cstdio>
#include <cstdlib>

// A property the harness relies on failed: report it and end the run, so libFuzzer keeps the input as a
// crash (assert() would vanish in release builds).
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
