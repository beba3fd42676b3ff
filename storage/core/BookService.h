// BookService: the one road to a phone book file, without Win32 and without
// a window. Every call of the engine's function tables is made here: open
// (either format), create, close, search, read, add, change and remove
// entries and groups, group membership, batches and compaction. The editor's
// database (storage/PhonebookDB) is a thin layer over it that talks to the
// user; the command-line program uses it directly. It says nothing to the
// user: every call returns the engine's status (0 done), kNoEngine without
// the engine or kPathNotNarrow (below).
//
// A service is in one of two modes, the book's format decides which: the
// Unicode mode (wide set, WPB, WPBE) for the current format, the narrow mode
// (narrow set, PB, PBE, ANSI texts) for the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/include/nvfpd02.h"
#include "storage/core/BookChange.h"
#include "storage/core/BookRecord.h"
#include "storage/core/ChangeHistory.h"
#include "storage/core/ChangePlan.h"
#include "storage/core/EngineAccess.h"
#include "storage/core/SearchPatternList.h"

namespace storagecore {

constexpr int kNoEngine = -1;
// The narrow set takes ANSI file names, and the code page cannot name this
// file exactly (a lossy name would open another file).
constexpr int kPathNotNarrow = -2;

// The history of changes cannot be read: a kept change failed its checks, or
// damage cost the book records since (nothing in it may be undone).
constexpr int kHistoryUnavailable = -3;
// The change asked for is not (or no longer) in the book's history.
constexpr int kNotInHistory = -4;
// The change no longer applies: a later change is in the way (the outcome's
// plan names the record).
constexpr int kUndoConflict = -5;
// Nothing to undo or redo.
constexpr int kNothingToUndo = -6;

// What an undo or a redo found: the change it takes back and the plan (the
// operations, or the conflict that refuses it).
struct UndoOutcome {
    BookChange change;
    ChangePlan plan;
};

// The program's book limit (entryrules::kMaxRecords) is the engine's.
static_assert(entryrules::kMaxRecords == PB_MAX_RECORDS, "one book limit");

// What the engine found when it read a damaged book: the parts of its file
// that failed their checks, the records lost, and those it can still name
// (id 0 when the id itself could not be read).
struct BookDamage {
    bool found = false;
    unsigned framesSkipped = 0;
    unsigned recordsLost = 0;
    std::vector<BookRecord> lost;
};

enum class OpenFallback {
    kNone,      // a read-write open of a file that cannot be written fails
    kReadOnly,  // ... is retried read-only (the editor shows such a book)
};

class BookService {
public:
    explicit BookService(const EngineAccess& engine = EngineAccess());
    ~BookService();
    BookService(const BookService&) = delete;
    BookService& operator=(const BookService&) = delete;

    // The engine's tables, for a caller that loads the engine late; closes
    // an open book first.
    void SetEngine(const EngineAccess& engine);
    const EngineAccess& Engine() const { return m_engine; }
    bool HasWideSet() const { return m_engine.wide != nullptr; }
    bool HasNarrowSet() const { return m_engine.narrow != nullptr; }

    // --- files ---------------------------------------------------------------
    // The wide set first; a book of the old format is then opened by the
    // narrow set, and the mode follows the book's format.
    int Open(std::u16string_view path, bool readOnly, OpenFallback fallback = OpenFallback::kNone);
    // A new empty book, current format when unicode is set; replaces the file.
    int Create(std::u16string_view path, bool unicode);
    // Ends an open batch (its adds are dropped) and closes the file; a closed
    // service counts as read-only.
    void Close();
    bool IsOpen() const;
    bool IsUnicode() const { return m_unicode; }
    bool IsReadOnly() const { return m_readOnly; }
    // The user field count of the open book's header, for buffers made for it.
    unsigned UserFieldCount() const;

    // --- searching -------------------------------------------------------------
    // The patterns of the current mode: the pieces of a search text
    // (SearchPatterns.h); none matches every record. The narrow mode's
    // patterns are cut to 31 bytes of the code page on whole characters.
    void SetPatterns(const std::vector<std::u16string>& pieces);
    SearchPatternList& Patterns() { return m_unicode ? m_widePatterns : m_narrowPatterns; }
    // Calls each for every record that matches the current patterns, in the
    // engine's order, until it returns false. Groups only when asked for.
    // Returns 0 after the last record or a stop, otherwise the status that
    // ended the walk (the book could not be read).
    int Find(bool includeGroups, const std::function<bool(const BookRecord&)>& each);
    int Find(const std::vector<std::u16string>& pieces, bool includeGroups,
             const std::function<bool(const BookRecord&)>& each);
    // Every record, whatever the current patterns (which stay): for a walk
    // over the whole book beside the editor's search.
    int FindAll(bool includeGroups, const std::function<bool(const BookRecord&)>& each);

