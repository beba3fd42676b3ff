/*
 * Reads the book for the duplicate rules, looks for another entry that is the same contact, and
 * writes a finished merge as one batch. Each function passes on the status of the first book call
 * that failed. The merge depends on the order of its steps inside the batch, and a scope object
 * closes that batch on every return.
 */
#include "storage/core/DuplicateMerge.h"

namespace storagecore {

int ReadBookContents(BookService& book, BookContents* contents) {
    BookContents read;
    const int status = book.FindAll(true, [&](const BookRecord& record) {
        if (record.isGroup) {
            entryrules::BookGroup group;
            group.id = record.id;
            group.members.assign(record.members.begin(), record.members.end());
            read.groups.push_back(std::move(group));
        } else {
            read.entries.push_back({record.id, record.values});
        }
        return true;
    });
    // Filled from a local copy, so a reading that fails halfway leaves the caller's contents as
    // they were.
    if (status == 0) *contents = std::move(read);
    return status;
}

std::optional<entryrules::BookEntry> FindOtherSameContact(BookService& book, const entryrules::Values& values,
                                                          std::optional<int32_t> except,
                                                          const entryrules::DialingLocation& location, int* status) {
    *status = 0;
    BookRecord stored;
    const int lookup = book.GetByNameAndFax(values[entryrules::kName], values[entryrules::kFax], &stored);
    if (lookup != 0 && lookup != PB_STATUS_NOT_FOUND) {
        *status = lookup;
        return std::nullopt;
    }
    // An exact match with another entry ends the search with nothing found. If the match is a
    // group or the excepted entry itself, the full comparison still runs.
    if (lookup == 0 && !stored.isGroup && !(except && stored.id == *except)) return std::nullopt;
    std::optional<entryrules::BookEntry> found;
    *status = book.FindAll(false, [&](const BookRecord& record) {
        if (record.isGroup || (except && record.id == *except)) return true;
        if (!entryrules::IsSameContact(values, record.values, location)) return true;
        found = entryrules::BookEntry{record.id, record.values};
        // Returning false stops the reading at the first match.
        return false;
    });
    return *status == 0 ? found : std::nullopt;
}

namespace {

// Ends the batch on every path: what was not committed is dropped.
class BatchScope {
public:
    explicit BatchScope(BookService& book) : m_book(book) {}
    ~BatchScope() { m_book.EndBatch(); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    BookService& m_book;
};

}  // namespace

int ApplyMerge(BookService& book, const entryrules::MergePlan& plan) {
    if (plan.status != entryrules::MergeStatus::kReady || plan.removedIds.empty()) return PB_STATUS_INVALID_ARGUMENT;
    // Refused before the scope below exists, so its EndBatch cannot close a batch that someone
    // else opened.
    if (book.InBatch()) return PB_STATUS_INVALID_ARGUMENT;
    int status = book.BeginBatch();
    if (status != 0) return status;
    // Created only once BeginBatch has succeeded, so EndBatch is paired with a batch that was
    // really begun.
    BatchScope scope(book);
    // The others go first: the merged values may be one of theirs as they
    // are stored, which the engine's own duplicate rule would refuse while
    // that record is still there.
    for (int32_t id : plan.removedIds) {
        status = book.BatchRemove(id);
        if (status != 0) return status;
    }
    status = book.BatchModify(plan.keptId, plan.merged);
    if (status != 0) return status;
    for (int32_t group : plan.groupsGainingKept) {
        status = book.AddToGroup(group, plan.keptId);
        if (status != 0) return status;
    }
    // The commit's status is taken before the scope's destructor ends the batch.
    return book.CommitBatch();
}

}  // namespace storagecore
