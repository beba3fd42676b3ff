// Reads and changes one phone book file through a FileIo. Every change runs
// under the exclusive book lock, starts from the file's current state (so
// changes of other editors are never lost) and is one atomic commit: one
// frame appended after the chain (or, when compacting, a snapshot and the
// other meta block), written where the current state references nothing, and
// one flush.
//
// Callers keep the last state they read (a BookPtr) and pass it back in; a
// state is reused only when the file's newest meta block and the checksum at
// the end of its chain are still the state's, so a stale or foreign state is
// never trusted.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "AnsiCodec.h"
#include "BookFormat.h"
#include "FileIo.h"
#include "Record.h"
#include "Status.h"

namespace pbcore {

using BookPtr = std::shared_ptr<const Book>;

class BookStore {
public:
    BookStore(FileIo& io, const AnsiCodec& codec, bool readOnly) : io_(io), codec_(codec), readOnly_(readOnly) {}

    // Writes a new, empty book of the given format over the file.
    Status Create(Format format, BookPtr* book);
    // Brings *book (null, or an earlier state) up to date with the file.
    Status Load(BookPtr* book);

    // Adds an entry or group (rec.kind); a group starts without members.
    // The new id goes to *id.
    Status Add(BookPtr* book, Record rec, uint16_t* id);
    // Replaces the texts of a record; its kind and members stay.
    Status Modify(BookPtr* book, uint16_t id, const Record& rec);
    // Removes a record, and an entry from every group that holds it.
    Status Remove(BookPtr* book, uint16_t id);
    Status AddMember(BookPtr* book, uint16_t group, uint16_t member);
    Status RemoveMember(BookPtr* book, uint16_t group, uint16_t member);

    // A batch: changes checked one by one as they are made, each exactly as
    // the single change would be checked (limits, duplicates, capacity, ids),
    // against the book as read when the batch began plus the batch's earlier
    // changes, and committed together as one frame with one flush. Nothing
    // is locked or written until the commit; the batch itself is plain
    // memory the caller keeps.
    struct Batch {
        enum class Kind : uint8_t { Add, AddWithId, Modify, Remove, AddMember, RemoveMember };
        struct Op {
            Kind kind = Kind::Add;
            RecordPtr rec;                   // an add or a modify: the record as the batch keeps it
            uint16_t id = 0;                 // an add: the id it was given; a modify or remove: its record
            uint16_t group = 0, member = 0;  // a membership
        };
        BookPtr base;                    // the state the changes were checked against
        std::vector<RecordPtr> records;  // that state with the changes made
        uint16_t nextId = 1;
        std::vector<uint16_t> touched;  // ids the commit puts, in the order first changed
        std::vector<uint16_t> removed;  // ids of the base the commit removes
        std::vector<Op> ops;            // the changes that passed, to check again on a newer state
        // The records' ids and duplicate keys, so that each add is checked
        // in constant time rather than against every record. The keys are
        // made at the batch's first add or modify: a batch that only
        // removes (an undo of an import) never needs them.
        std::vector<bool> usedIds;
        std::unordered_set<std::u16string> keys;
        bool keysMade = false;
        // The history entry the commit stores with the changes (the
        // caller's bytes), or null. A batch that carries one is committed
        // only on the book it was begun on (else Changed: the entry tells
        // the records as the batch found them); one that adds a record
        // under a given id only with the ids it was checked with.
        std::shared_ptr<const std::string> history;
        bool fixedIds = false;
        // Where the last removal found its record: removals in the records'
        // order (an undo of an import) find the next one there, not by a
        // search from the front.
        size_t removeHint = 0;
        // A removal leaves an empty slot in records, closed up at the next
        // call that is not a removal, so that removing a thousand records
        // from the front moves the rest once, not a thousand times.
        size_t holes = 0;
        // False only while the batch's records hold no group, so that
        // removing an entry need not look for groups that hold it.
        bool mayHoldGroups = true;
    };
    // Reads the book and starts an empty batch on it.
    Status BeginBatch(BookPtr* book, Batch* batch);
    // Adds an entry or group to the batch; its id goes to *id. The id is the
    // one the record gets unless another editor adds records before the
    // commit, which then gives the batch's records the next free ids.
    Status BatchAdd(Batch& batch, Record rec, uint16_t* id) const;
    // Adds an entry (of the book or of the batch) to a group (of either).
    Status BatchAddMember(Batch& batch, uint16_t group, uint16_t member) const;
    // Adds a record under the given id (an undo brings a removed record back
    // as it was): 87 for an id that is not valid, 18 (IdTaken) when a record
    // holds it or the batch removed it.
    Status BatchAddWithId(Batch& batch, Record rec, uint16_t id) const;
    // Replaces the texts of a record of the book or the batch.
    Status BatchModify(Batch& batch, uint16_t id, const Record& rec) const;
    // Removes a record, and an entry from every group that holds it.
    Status BatchRemove(Batch& batch, uint16_t id) const;
    Status BatchRemoveMember(Batch& batch, uint16_t group, uint16_t member) const;
    // Writes the batch's changes as one commit. When another editor changed
    // the book since the batch began, the changes are checked again on the
    // newer state: Changed when one no longer holds, and nothing is written.
    // After a commit the batch is empty and based on the committed state.
    Status CommitBatch(BookPtr* book, Batch& batch);

