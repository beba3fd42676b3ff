// The one failure check of every fuzz target.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

// Says which expectation failed before ending the run, so a finding names its
// check and not only the fuzzer's entry point.
inline void CheckAt(bool ok, const char* what, int line) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed at line %d: %s\n", line, what);
    std::abort();
}

}  // namespace fuzzcheck

#define Check(expr) fuzzcheck::CheckAt((expr), #expr, __LINE__)
