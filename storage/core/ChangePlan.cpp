/*
 * Turns a kept change into the ordered engine operations that undo or redo it, and can replay such
 * operations on records in memory. PlanUndo and PlanRedo share one planner and differ only in
 * which image of each record is the start and which the goal. The planner checks the whole change
 * against the current records and returns at the first conflict, before any operation is listed.
 * ApplyOperations works on a copy keyed by id and replaces the caller's records only after the
 * last operation has succeeded.
 */
#include "storage/core/ChangePlan.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <memory>
#include <utility>

namespace storagecore {
namespace {

using Ids = std::bitset<0x10000>;

// Holds pointers into the caller's vector, so that vector must outlive this object and must not
// grow or be reordered meanwhile. Sorting by id allows a binary search and makes the first
// conflict found independent of the order the records came in.
class CurrentBook {
public:
    explicit CurrentBook(const std::vector<RecordImage>& records) {
        m_sorted.reserve(records.size());
        for (const RecordImage& r : records) m_sorted.push_back(&r);
        std::sort(m_sorted.begin(), m_sorted.end(),
                  [](const RecordImage* a, const RecordImage* b) { return a->id < b->id; });
    }
    const RecordImage* Find(uint16_t id) const {
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), id,
                                   [](const RecordImage* r, uint16_t value) { return r->id < value; });
        // The search lands on the first id that is not smaller, so the id must still be compared:
        // with ids 3, 7 and 9, looking for 5 lands on 7 and gives null.
        return it != m_sorted.end() && (*it)->id == id ? *it : nullptr;
    }
    const std::vector<const RecordImage*>& Records() const { return m_sorted; }

private:
    std::vector<const RecordImage*> m_sorted;
};

// The id, name and kind come from the image passed in, so the caller decides whether the conflict
// shows the record as it is now or as the change holds it.
Conflict ConflictWith(ConflictReason reason, const RecordImage& r, uint16_t member = 0) {
    return Conflict{reason, r.id, r.name, r.isGroup, member};
}

RecordImage WithoutMembers(const RecordImage& r) {
    RecordImage texts = r;
    texts.members.clear();
    return texts;
}

// The fewest removals and appends that turn a group's members from `from`
// into `to`, since the engine can only append a member or take one out: the
// longest start of `to` that `from` holds in the same order stays, every
// other member of `from` goes, the rest of `to` is appended.
void DiffMembers(const std::vector<uint16_t>& from, const std::vector<uint16_t>& to, std::vector<uint16_t>* remove,
                 std::vector<uint16_t>* append) {
    // Pairs of id and index, sorted, so each lookup is a binary search instead of a walk through
    // the group.
    std::vector<std::pair<uint16_t, size_t>> position;
    position.reserve(from.size());
    for (size_t i = 0; i < from.size(); ++i) position.emplace_back(from[i], i);
    std::sort(position.begin(), position.end());
    auto find = [&position](uint16_t id) -> long {
        // Index 0 sorts at or before every pair with this id, so the lowest index of the id is
        // found; an absent id gives -1.
        auto it = std::lower_bound(position.begin(), position.end(), std::make_pair(id, size_t{0}));
        return it != position.end() && it->first == id ? static_cast<long>(it->second) : -1;
    };
    std::vector<bool> kept(from.size(), false);
    size_t k = 0;
    for (long last = -1; k < to.size(); ++k) {
        const long p = find(to[k]);
        // Stops at the first member that is absent or out of order; -1 is never above last, so one
        // test covers both. From 5, 2, 9 to 5, 9, 2: 5 is at 0 and 9 at 2, but 2 is at 1, so 5 and
        // 9 stay, 2 is removed and then appended.
        if (p <= last) break;
        kept[p] = true;
        last = p;
    }
    for (size_t i = 0; i < from.size(); ++i)
        if (!kept[i]) remove->push_back(from[i]);
    append->assign(to.begin() + static_cast<long>(k), to.end());
}