    // --- records ---------------------------------------------------------------
    // Records as the service reads them: a group's bare name and member ids,
    // a mailbox without the old format's alignment blanks.
    int Get(int id, BookRecord* record);
    int GetByNameAndFax(std::u16string_view name, std::u16string_view fax, BookRecord* record);
    // Adds an entry or a group (by record.isGroup; members are not added);
    // *id receives the new id.
    int Add(const BookRecord& record, int* id);
    // Stores the record's values under id; the kind and members stay.
    int Modify(int id, const BookRecord& record);
    int Remove(int id);
    int AddToGroup(int groupId, int memberId);
    int RemoveFromGroup(int groupId, int memberId);

    // --- the engine's own buffers ------------------------------------------------
    // For a caller that keeps a record buffer of the open book's format (the
    // editor's current entry): the same calls on that buffer, which must be
    // made for this book (EngineRecords.h). Id -1 gets by name and fax number.
    int GetEntry(PBE* entry, std::u16string_view name, std::u16string_view fax, int id);
    int GetEntry(WPBE* entry, std::u16string_view name, std::u16string_view fax, int id);
    // Into the open batch when there is one; the buffer's id is set on success.
    int AddEntry(PBE* entry);
    int AddEntry(WPBE* entry);
    int ModifyEntry(int id, PBE* entry);
    int ModifyEntry(int id, WPBE* entry);
    // A buffer's record and values, with this service's code page for the old
    // format; the record is as the book holds it (ReadRecord).
    BookRecord RecordOf(const PBE& entry) const;
    BookRecord RecordOf(const WPBE& entry) const;
    void PutValues(const entryrules::Values& values, PBE* entry) const;
    void PutValues(const entryrules::Values& values, WPBE* entry) const;

    // --- batches -------------------------------------------------------------------
    // A batch: from BeginBatch on, adds and AddToGroup go into one change of
    // the book, each checked by the engine at once (its status is that add's
    // own: 18 a duplicate, 16 the book full, ...) and nothing written. The
    // ids the adds give serve AddToGroup within the batch. CommitBatch
    // writes all of it with one durable write, or nothing (its status says
    // why: 33 busy, 29 a write failed, 1006 another editor's change
    // meanwhile); a failed commit keeps the batch, so it can be tried again.
    // EndBatch drops what was not committed: a trial batch is one ended
    // without a commit, and tells what each add would do while changing
    // nothing. Modify, Remove and RemoveFromGroup are refused (87) while a
    // batch is open; Close ends it.
    int BeginBatch();
    // Within the open batch (87 without one), checked at once as the adds
    // are: the values stored under id (its kind, members and the user field
    // the program does not show stay), and the removal of a record, an entry
    // also from every group that holds it.
    int BatchModify(int id, const entryrules::Values& values);
    int BatchRemove(int id);
    int CommitBatch();
    void EndBatch();
    bool InBatch() const { return m_batch != nullptr; }

    // Rewrites the book's log as one snapshot of its records and gives the
    // space behind it back; no record changes (needs a read-write open).
    int Compact();

    // Whether the book read with damage, and what it lost (the engine opens
    // a damaged book with every record that is intact).
    int GetDamage(BookDamage* damage);

    // --- history ---------------------------------------------------------------------
    // Every change made through the service on a book of the current format
    // stores, in the same commit, its entry in the book's history (what, the
    // records before and after, who with which program and when), so that it
    // can be undone later by any editor or by nvpb. A single call is a change
    // of its own; BeginChange .. CommitChange make several calls one change
    // (a delete of several entries, a group's name and members), and a batch
    // (BeginBatch) is an import. Inside a change the calls go into one
    // engine batch: checked at once, written at the commit with one flush.
    // When another editor changed the book meanwhile, the commit makes the
    // calls again on the newer book (records added get its next free ids)
    // and fails with 1006 only when one of them no longer holds.
    void SetAuthor(ChangeProgram program, std::u16string user, int64_t (*clock)() = nullptr);
    bool KeepsHistory() const;
    int BeginChange(ChangeKind kind);
    int CommitChange();
    void EndChange();
    bool InChange() const { return m_change != nullptr; }

