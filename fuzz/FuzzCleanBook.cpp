// Feeds arbitrary text to the rules of a clean book. The first line is the
// dialing location ("49 30"), every further line an entry "name|fax|…" with
// an id by its line. The canonical form of a number must be "+" and digits
// (digits alone where the country is unknown) and its own canonical form;
// a name must fold alike from UTF-16 and from UTF-8; every duplicate set
// must hold entries of one name (and, for its reason, one number), plan a
// ready merge whose values come from its records and whose memberships move
// only to the kept record; every entry must find itself as a contact and
// as a re-imported row.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "storage/core/ContactIndex.h"
#include "storage/core/MergePlan.h"
#include "storage/core/NameFold.h"

using namespace entryrules;

namespace {

// UTF-8 to UTF-16; false for anything malformed.
bool Decode(const std::string& bytes, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (!length || i + length > bytes.size()) return false;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return true;
}

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == at)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

void CheckCanonical(const std::u16string& fax, const DialingLocation& location) {
    const std::optional<std::u16string> canonical = CanonicalFax(fax, location);
    if (!canonical) return;
    Check(!canonical->empty());
    Check((*canonical)[0] == u'+' || location.countryCode.empty());
    for (std::size_t i = (*canonical)[0] == u'+' ? 1 : 0; i < canonical->size(); ++i)
        Check((*canonical)[i] >= u'0' && (*canonical)[i] <= u'9');
    if ((*canonical)[0] == u'+') Check(CanonicalFax(*canonical, location) == canonical);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<std::string> lines = Split(std::string(reinterpret_cast<const char*>(data), size), '\n');
    std::u16string first;
    DialingLocation location;
    if (Decode(lines[0], first)) {
        const std::size_t blank = first.find(u' ');
        const std::u16string country = first.substr(0, blank);
        const std::u16string area = blank == std::u16string::npos ? u"" : first.substr(blank + 1);
        if (std::optional<DialingLocation> made = MakeDialingLocation(country, area)) location = *made;
    }

    std::vector<BookEntry> book;
    std::vector<BookGroup> groups;
    for (std::size_t line = 1; line < lines.size() && book.size() < 200; ++line) {
        const std::vector<std::string> fields = Split(lines[line], '|');
        BookEntry entry;
        entry.id = static_cast<int32_t>(line);
        bool valid = true;
        for (std::size_t f = 0; f < fields.size() && f < kFieldCount; ++f) {
            valid = Decode(fields[f], entry.values[f]) && valid;
            if (f == kName) {
                const std::u32string fromUtf8 = FoldNameUtf8(fields[f]);
                if (valid) Check(fromUtf8 == FoldName(entry.values[f]));
            }
        }
        if (!valid) continue;
        CheckCanonical(entry.values[kFax], location);
        if (fields.size() > kFieldCount) {
            // Extra fields name the groups the entry is in.
            for (std::size_t g = kFieldCount; g < fields.size(); ++g) {
                const int32_t group = 1000 + static_cast<int32_t>(fields[g].size() % 4);
                auto found =
                    std::find_if(groups.begin(), groups.end(), [&](const BookGroup& b) { return b.id == group; });
                if (found == groups.end()) found = groups.insert(groups.end(), BookGroup{group, {}});
                found->members.push_back(entry.id);
            }
        }
        book.push_back(entry);
    }

    ContactIndex index(location);
    for (const BookEntry& entry : book) index.Add(entry);
    for (const BookEntry& entry : book) {
        if (entry.values[kFax].empty()) continue;
        Check(index.FindSameContact(entry.values).has_value());
        Check(index.MatchForUpdate(entry.values).verdict != UpdateVerdict::kNew);
    }

    for (const DuplicateSet& set : FindDuplicateSets(book, location)) {
        Check(set.ids.size() >= 2);
        Check(std::is_sorted(set.ids.begin(), set.ids.end()));
        std::vector<const BookEntry*> records;
        for (int32_t id : set.ids)
            for (const BookEntry& e : book)
                if (e.id == id) records.push_back(&e);
        Check(records.size() == set.ids.size());
        for (const BookEntry* r : records) {
            Check(NameKey(r->values[kName]) == NameKey(records[0]->values[kName]));
            if (set.reason == DuplicateReason::kSameNameAndFax)
                Check(IsSameContact(r->values, records[0]->values, location));
        }
        const MergePlan plan = PlanMerge(book, groups, set.ids, std::nullopt, location);
        Check(plan.status == MergeStatus::kReady);
        Check(plan.removedIds.size() + 1 == set.ids.size());
        for (int f = 0; f < kFieldCount; ++f) {
            bool fromRecord = false;
            for (const BookEntry* r : records) fromRecord = fromRecord || r->values[f] == plan.merged[f];
            Check(fromRecord);
        }
        for (int32_t group : plan.groupsGainingKept)
            for (const BookGroup& g : groups)
                if (g.id == group) Check(std::find(g.members.begin(), g.members.end(), plan.keptId) == g.members.end());
    }
    return 0;
}