ChangePlan Plan(const BookChange& change, bool undo, const std::vector<RecordImage>& records) {
    ChangePlan plan;
    if (!change.header.undoable) {
        // This refusal concerns the change as a whole, so the conflict names no record and its id
        // stays 0.
        plan.conflict.reason = ConflictReason::NotUndoable;
        return plan;
    }
    if (!IsWellFormed(change)) {
        plan.conflict.reason = ConflictReason::Malformed;
        return plan;
    }
    // The written return type makes this a reference; a deduced one would copy the image on every
    // call.
    auto from = [undo](const RecordChange& rc) -> const std::optional<RecordImage>& {
        return undo ? rc.after : rc.before;
    };
    auto to = [undo](const RecordChange& rc) -> const std::optional<RecordImage>& {
        return undo ? rc.before : rc.after;
    };
    const CurrentBook book(records);
    // One bit for each possible 16-bit id, so no id is out of range. Each set takes 8 KB, which is
    // why they live on the heap; they start all clear.
    auto inChange = std::make_unique<Ids>();
    auto entryAfter = std::make_unique<Ids>();  // the entries of the change's side to reach
    auto removedEntries = std::make_unique<Ids>();
    bool removesEntries = false;
    long count = static_cast<long>(records.size());

    // The book must be exactly as the change's starting side says.
    for (const RecordChange& rc : change.records) {
        const uint16_t id = rc.Id();
        inChange->set(id);
        const RecordImage* now = book.Find(id);
        if (from(rc)) {
            if (!now) {
                // There is no current record to describe, so the name comes from the change's own
                // image.
                plan.conflict = ConflictWith(ConflictReason::Deleted, *from(rc));
                return plan;
            }
            if (*now != *from(rc)) {
                plan.conflict = ConflictWith(ConflictReason::Changed, *now);
                return plan;
            }
        } else if (now) {
            plan.conflict = ConflictWith(ConflictReason::IdTaken, *now);
            return plan;
        }
        if (to(rc) && !to(rc)->isGroup) entryAfter->set(id);
        if (from(rc) && !to(rc)) {
            --count;
            if (!from(rc)->isGroup) {
                removedEntries->set(id);
                removesEntries = true;
            }
        }
        if (!from(rc) && to(rc)) ++count;
    }
    // Entries outside the change stay as they are, so they are valid members too. This has to wait
    // until the loop above has marked every id of the change.
    for (const RecordImage* r : book.Records())
        if (!inChange->test(r->id) && !r->isGroup) entryAfter->set(r->id);

    // Every member of a group to reach must be an entry there.
    for (const RecordChange& rc : change.records) {
        if (!to(rc) || !to(rc)->isGroup) continue;
        for (uint16_t m : to(rc)->members) {
            if (!entryAfter->test(m)) {
                plan.conflict = ConflictWith(ConflictReason::MemberGone, *to(rc), m);
                return plan;
            }
        }
    }
    // Removing an entry takes it out of every group: a group the change does
    // not cover can only hold it through a later change of someone else.
    if (removesEntries) {
        for (const RecordImage* r : book.Records()) {
            // Groups in the change are skipped because their members to reach were checked above
            // against entryAfter, which lacks the removed entries.
            if (!r->isGroup || inChange->test(r->id)) continue;
            for (uint16_t m : r->members) {
                if (removedEntries->test(m)) {
                    plan.conflict = ConflictWith(ConflictReason::HeldByGroup, *r, m);
                    return plan;
                }
            }
        }
    }
    // Only the net count matters: in a book of 1000 records, a change that removes two and adds
    // two still passes.
    if (count > static_cast<long>(kBookRecordLimit)) {
        plan.conflict.reason = ConflictReason::BookFull;
        return plan;
    }

    // Memberships leave before records go, records come before the
    // memberships that name them.
    std::vector<BookOperation>& ops = plan.operations;
    ops.reserve(change.records.size());
    // Held back while the removals are listed, because an appended member may be an entry that is
    // only added further down.
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> appends;
    for (const RecordChange& rc : change.records) {
        const auto& a = from(rc);
        const auto& b = to(rc);
        if (a && b && a->isGroup) {
            std::vector<uint16_t> remove, append;
            DiffMembers(a->members, b->members, &remove, &append);
            // Must precede the Remove operations: removing an entry takes it out of its groups,
            // and a RemoveMember for it afterwards would be refused.
            for (uint16_t m : remove) ops.push_back(BookOperation{OperationKind::RemoveMember, a->id, m, {}});
            if (!append.empty()) appends.emplace_back(a->id, std::move(append));
        } else if (!a && b && b->isGroup && !b->members.empty()) {
            // Add creates the group empty, so its whole member list is appended.
            appends.emplace_back(b->id, b->members);
        }
    }
    // Removing before adding keeps the count within the limit at each step: in a full book, an Add
    // placed ahead of its matching Remove would be refused.
    for (const RecordChange& rc : change.records)
        if (from(rc) && !to(rc)) ops.push_back(BookOperation{OperationKind::Remove, rc.Id(), 0, {}});
    for (const RecordChange& rc : change.records)
        if (!from(rc) && to(rc)) ops.push_back(BookOperation{OperationKind::Add, rc.Id(), 0, WithoutMembers(*to(rc))});
    // A group whose members alone changed gets no Modify, only membership operations.
    for (const RecordChange& rc : change.records)
        if (from(rc) && to(rc) && !from(rc)->SameTexts(*to(rc)))
            ops.push_back(BookOperation{OperationKind::Modify, rc.Id(), 0, WithoutMembers(*to(rc))});
    for (const auto& [group, members] : appends)
        for (uint16_t m : members) ops.push_back(BookOperation{OperationKind::AddMember, group, m, {}});
    return plan;
}

}  // namespace

