// The book's entries by contact, for the questions asked of every row of an
// import and of every entry about to be saved: is this contact in the book
// already, and which entry does a re-imported row update, with what
// changes. Built once from the book's entries and kept up to date through
// the adds and updates of one import, so a later row sees an earlier one.
// Win32-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/core/Duplicates.h"

namespace entryrules {

struct FieldChange {
    Field field;
    std::u16string before;  // as the entry stores it
    std::u16string after;   // as it will be stored
};

enum class UpdateVerdict {
    kNew,         // no entry has the row's name: the row is added
    kUnchanged,   // the one entry of that name holds the row's values already
    kWillChange,  // the one entry of that name changes as listed
    kAmbiguous,   // several entries have the name (and the fax number): nothing imported
};

struct UpdateMatch {
    UpdateVerdict verdict = UpdateVerdict::kNew;
    int32_t id = 0;                    // the entry matched (kUnchanged, kWillChange)
    std::vector<FieldChange> changes;  // kWillChange, in field order
    Values updated;                    // the entry's values with the changes made
    std::size_t candidates = 0;        // kAmbiguous: how many entries the row could mean
};

class ContactIndex {
public:
    explicit ContactIndex(DialingLocation location);

    // Entries only; a record with an empty fax number is a group and is
    // not indexed.
    void Add(const BookEntry& entry);
    void Replace(int32_t id, const Values& values);
    void Remove(int32_t id);
    std::size_t size() const { return m_entries.size(); }

    // The entry (the lowest id) that is the same contact as these values,
    // other than the entry `except` itself (the one being changed).
    std::optional<int32_t> FindSameContact(const Values& values, std::optional<int32_t> except = std::nullopt) const;

    // A row of a re-import: it updates the one entry with its name; when
    // several share the name, the one of them with its fax number. Only the
    // row's non-empty values other than the name (which the book keeps as
    // it writes it) change anything; a fax number that is the
    // entry's number written differently, and a mailbox of the same
    // number, are no change. Values are compared as the entry would store
    // them (cut to the record's limits).
    UpdateMatch MatchForUpdate(const Values& row) const;

private:
    struct Indexed {
        Values values;
        ContactKey key;
    };
    struct KeyHash {
        std::size_t operator()(const std::u32string& s) const { return std::hash<std::u32string>()(s); }
    };
    std::vector<int32_t> Named(const std::u32string& nameKey) const;

    DialingLocation m_location;
    std::unordered_map<int32_t, Indexed> m_entries;
    std::unordered_multimap<std::u32string, int32_t, KeyHash> m_byName;
};

}  // namespace entryrules
