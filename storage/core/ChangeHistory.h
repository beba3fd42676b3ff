// The changes a book keeps so that they can be undone: the newest ones, as
// many as fit in 1 MiB of stored bytes and at most 1000 of them. The largest
// change a full book sees in practice, deleting all 1000 of its records,
// takes about 100 KiB; a hundred ordinary changes take about 16 KiB (an
// entry's properties: some 160 bytes). A change that would not fit at all
// (1000 records with every text at its longest and many memberships) is
// kept without its records, listed but not undoable, so the history never
// claims an undo it cannot do. The oldest changes go first.
//
// The engine keeps each change's bytes (ChangeCodec) as one history record
// of the book, oldest first; this class mirrors that list: Load reads the
// stored records, Append gives the bytes to store and how many of the oldest
// records to drop with them, in the same commit. A stored record that fails
// its checks is listed as unavailable and never read further.
//
// Undo and redo follow from the changes themselves, so every editor of the
// book, and nvpb, sees the same ones, also after a restart: an undo of the
// change at the top of the undo stack moves it to the redo stack, a redo of
// the top of the redo stack moves it back, and any other change (also an
// undo of an older change by number) is a new change on top of the undo
// stack, which empties the redo stack. An unavailable or not undoable change
// empties both: nothing across it can be undone in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "storage/core/BookChange.h"
#include "storage/core/ChangeCodec.h"

namespace storagecore {

class ChangeHistory {
public:
    static constexpr size_t kMostChanges = 1000;
    static constexpr size_t kMostBytes = size_t{1} << 20;

    struct Entry {
        bool available = false;  // false: damaged or of a later version
        ChangeHeader header;     // when available
        std::vector<uint8_t> bytes;
    };
    struct Appended {
        uint32_t serial = 0;
        std::vector<uint8_t> bytes;  // to store as the newest history record
        size_t trimmed = 0;          // how many of the oldest records go
    };
    enum class Lookup { Found, Unavailable, Missing };

    explicit ChangeHistory(size_t mostChanges = kMostChanges, size_t mostBytes = kMostBytes);

    // The book's stored history records, oldest first. Loading applies no
    // limits: what the book holds is listed as it is.
    void Load(std::vector<std::vector<uint8_t>> stored);
    // Takes the change as the newest, with the next serial (an undo's or a
    // redo's reverts names the change it reverted), and trims the oldest. A
    // change too large for the limit, or breaking the rules of IsWellFormed,
    // is kept without its records, not undoable.
    Appended Append(BookChange change);
    // The bytes to store for a change as Append makes them, and for the
    // reverse of a kept change (MakeReverse) without copying its records;
    // the serial stays the header's (the engine gives the book's next one
    // at the commit).
    // whole: false when the change is kept without its records.
    static std::vector<uint8_t> StoredForm(const BookChange& change, size_t mostBytes = kMostBytes,
                                           bool* whole = nullptr);
    // stored: the bytes the reverted change was read from, or null.
    static std::vector<uint8_t> StoredReverse(const BookChange& reverted, ChangeProgram program, std::u16string user,
                                              int64_t time, const std::vector<uint8_t>* stored = nullptr,
                                              size_t mostBytes = kMostBytes);
    // The stored bytes of the change of that serial, or null.
    const std::vector<uint8_t>* StoredBytes(uint32_t serial) const;

    const std::deque<Entry>& Entries() const { return m_entries; }  // oldest first
    size_t StoredBytes() const { return m_bytes; }
    uint32_t NextSerial() const { return m_nextSerial; }

    // Found: *change is the whole change. Unavailable: its stored record is
    // damaged. Missing: no change of that serial is kept (any more).
    Lookup Get(uint32_t serial, BookChange* change) const;
    // The serial of the change that Undo would revert (PlanUndo), and of
    // the undo that Redo would revert (PlanUndo of it, or PlanRedo of the
    // change it reverted); 0 when there is none.
    uint32_t NextUndo() const;
    uint32_t NextRedo() const;

private:
    void Push(Entry entry);
    size_t Trim();
    void Stacks(std::vector<uint32_t>* undo, std::vector<uint32_t>* redo) const;

    size_t m_mostChanges;
    size_t m_mostBytes;
    std::deque<Entry> m_entries;
    size_t m_bytes = 0;
    uint32_t m_nextSerial = 1;
};

}  // namespace storagecore