ChangePlan PlanUndo(const BookChange& change, const std::vector<RecordImage>& current) {
    return Plan(change, true, current);
}

ChangePlan PlanRedo(const BookChange& change, const std::vector<RecordImage>& current) {
    return Plan(change, false, current);
}

bool ApplyOperations(const std::vector<BookOperation>& operations, std::vector<RecordImage>* records, size_t* refused) {
    std::map<uint16_t, RecordImage> book;
    // If two records share an id, the later one replaces the earlier.
    for (const RecordImage& r : *records) book[r.id] = r;
    // Sets refused to the index of the failing operation; it is left untouched on success.
    auto fail = [refused](size_t at) {
        if (refused) *refused = at;
        return false;
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        const BookOperation& op = operations[i];
        auto it = book.find(op.id);
        switch (op.kind) {
        case OperationKind::Add:
            // The image must carry the same id as the operation, since the map key and the stored
            // record have to agree.
            if (!IsRecordId(op.id) || op.record.id != op.id || it != book.end() || book.size() >= kBookRecordLimit)
                return fail(i);
            book[op.id] = WithoutMembers(op.record);
            break;
        case OperationKind::Modify: {
            if (it == book.end() || it->second.isGroup != op.record.isGroup) return fail(i);
            // The operation's image brings no members, so the current ones are saved before the
            // record is overwritten and put back after.
            std::vector<uint16_t> members = std::move(it->second.members);
            it->second = op.record;
            it->second.id = op.id;
            it->second.members = std::move(members);
            break;
        }
        case OperationKind::Remove:
            if (it == book.end()) return fail(i);
            // AddMember refuses groups as members, so only the removal of an entry needs the sweep
            // through the groups.
            if (!it->second.isGroup) {
                for (auto& [id, r] : book) {
                    auto& m = r.members;
                    m.erase(std::remove(m.begin(), m.end(), op.id), m.end());
                }
            }
            book.erase(op.id);
            break;
        case OperationKind::AddMember: {
            auto member = book.find(op.member);
            if (it == book.end() || !it->second.isGroup || member == book.end() || member->second.isGroup)
                return fail(i);
            auto& m = it->second.members;
            // A repeated member counts as done, not as refused. Testing this before the limit lets
            // even a full group accept the repeat.
            if (std::find(m.begin(), m.end(), op.member) != m.end()) break;
            if (m.size() >= kGroupMemberLimit) return fail(i);
            m.push_back(op.member);
            break;
        }
        case OperationKind::RemoveMember: {
            if (it == book.end() || !it->second.isGroup) return fail(i);
            auto& m = it->second.members;
            auto at = std::find(m.begin(), m.end(), op.member);
            // Unlike a repeated AddMember, taking out a member that is not there is refused.
            if (at == m.end()) return fail(i);
            m.erase(at);
            break;
        }
        }
    }
    records->clear();
    records->reserve(book.size());
    // The map iterates in ascending id order, which leaves the records sorted.
    for (auto& [id, r] : book) records->push_back(std::move(r));
    return true;
}

}  // namespace storagecore
