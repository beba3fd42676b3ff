// Checks shared by the engine's fuzz targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BookFormat.h"
#include "FuzzCheck.h"

namespace fuzzcheck {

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
