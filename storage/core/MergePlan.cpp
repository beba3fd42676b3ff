/*
 * Compares the records to be merged and fills a MergePlan without touching the book. PlanMerge
 * resolves the ids, picks the kept record, settles each field and then works out the group
 * changes; each step builds on the one before, since both fields and groups depend on the kept
 * record. ChooseValue later changes one field of a finished plan.
 */
#include "storage/core/MergePlan.h"

#include <algorithm>

namespace entryrules {

namespace {

struct Completeness {
    bool present;
    std::size_t lettersAndDigits;
    std::size_t beyondAscii;
    // Compares in strict order: a later count matters only when the earlier ones are equal. "-"
    // beats an empty value through present alone, though both count no letters.
    bool operator>(const Completeness& other) const {
        if (present != other.present) return present;
        if (lettersAndDigits != other.lettersAndDigits) return lettersAndDigits > other.lettersAndDigits;
        return beyondAscii > other.beyondAscii;
    }
};

// Letters and digits of any script count; blanks and punctuation do not
// make a value more complete. Between values of as many letters, the one
// with more letters beyond ASCII wins: "Müller" says what "Muller" lost.
Completeness CompletenessOf(const std::u16string& value) {
    std::size_t counted = 0, beyond = 0;
    for (char16_t c : value) {
        const bool ascii = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        // U+00D7 and U+00F7 are the multiplication and division signs amid the Latin-1 letters;
        // U+2000 to U+206F is general punctuation.
        const bool other = c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x206F);
        counted += ascii || other;
        beyond += other;
    }
    return {!value.empty(), counted, beyond};
}

bool Contains(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

MergePlan PlanMerge(const std::vector<BookEntry>& book, const std::vector<BookGroup>& groups,
                    const std::vector<int32_t>& ids, std::optional<int32_t> keep, const DialingLocation& location) {
    MergePlan plan;
    std::vector<const BookEntry*> records;
    std::vector<int32_t> seen;
    for (int32_t id : ids) {
        // Checked before the lookup, so ids 5, 5 leave one record and end as kTooFewRecords.
        if (Contains(seen, id)) continue;
        const auto found = std::find_if(book.begin(), book.end(), [id](const BookEntry& e) { return e.id == id; });
        if (found == book.end()) {
            plan.status = MergeStatus::kUnknownId;
            plan.unknownId = id;
            return plan;
        }
        seen.push_back(id);
        // Points into the caller's book, which must stay unchanged while the plan is made.
        records.push_back(&*found);
    }
    if (records.size() < 2) return plan;  // kTooFewRecords

    const BookEntry* kept = nullptr;
    if (keep) {
        for (const BookEntry* r : records)
            if (r->id == *keep) kept = r;
        // An id that is in the book but not in ids ends here too.
        if (!kept) {
            plan.status = MergeStatus::kKeepNotMerged;
            return plan;
        }
    } else {
        // The pair compares filled fields first: three short values beat two long ones. On equal
        // scores the lower id wins, whatever the order of ids.
        auto score = [](const BookEntry& e) {
            std::size_t filled = 0, counted = 0;
            for (const std::u16string& v : e.values) {
                const Completeness c = CompletenessOf(v);
                filled += c.present;
                counted += c.lettersAndDigits;
            }
            return std::make_pair(filled, counted);
        };
        for (const BookEntry* r : records)
            if (!kept || score(*r) > score(*kept) || (score(*r) == score(*kept) && r->id < kept->id)) kept = r;
    }

    plan.status = MergeStatus::kReady;
    plan.keptId = kept->id;
    // Starting from the kept values means that a field on which all records agree needs no further
    // work.
    plan.merged = kept->values;
    for (const BookEntry* r : records)
        if (r != kept) plan.removedIds.push_back(r->id);

    for (int f = 0; f < kFieldCount; ++f) {
        DifferingField differing{static_cast<Field>(f), {}, 0, 0};
        for (const BookEntry* r : records) {
            // An empty value becomes a candidate like any other, so the user can also choose to
            // leave the field blank.
            const std::u16string& value = r->values[f];
            const bool known = std::any_of(differing.candidates.begin(), differing.candidates.end(),
                                           [&](const FieldCandidate& c) { return c.value == value; });
            if (!known) differing.candidates.push_back({r->id, value});
        }
        if (differing.candidates.size() < 2) continue;
        std::size_t keptIndex = 0;
        for (std::size_t i = 0; i < differing.candidates.size(); ++i)
            if (differing.candidates[i].value == kept->values[f]) keptIndex = i;
        // Starting at the kept value and replacing it only by a strictly more complete one is what
        // gives the kept record the ties.
        std::size_t best = keptIndex;
        bool oneNumber = true;
        // For country 49 with trunk prefix "0", "030 55571200" and "+49 30 55571200" share the key
        // "+493055571200". They count as one number, and the second is proposed for its 12 digits
        // against 11.
        if (f == kFax) {
            const std::u16string keptKey = FaxKey(kept->values[kFax], location);
            for (const FieldCandidate& c : differing.candidates)
                if (!c.value.empty() && FaxKey(c.value, location) != keptKey) oneNumber = false;
        }
        if (oneNumber)
            for (std::size_t i = 0; i < differing.candidates.size(); ++i)
                if (CompletenessOf(differing.candidates[i].value) > CompletenessOf(differing.candidates[best].value))
                    best = i;
        differing.proposed = differing.chosen = best;
        // Must come before the push_back, which moves the candidates away.
        plan.merged[f] = differing.candidates[best].value;
        plan.differing.push_back(std::move(differing));
    }

    // With 1 kept and 2 and 3 removed, a group of 2 and 3 drops two memberships but gains the kept
    // id once, as the flag is read after the inner loop. A group of 1 and 2 drops one and gains
    // nothing.
    for (const BookGroup& group : groups) {
        bool holdsRemoved = false;
        for (int32_t removed : plan.removedIds)
            if (Contains(group.members, removed)) {
                holdsRemoved = true;
                plan.membershipsDropped.push_back({group.id, removed});
            }
        if (holdsRemoved && !Contains(group.members, plan.keptId)) plan.groupsGainingKept.push_back(group.id);
    }
    return plan;
}

// Updates chosen and merged together so that they keep agreeing; proposed stays as it was. On
// false the plan is unchanged.
bool ChooseValue(MergePlan& plan, Field field, std::size_t candidate) {
    for (DifferingField& d : plan.differing)
        if (d.field == field) {
            if (candidate >= d.candidates.size()) return false;
            d.chosen = candidate;
            plan.merged[field] = d.candidates[candidate].value;
            return true;
        }
    return false;
}

}  // namespace entryrules