    // Rewrites the log as one snapshot of the current state at the front of
    // the data area and gives the space behind it back to the file system;
    // no record changes. Each step is a commit of its own (a crash leaves
    // the book as before or as after it). A book that is compact already is
    // left untouched.
    Status Compact(BookPtr* book);

    // Cuts texts to the format's limits (whole characters) and at a NUL.
    static void NormalizeTexts(Record& rec, Format format, const AnsiCodec& codec);
    // Another record of the same kind with the same name (folded) and, for
    // entries, the same fax number; `except` is the record being changed.
    static bool HasDuplicate(const std::vector<RecordPtr>& records, const Record& rec, uint16_t except);

private:
    struct Change {
        std::vector<RecordPtr> records;  // the whole state after the change
        std::vector<RecordPtr> puts;
        std::vector<uint16_t> deletes;
        uint16_t nextId = 1;
        const std::string* history = nullptr;  // the history entry to store with it
    };

    Status Refresh(BookPtr* book);
    Status ReadLog(const Meta& meta, int slot, uint64_t size, bool salvage, BookPtr* book, bool onlyWithProof = false);
    template <class Fn>
    Status Apply(BookPtr* book, Fn fn);
    // snapshot: write the whole state as a snapshot whatever the log's size.
    Status Commit(const Book& current, const Change& change, BookPtr* book, bool snapshot = false);
    RecordPtr Finish(std::shared_ptr<Record> rec, Format format) const;
    // The checks and the new record of an add, and the changed group of a
    // membership, on the given records: one rule for single changes and
    // batches.
    Status NewRecord(Format format, const std::vector<RecordPtr>& records, uint16_t nextId, Record rec, RecordPtr* out,
                     uint16_t* following, const Batch* index = nullptr) const;
    // What two records that count as duplicates share: kind, folded name
    // and, for entries, the fax number.
    static std::u16string DuplicateKey(const Record& rec);
    Status WithMember(Format format, const std::vector<RecordPtr>& records, uint16_t group, uint16_t member,
                      RecordPtr* changed, size_t* index) const;
    static void StartBatch(const BookPtr& book, Batch* batch);
    Status CheckAgain(const Batch& batch, const BookPtr& current, Batch* again) const;
    void Touch(Batch& batch, uint16_t id) const;
    void Settle(Batch& batch, bool keys) const;

    FileIo& io_;
    const AnsiCodec& codec_;
    bool readOnly_;
    uint8_t metaBytes_[2][kMetaWriteSize] = {};  // both meta blocks with their copies, as last read
    uint64_t fileSize_ = 0;                 // the file's size as last read
    uint64_t generationFloor_ = 0;          // the highest generation a meta block claims, as last read
};

}  // namespace pbcore
