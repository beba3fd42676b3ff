// The book service's history of changes: each change made through the
// service is one engine batch that carries its history entry, and an undo
// or a redo is such a batch too. Only books of the current format keep a
// history (the narrow set's books are converted before they are edited).
#include <algorithm>
#include <bitset>
#include <memory>
#include <ctime>
#include <new>

#include "storage/core/BookService.h"
#include "storage/core/ChangeCodec.h"
#include "storage/core/EngineRecords.h"

namespace storagecore {

namespace {

// A change may meet another editor's commit at its own; it is made again on
// the newer book this many times before it gives up with 1006.
constexpr int kCommitAttempts = 8;

int64_t SystemClock() {
    return static_cast<int64_t>(std::time(nullptr));
}

// A text as the engine keeps it: up to a NUL, cut to the field's limit
// without splitting a surrogate pair.
std::u16string Kept(const PbWChar* text, size_t units) {
    size_t n = 0;
    while (n < units - 1 && text[n] != 0) ++n;
    if (n == units - 1 && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

void PutText(const std::u16string& text, PbWChar* out, size_t units) {
    size_t n = std::min(text.size(), units - 1);
    if (n == units - 1 && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    for (size_t i = 0; i < n; ++i) out[i] = text[i];
    out[n] = 0;
}

RecordImage ImageOf(const WPBE& e, unsigned fieldCount) {
    RecordImage image;
    image.id = e.id;
    image.isGroup = e.kind == PB_KIND_GROUP;
    image.name = Kept(e.name, PB_NAME_UNITS);
    image.fax = Kept(e.fax, PB_FAX_UNITS);
    for (unsigned f = 0; f < 5 && f < fieldCount && e.fields; ++f)
        if (e.fields[f]) image.*kImageTexts[2 + f] = Kept(e.fields[f], PB_FIELD_UNITS);
    if (image.isGroup && e.members)
        image.members.assign(e.members, e.members + std::min<unsigned>(e.memberCount, kGroupMemberLimit));
    return image;
}

void PutImage(const RecordImage& image, WPBE* e) {
    e->id = image.id;
    e->kind = image.isGroup ? PB_KIND_GROUP : PB_KIND_ENTRY;
    PutText(image.name, e->name, PB_NAME_UNITS);
    PutText(image.fax, e->fax, PB_FAX_UNITS);
    for (unsigned f = 0; f < 5; ++f)
        if (e->fields && e->fields[f]) PutText(image.*kImageTexts[2 + f], e->fields[f], PB_FIELD_UNITS);
}

using Ids = std::bitset<0x10000>;

// The records a change's calls can alter, as the batch found them: those a
// call names (a group and its member alike) and, when one removes a record,
// every group (an entry leaves them all). The others are the same before
// and after it, so the change is made from these alone, not from the whole
// book. *ids: the ids of the records taken.
std::vector<RecordImage> Touched(const std::vector<RecordImage>& before, const std::vector<BookOperation>& ops,
                                 Ids* ids) {
    Ids named;
    bool removes = false;
    for (const BookOperation& op : ops) {
        named.set(op.id);
        named.set(op.member);
        removes = removes || op.kind == OperationKind::Remove;
    }
    std::vector<RecordImage> touched;
    for (const RecordImage& r : before)
        if (named.test(r.id) || (removes && r.isGroup)) {
            touched.push_back(r);
            ids->set(r.id);
        }
    return touched;
}

}  // namespace

void BookService::SetAuthor(ChangeProgram program, std::u16string user, int64_t (*clock)()) {
    m_program = program;
    m_user = std::move(user);
    m_clock = clock;
}

bool BookService::KeepsHistory() const {
    return m_unicode && m_engine.history && m_engine.batch && IsOpen() && !m_readOnly;
}

int BookService::ReadImages(std::vector<RecordImage>* images) {
    images->clear();
    if (!IsOpen() || !m_unicode) return PB_STATUS_BAD_HANDLE;
    WPBEPtr buffer(NewWPBE(m_wideHeader.userFieldCount));
    SearchPatternList all;
    PbSearchPatternList patterns = all.Get();
    int cursor = -1;
    int done = 0;
    images->reserve(kBookRecordLimit);
    do {
        ClearWPBE(buffer.get());
        if (m_engine.wide->FindFirstOrNext2(&m_wideHeader, buffer.get(), patterns, &cursor, &done))
            images->push_back(ImageOf(*buffer, m_wideHeader.userFieldCount));
    } while (!done);
    return m_wideHeader.engineWord4;
}

int BookService::StartChangeBatch(OpenChange& change) {
    int status = 0;
    PbBatch batch = nullptr;
    m_engine.batch->WPbBeginBatch(&m_wideHeader, &batch, &status);
    if (status != 0) return status;
    m_batch = batch;
    // The records as the batch found them: the batch commits only on the
    // book as it was begun, so these are the records before the change.
    // Read later they are the same, or the commit is refused and the change
    // begun again.
    change.before.clear();
    if (change.wholeBook) status = ReadImages(&change.before);
    if (status != 0) {
        m_engine.batch->PbEndBatch(m_batch);
        m_batch = nullptr;
    }
    return status;
}

int BookService::BeginChange(ChangeKind kind) {
    return BeginChange(kind, false);
}

int BookService::BeginChange(ChangeKind kind, bool wholeBook) {
    if (m_change || m_batch) return PB_STATUS_INVALID_ARGUMENT;
    if (!KeepsHistory()) return kNoEngine;
    auto change = std::make_unique<OpenChange>();
    change->kind = kind;
    change->wholeBook = wholeBook;
    int status = StartChangeBatch(*change);
    if (status == 0) m_change = std::move(change);
    return status;
}

// The records the change's calls name, as the batch found them, when the
// change has not read the whole book: each by its id, or the whole book
// when a call removes a record (it leaves every group) or they are many.
int BookService::ReadTouched(OpenChange& change) {
    constexpr size_t kMostReadAlone = 16;
    if (change.wholeBook) return 0;
    std::vector<uint16_t> ids;
    bool removes = false;
    for (const BookOperation& op : change.operations) {
        removes = removes || op.kind == OperationKind::Remove;
        for (uint16_t id : {op.id, op.member})
            if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (removes || ids.size() > kMostReadAlone) {
        change.wholeBook = true;
        return ReadImages(&change.before);
    }
    WPBEPtr buffer(NewWPBE(m_wideHeader.userFieldCount));
    for (uint16_t id : ids) {
        if (std::any_of(change.before.begin(), change.before.end(), [id](const RecordImage& r) { return r.id == id; }))
            continue;
        ClearWPBE(buffer.get());
        const int status = GetEntry(buffer.get(), u"", u"", id);
        if (status == PB_STATUS_NOT_FOUND) continue;  // added by the change
        if (status != 0) return status;
        change.before.push_back(ImageOf(*buffer, m_wideHeader.userFieldCount));
    }
    return 0;
}

void BookService::EndChange() {
    EndBatch();
}

int BookService::AsOneChange(ChangeKind kind, const std::function<int()>& fn) {
    int status = BeginChange(kind);
    if (status != 0) return status;
    status = fn();
    if (status == 0) status = CommitChange();
    EndChange();
    return status;
}

// One call of a change into its batch. entry: the caller's buffer for an
// add or a modify (its id is set on an add), else null. keep: the change
// remembers the call, so that later calls of it read what it made
// (FillFromChange) and a commit that meets another editor's can make it
// again; an undo's calls, planned and committed at once, need neither.
int BookService::RunInChange(const BookOperation& given, WPBE* entry, int* newId, bool keep) {
    WPBEPtr made;
    if (!entry && (given.kind == OperationKind::Add || given.kind == OperationKind::Modify)) {
        made.reset(NewWPBE(m_wideHeader.userFieldCount));
        PutImage(given.record, made.get());
        entry = made.get();
    }
    const EngineHistoryFunctions& h = *m_engine.history;
    int status = 0;
    switch (given.kind) {
    case OperationKind::Add:
        if (given.id != 0 && !newId)
            h.WPbBatchAddEntryWithId(&m_wideHeader, m_batch, entry, &status);
        else
            m_engine.batch->WPbBatchAddEntry(&m_wideHeader, m_batch, entry, &status);
        break;
    case OperationKind::Modify: h.WPbBatchModifyEntry(&m_wideHeader, m_batch, given.id, entry, &status); break;
    case OperationKind::Remove: h.PbBatchRemoveEntry(m_batch, given.id, &status); break;
    case OperationKind::AddMember: m_engine.batch->PbBatchAddToGroup(m_batch, given.id, given.member, &status); break;
    case OperationKind::RemoveMember: h.PbBatchRemoveFromGroup(m_batch, given.id, given.member, &status); break;
    }
    if (status != 0) return status;
    if (!keep) {
        if (newId) *newId = given.kind == OperationKind::Add ? entry->id : given.id;
        return 0;
    }
    BookOperation op = given;
    if (op.kind == OperationKind::Add || op.kind == OperationKind::Modify) {
        const uint16_t id = op.kind == OperationKind::Add ? entry->id : op.id;
        op.record = ImageOf(*entry, m_wideHeader.userFieldCount);
        op.record.id = id;
        op.record.members.clear();
        op.id = id;
        if (op.kind == OperationKind::Add) entry->memberCount = 0;
    }
    if (newId) *newId = op.id;
    m_change->operations.push_back(std::move(op));
    return 0;
}

bool BookService::FillFromChange(uint16_t id, WPBE* entry) const {
    if (!m_change) return false;
    const RecordImage* image = nullptr;
    const auto& ops = m_change->operations;
    for (auto op = ops.rbegin(); op != ops.rend() && !image; ++op) {
        if (op->id != id) continue;
        if (op->kind == OperationKind::Remove) return false;
        if (op->kind == OperationKind::Add || op->kind == OperationKind::Modify) image = &op->record;
    }
    if (!image)
        for (const RecordImage& r : m_change->before)
            if (r.id == id) {
                image = &r;
                break;
            }
    if (!image) return false;
    PutImage(*image, entry);
    return true;
}

int BookService::CommitChange() {
    if (!m_change || !m_batch) return PB_STATUS_INVALID_ARGUMENT;
    OpenChange& change = *m_change;
    const int64_t now = (m_clock ? m_clock : SystemClock)();
    for (int attempt = 0;; ++attempt) {
        int status = ReadTouched(change);
        if (status != 0) return status;
        auto touchedIds = std::make_unique<Ids>();
        const std::vector<RecordImage> touched = Touched(change.before, change.operations, touchedIds.get());
        std::vector<RecordImage> after = touched;
        ApplyOperations(change.operations, &after);
        BookChange made = MakeChange(change.kind, m_program, m_user, now, touched, after);
        std::vector<uint8_t> bytes;
        bool whole = false;
        if (!made.records.empty()) {
            bytes = ChangeHistory::StoredForm(made, ChangeHistory::kMostBytes, &whole);
            m_engine.history->PbBatchSetHistory(m_batch, bytes.data(), static_cast<uint32_t>(bytes.size()), &status);
            if (status != 0) return status;
        }
        // Room for what the commit leaves, taken before it: once it is made
        // nothing may fail.
        change.before.reserve(change.before.size() + after.size());
        m_engine.batch->WPbCommitBatch(&m_wideHeader, m_batch, &status);
        if (status != PB_STATUS_CHANGED || attempt + 1 >= kCommitAttempts) {
            if (status == 0) {
                // The book as the change left it, for the batch's next calls.
                auto& book = change.before;
                book.erase(std::remove_if(book.begin(), book.end(),
                                          [&](const RecordImage& r) { return touchedIds->test(r.id); }),
                           book.end());
                for (RecordImage& r : after) book.push_back(std::move(r));
                change.operations.clear();
                // Committed: a failing allocation only leaves nothing kept.
                m_lastMade.reset();
                if (whole) m_lastMade.reset(new (std::nothrow) MadeChange{std::move(bytes), std::move(made)});
            }
            return status;
        }
        // Another editor committed meanwhile: the same calls again on the
        // newer book, records added under its next free ids.
        std::vector<BookOperation> calls = std::move(change.operations);
        change.operations.clear();
        m_engine.batch->PbEndBatch(m_batch);
        m_batch = nullptr;
        status = StartChangeBatch(change);
        if (status != 0) return status;
        std::vector<std::pair<uint16_t, uint16_t>> renamed;
        auto now_id = [&](uint16_t id) {
            for (const auto& r : renamed)
                if (r.first == id) return r.second;
            return id;
        };
        for (BookOperation op : calls) {
            uint16_t old = op.id;
            op.id = now_id(op.id);
            op.member = now_id(op.member);
            op.record.id = op.kind == OperationKind::Add ? 0 : op.id;
            int newId = 0;
            status = RunInChange(op, nullptr, op.kind == OperationKind::Add ? &newId : nullptr);
            if (status != 0) return PB_STATUS_CHANGED;
            if (op.kind == OperationKind::Add && newId != old) renamed.emplace_back(old, uint16_t(newId));
        }
    }
}

bool BookService::TakeLastMade(const ChangeHistory& history, uint32_t serial, BookChange* change) {
    const std::vector<uint8_t>* stored = history.StoredBytes(serial);
    if (!m_lastMade || !stored || !SameButSerial(*stored, m_lastMade->bytes)) return false;
    *change = std::move(m_lastMade->change);
    change->header.serial = serial;
    m_lastMade.reset();
    return true;
}

int BookService::ReadHistory(ChangeHistory* history) {
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    history->Load({});
    if (!m_unicode || !m_engine.history) return 0;
    PbHistory info = {};
    int status = 0;
    m_engine.history->WPbGetHistory(&m_wideHeader, &info, -1, nullptr, nullptr, nullptr, &status);
    if (status != 0) return status;
    std::vector<std::vector<uint8_t>> stored;
    stored.reserve(info.count);
    for (uint32_t i = 0; i < info.count; ++i) {
        uint32_t serial = 0, size = 0;
        m_engine.history->WPbGetHistory(&m_wideHeader, nullptr, int(i), &serial, nullptr, &size, &status);
        if (status != 0) return status;
        std::vector<uint8_t> bytes(size);
        m_engine.history->WPbGetHistory(&m_wideHeader, nullptr, int(i), &serial, bytes.data(), &size, &status);
        if (status != 0) return status;
        // The serial the book gave it at its commit.
        StampSerial(&bytes, serial);
        stored.push_back(std::move(bytes));
    }
    history->Load(std::move(stored));
    return info.available ? 0 : kHistoryUnavailable;
}

int BookService::CommitReverting(const BookChange& reverted, const std::vector<uint8_t>* stored,
                                 const ChangePlan& plan) {
    const int64_t now = (m_clock ? m_clock : SystemClock)();
    for (const BookOperation& op : plan.operations) {
        int status = RunInChange(op, nullptr, nullptr, false);
        if (status != 0) return status;
    }
    std::vector<uint8_t> bytes = ChangeHistory::StoredReverse(reverted, m_program, m_user, now, stored);
    int status = 0;
    m_engine.history->PbBatchSetHistory(m_batch, bytes.data(), static_cast<uint32_t>(bytes.size()), &status);
    if (status != 0) return status;
    m_engine.batch->WPbCommitBatch(&m_wideHeader, m_batch, &status);
    return status;
}

int BookService::Undo(uint32_t serial, bool dryRun, UndoOutcome* outcome) {
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    if (m_change || m_batch) return PB_STATUS_INVALID_ARGUMENT;
    if (!m_unicode || !m_engine.history) return kNoEngine;
    if (!dryRun && !KeepsHistory()) return PB_STATUS_READ_ONLY;
    for (int attempt = 0;; ++attempt) {
        ChangeHistory history;
        int status = ReadHistory(&history);
        if (status != 0) return status;
        if (serial == 0) serial = history.NextUndo();
        if (serial == 0) return kNothingToUndo;
        BookChange found;
        const ChangeHistory::Lookup lookup =
            TakeLastMade(history, serial, &found) ? ChangeHistory::Lookup::Found : history.Get(serial, &found);
        switch (lookup) {
        case ChangeHistory::Lookup::Missing: return kNotInHistory;
        case ChangeHistory::Lookup::Unavailable: return kHistoryUnavailable;
        case ChangeHistory::Lookup::Found: break;
        }
        // A large change (an import of 1000 contacts) is not copied: the
        // caller's outcome holds it, and the plan and the commit read it there.
        outcome->change = std::move(found);
        const BookChange& change = outcome->change;
        if (dryRun) {
            std::vector<RecordImage> current;
            status = ReadImages(&current);
            if (status != 0) return status;
            outcome->plan = PlanUndo(change, current);
            return outcome->plan.Applies() ? 0 : kUndoConflict;
        }
        // Planned on the records as the batch found them: the batch commits
        // only on that book, so the plan cannot miss a later change.
        auto open = std::make_unique<OpenChange>();
        open->kind = change.header.kind;
        open->wholeBook = true;
        status = StartChangeBatch(*open);
        if (status != 0) return status;
        m_change = std::move(open);
        outcome->plan = PlanUndo(change, m_change->before);
        if (!outcome->plan.Applies()) {
            EndChange();
            return kUndoConflict;
        }
        status = CommitReverting(change, history.StoredBytes(serial), outcome->plan);
        EndChange();
        if (status != PB_STATUS_CHANGED || attempt + 1 >= kCommitAttempts) return status;
    }
}

int BookService::Redo(bool dryRun, UndoOutcome* outcome) {
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    if (!m_unicode || !m_engine.history) return kNoEngine;
    ChangeHistory history;
    int status = ReadHistory(&history);
    if (status != 0) return status;
    // A redo takes back the newest undo: an undo of that undo.
    const uint32_t serial = history.NextRedo();
    if (serial == 0) return kNothingToUndo;
    return Undo(serial, dryRun, outcome);
}

}  // namespace storagecore
