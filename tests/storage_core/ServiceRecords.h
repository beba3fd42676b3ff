// Records for the tests of the book service: entries and groups as its
// callers give them.
#pragma once

#include <string>

#include "storage/core/BookRecord.h"

namespace servicetest {

inline std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

inline storagecore::BookRecord Entry(const std::u16string& name, const std::u16string& fax,
                                     const std::u16string& mailbox = u"") {
    storagecore::BookRecord r;
    r.values[entryrules::kName] = name;
    r.values[entryrules::kFax] = fax;
    r.values[entryrules::kMailbox] = mailbox;
    return r;
}

inline storagecore::BookRecord Group(const std::u16string& name) {
    storagecore::BookRecord r;
    r.isGroup = true;
    r.values[entryrules::kName] = name;
    return r;
}

}  // namespace servicetest
