/*
 * Indexes entries under a name key so that a row is compared only with entries of the same name.
 * Two maps are kept in step: one holds each entry's values and keys by id, the other leads from
 * name key to ids. Both lookups start from Named and then narrow by fax key.
 */
#include "storage/core/ContactIndex.h"

#include <algorithm>

namespace entryrules {

ContactIndex::ContactIndex(DialingLocation location) : m_location(std::move(location)) {}

void ContactIndex::Add(const BookEntry& entry) {
    // Dropping the old copy first makes a second Add a replacement, and takes out an entry whose
    // fax number has become empty.
    Remove(entry.id);
    if (entry.values[kFax].empty()) return;
    Indexed indexed{entry.values, KeyOf(entry.values, m_location)};
    // Must come before the next line, which moves the key away.
    m_byName.emplace(indexed.key.name, entry.id);
    m_entries.emplace(entry.id, std::move(indexed));
}

void ContactIndex::Replace(int32_t id, const Values& values) {
    Add({id, values});
}

void ContactIndex::Remove(int32_t id) {
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) return;
    // Several ids can share the name, so only this id's pair is erased. The key is read from
    // m_entries, whose element therefore goes last.
    auto range = m_byName.equal_range(found->second.key.name);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == id) {
            m_byName.erase(it);
            break;
        }
    m_entries.erase(found);
}

std::vector<int32_t> ContactIndex::Named(const std::u32string& nameKey) const {
    std::vector<int32_t> ids;
    auto range = m_byName.equal_range(nameKey);
    for (auto it = range.first; it != range.second; ++it) ids.push_back(it->second);
    // The hash map promises no useful order; sorting lets FindSameContact return the lowest id.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<int32_t> ContactIndex::FindSameContact(const Values& values, std::optional<int32_t> except) const {
    if (values[kFax].empty()) return std::nullopt;
    const ContactKey key = KeyOf(values, m_location);
    for (int32_t id : Named(key.name))
        if (id != except && m_entries.at(id).key.fax == key.fax) return id;
    return std::nullopt;
}

UpdateMatch ContactIndex::MatchForUpdate(const Values& row) const {
    UpdateMatch match;
    const std::u32string nameKey = NameKey(row[kName]);
    std::vector<int32_t> ids = Named(nameKey);
    if (ids.empty()) return match;  // kNew
    if (ids.size() > 1 && !row[kFax].empty()) {
        const std::u16string faxKey = FaxKey(row[kFax], m_location);
        std::vector<int32_t> sameFax;
        for (int32_t id : ids)
            if (m_entries.at(id).key.fax == faxKey) sameFax.push_back(id);
        // When no fax number matches, all the ids stay and the row ends as ambiguous.
        if (!sameFax.empty()) ids = std::move(sameFax);
    }
    if (ids.size() > 1) {
        match.verdict = UpdateVerdict::kAmbiguous;
        match.candidates = ids.size();
        return match;
    }

    const Indexed& entry = m_entries.at(ids.front());
    match.id = ids.front();
    match.updated = entry.values;
    // The name is what the row was matched by: the book keeps its own
    // writing of it ("Müller" typed by hand survives a list in capitals).
    for (int f = kName + 1; f < kFieldCount; ++f) {
        if (row[f].empty()) continue;
        // Cut before comparing, so an overlong value whose stored part is equal counts as no
        // change.
        std::u16string after(CutToLimit(row[f], kStoredUnits[f]));
        const std::u16string& before = entry.values[f];
        bool same = after == before;
        if (f == kFax) {
            same = same || FaxKey(after, m_location) == entry.key.fax;
        } else if (f == kMailbox) {
            // Rebuilt from the number, so the mailbox is stored in one uniform form whatever the
            // row's spelling.
            after = MailboxOfNumber(MailboxNumber(row[f]));
            same = MailboxNumber(before) == MailboxNumber(row[f]);
        }
        if (same) continue;
        match.changes.push_back({static_cast<Field>(f), before, after});
        match.updated[f] = after;
    }
    match.verdict = match.changes.empty() ? UpdateVerdict::kUnchanged : UpdateVerdict::kWillChange;
    return match;
}

}  // namespace entryrules