    // The book's history as kept now (oldest first); kHistoryUnavailable
    // when it cannot be read (the entries that read are still listed).
    int ReadHistory(ChangeHistory* history);
    // Undoes the change of that serial (0: the newest that can be undone),
    // as one change of its own, which can itself be undone. A dry run only
    // plans. kUndoConflict when a later change is in the way (nothing
    // written), kNotInHistory, kNothingToUndo, kHistoryUnavailable.
    int Undo(uint32_t serial, bool dryRun, UndoOutcome* outcome);
    // Redoes what the newest undo took back.
    int Redo(bool dryRun, UndoOutcome* outcome);
    // Every record of the book as a change sees it (all seven texts).
    int ReadImages(std::vector<RecordImage>* images);

private:
    struct Narrow;
    struct Wide;
    template <class M>
    int OpenWith(std::u16string_view path, bool readOnly, OpenFallback fallback);
    template <class M>
    int CreateWith(std::u16string_view path);
    template <class M>
    void CloseSet();
    template <class M>
    int FindWith(SearchPatternList& searched, bool includeGroups, const std::function<bool(const BookRecord&)>& each);
    template <class M>
    int GetWith(typename M::Entry* entry, std::u16string_view name, std::u16string_view fax, int id);
    template <class M>
    int GetRecordWith(int id, std::u16string_view name, std::u16string_view fax, BookRecord* record);
    template <class M>
    int AddWith(typename M::Entry* entry);
    template <class M>
    int ModifyWith(int id, typename M::Entry* entry);
    template <class M>
    int BatchModifyWith(int id, const entryrules::Values& values);
    template <class M>
    int PutRecordWith(int id, const BookRecord& record, int* newId);
    template <class M>
    int DamageWith(BookDamage* damage);
    BookRecord Normalised(BookRecord record) const;
    // A change being made: its kind, the book's records as it began and the
    // calls made in it, in the form they can be made again on a newer book.
    // A change of a few records reads only those, at its commit; an import,
    // an undo and a change that removes or touches many read the whole book
    // (wholeBook), an import and an undo as they begin.
    struct OpenChange {
        ChangeKind kind = ChangeKind::Delete;
        std::vector<RecordImage> before;  // the whole book, or the records read so far
        std::vector<BookOperation> operations;
        bool fromBatch = false;  // begun by BeginBatch: an import
        bool wholeBook = false;
    };
    int BeginChange(ChangeKind kind, bool wholeBook);
    int ReadTouched(OpenChange& change);
    int AsOneChange(ChangeKind kind, const std::function<int()>& fn);
    int RunInChange(const BookOperation& op, WPBE* entry, int* newId, bool keep = true);
    // The record as the open change leaves it so far (the book as the batch
    // found it, then the change's own calls), into entry; false when the
    // change does not know it.
    bool FillFromChange(uint16_t id, WPBE* entry) const;
    int StartChangeBatch(OpenChange& change);
    int CommitReverting(const BookChange& reverted, const std::vector<uint8_t>* stored, const ChangePlan& plan);

    EngineAccess m_engine;
    PB m_narrowHeader;
    WPB m_wideHeader;
    bool m_unicode = true;
    bool m_readOnly = true;
    PbBatch m_batch = nullptr;
    std::unique_ptr<OpenChange> m_change;
    // The change this service committed last, as it made it, with the bytes
    // it stored for it: an undo right after it (Ctrl+Z) takes its records
    // from here instead of decoding them again, when the book's history
    // holds exactly these bytes for it.
    struct MadeChange {
        std::vector<uint8_t> bytes;
        BookChange change;
    };
    std::unique_ptr<MadeChange> m_lastMade;
    bool TakeLastMade(const ChangeHistory& history, uint32_t serial, BookChange* change);
    ChangeProgram m_program = ChangeProgram::Editor;
    std::u16string m_user;
    int64_t (*m_clock)() = nullptr;
    SearchPatternList m_narrowPatterns;
    SearchPatternList m_widePatterns;
};

}  // namespace storagecore
