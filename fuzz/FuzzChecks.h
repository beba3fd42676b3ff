// Checks shared by the engine's fuzz targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BookFormat.h"

namespace fuzzcheck {

// Says which expectation failed before ending the run, so a finding names its
// check and not only the fuzzer's entry point.
inline void CheckAt(bool ok, const char* what, int line) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed at line %d: %s\n", line, what);
    std::abort();
}

// Every record with every text and member, and the next id.
inline std::u16string Dump(const pbcore::Book& book) {
    std::u16string out(1, char16_t(book.nextId));
    for (const auto& r : book.records) {
        out += char16_t(r->id);
        out += char16_t(r->kind);
        for (unsigned f = 0; f < pbcore::kTextFieldCount; ++f) {
            out += r->Text(f);
            out += u'\xFFFF';
        }
        for (uint16_t m : r->members) out += char16_t(m);
        out += u'\xFFFE';
    }
    return out;
}

}  // namespace fuzzcheck

#define Check(expr) fuzzcheck::CheckAt((expr), #expr, __LINE__)
