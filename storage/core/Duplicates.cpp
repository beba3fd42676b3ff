/*
 * Turns the name and fax number of an entry into a key, so that comparing two entries becomes
 * comparing strings. The pair test and the search through a book build their keys with the same
 * function and so agree on what is equal. The search sorts the keys once, then walks runs of equal
 * names and, inside them, runs of equal numbers. An entry without a fax number takes no part in
 * either.
 */
#include "storage/core/Duplicates.h"

#include <algorithm>

#include "storage/core/NameFold.h"

namespace entryrules {

std::u32string NameKey(std::u16string_view name) {
    std::u32string key = FoldName(name);
    if (!key.empty()) return key;
    // A name of punctuation only ("--", "?") matches only itself; U+0001
    // starts no folded name, which drops control characters.
    std::u32string written(1, U'\x01');
    written.append(name.begin(), name.end());
    return written;
}

ContactKey KeyOf(const Values& values, const DialingLocation& location) {
    return {NameKey(values[kName]), FaxKey(values[kFax], location)};
}

bool IsSameContact(const Values& a, const Values& b, const DialingLocation& location) {
    // An empty number on either side settles the answer before a key is built, so two entries of
    // one name without numbers are not one contact.
    if (a[kFax].empty() || b[kFax].empty()) return false;
    const ContactKey keyA = KeyOf(a, location);
    const ContactKey keyB = KeyOf(b, location);
    return keyA.name == keyB.name && keyA.fax == keyB.fax;
}

std::vector<DuplicateSet> FindDuplicateSets(const std::vector<BookEntry>& entries, const DialingLocation& location) {
    struct Keyed {
        ContactKey key;
        int32_t id;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (const BookEntry& entry : entries)
        if (!entry.values[kFax].empty()) keyed.push_back({KeyOf(entry.values, location), entry.id});
    // The walk below compares neighbours only, so equal names, and equal numbers within them, must
    // lie side by side. Sorting by id last makes each same-number set ascend by itself.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key.name != b.key.name) return a.key.name < b.key.name;
        if (a.key.fax != b.key.fax) return a.key.fax < b.key.fax;
        return a.id < b.id;
    });

    std::vector<DuplicateSet> sets;
    for (std::size_t first = 0; first < keyed.size();) {
        std::size_t end = first + 1;
        while (end < keyed.size() && keyed[end].key.name == keyed[first].key.name) ++end;
        if (end - first > 1) {
            std::size_t numbers = 0;
            // If entries 4 and 9 share one number and entry 2 of the same name has another, the
            // first run gives the set {4, 9}; two numbers are then counted, which adds {2, 4, 9}.
            for (std::size_t run = first; run < end;) {
                std::size_t runEnd = run + 1;
                while (runEnd < end && keyed[runEnd].key.fax == keyed[run].key.fax) ++runEnd;
                ++numbers;
                if (runEnd - run > 1) {
                    DuplicateSet set{DuplicateReason::kSameNameAndFax, {}};
                    for (std::size_t i = run; i < runEnd; ++i) set.ids.push_back(keyed[i].id);
                    sets.push_back(std::move(set));
                }
                run = runEnd;
            }
            if (numbers > 1) {
                DuplicateSet set{DuplicateReason::kSameNameDifferentFax, {}};
                for (std::size_t i = first; i < end; ++i) set.ids.push_back(keyed[i].id);
                // Across several numbers the ids ascend only within each run, so this set needs a
                // sort of its own.
                std::sort(set.ids.begin(), set.ids.end());
                sets.push_back(std::move(set));
            }
        }
        first = end;
    }
    return sets;
}

}  // namespace entryrules
