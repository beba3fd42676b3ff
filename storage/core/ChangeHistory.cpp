/*
 * Keeps a book's changes as encoded bytes with their decoded headers, oldest first, and works out
 * from them what can be undone or redone. Load and Append both add through Push, which keeps the
 * byte total and the next serial in step with the list; only Append trims afterwards. Records are
 * decoded on demand in Get. The undo and redo stacks are not stored but replayed from the headers
 * by Stacks on each question.
 */
#include "storage/core/ChangeHistory.h"

#include <algorithm>
#include <utility>

namespace storagecore {

// At least one change is allowed whatever limit is given, matching Trim, which never removes the
// last entry.
ChangeHistory::ChangeHistory(size_t mostChanges, size_t mostBytes)
    : m_mostChanges(std::max<size_t>(mostChanges, 1)), m_mostBytes(mostBytes) {}

void ChangeHistory::Load(std::vector<std::vector<uint8_t>> stored) {
    m_entries.clear();
    m_bytes = 0;
    m_nextSerial = 1;
    for (std::vector<uint8_t>& bytes : stored) {
        Entry entry;
        // Decoded before the bytes are moved away below. Only the header is read, so damage in the
        // records shows up first in Get.
        entry.available = DecodeChangeHeader(bytes.data(), bytes.size(), &entry.header) == DecodeStatus::Ok;
        entry.bytes = std::move(bytes);
        Push(std::move(entry));
    }
}

void ChangeHistory::Push(Entry entry) {
    // The maximum, because serials need not ascend in the list. An unavailable entry has no usable
    // serial, but its bytes still count towards the total.
    if (entry.available) m_nextSerial = std::max(m_nextSerial, entry.header.serial + 1);
    m_bytes += entry.bytes.size();
    m_entries.push_back(std::move(entry));
}

namespace {

// A change breaking the rules would read back as damaged; it is kept like
// one too large, without its records (and *header says it is not
// undoable), so the book never holds a record it cannot read.
std::vector<uint8_t> Kept(std::vector<uint8_t> bytes, bool wellFormed, ChangeHeader* header, size_t mostBytes) {
    // Otherwise only the header is encoded, summary included, so the change can still be listed.
    // Clearing undoable through the pointer tells the caller that the records were dropped.
    if (bytes.size() <= mostBytes && wellFormed) return bytes;
    BookChange listed;
    header->undoable = false;
    listed.header = *header;
    return EncodeChange(listed);
}

}  // namespace

std::vector<uint8_t> ChangeHistory::StoredForm(const BookChange& change, size_t mostBytes, bool* whole) {
    ChangeHeader header = change.header;
    std::vector<uint8_t> bytes = Kept(EncodeChange(change), IsWellFormed(change), &header, mostBytes);
    if (whole) *whole = header.undoable == change.header.undoable;
    return bytes;
}

std::vector<uint8_t> ChangeHistory::StoredReverse(const BookChange& reverted, ChangeProgram program,
                                                  std::u16string user, int64_t time,
                                                  const std::vector<uint8_t>* stored, size_t mostBytes) {
    ChangeHeader header = ReverseHeader(reverted.header, program, std::move(user), time);
    // The records' rules hold both ways round; the reverse names what it
    // reverts.
    const bool wellFormed = header.reverts != 0 && IsWellFormed(reverted);
    std::vector<uint8_t> bytes =
        EncodeReverse(header, reverted, stored ? stored->data() : nullptr, stored ? stored->size() : 0);
    return Kept(std::move(bytes), wellFormed, &header, mostBytes);
}

// The pointer leads into the entry and holds until that entry is trimmed or Load replaces the
// list.
const std::vector<uint8_t>* ChangeHistory::StoredBytes(uint32_t serial) const {
    for (const Entry& e : m_entries)
        if (e.available && e.header.serial == serial) return &e.bytes;
    return nullptr;
}

ChangeHistory::Appended ChangeHistory::Append(BookChange change) {
    // Set before encoding, since the serial is part of the bytes and of their checksum.
    change.header.serial = m_nextSerial;
    Entry entry;
    entry.available = true;
    entry.header = change.header;
    entry.bytes = Kept(EncodeChange(change), IsWellFormed(change), &entry.header, m_mostBytes);
    Appended result;
    result.serial = entry.header.serial;
    // Copied before Push takes the entry; trimming follows, so the new change counts towards the
    // limits. With 1000 kept and a limit of 1000, one old entry goes.
    result.bytes = entry.bytes;
    Push(std::move(entry));
    result.trimmed = Trim();
    return result;
}

size_t ChangeHistory::Trim() {
    size_t trimmed = 0;
    // The newest entry stays even if it alone exceeds the byte limit.
    while (m_entries.size() > 1 && (m_entries.size() > m_mostChanges || m_bytes > m_mostBytes)) {
        m_bytes -= m_entries.front().bytes.size();
        m_entries.pop_front();
        ++trimmed;
    }
    return trimmed;
}

ChangeHistory::Lookup ChangeHistory::Get(uint32_t serial, BookChange* change) const {
    *change = BookChange();
    for (const Entry& e : m_entries) {
        if (!e.available || e.header.serial != serial) continue;
        // Such a change may have been stored without records, so its header alone is the answer
        // and nothing is decoded.
        if (!e.header.undoable) {
            change->header = e.header;
            return Lookup::Found;
        }
        return DecodeChange(e.bytes.data(), e.bytes.size(), change) == DecodeStatus::Ok ? Lookup::Found
                                                                                        : Lookup::Unavailable;
    }
    return Lookup::Missing;
}

// Both vectors must come in empty. Changes 1 and 2, then 3 undoing 2, give undo {1} and redo {3};
// 4 redoing 3 gives undo {1, 4} and an empty redo.
void ChangeHistory::Stacks(std::vector<uint32_t>* undo, std::vector<uint32_t>* redo) const {
    std::vector<uint32_t> serials;
    serials.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        if (e.available) serials.push_back(e.header.serial);
    // Sorted for the binary search in kept.
    std::sort(serials.begin(), serials.end());
    auto kept = [&serials](uint32_t serial) { return std::binary_search(serials.begin(), serials.end(), serial); };
    for (const Entry& e : m_entries) {
        if (!e.available || !e.header.undoable) {
            undo->clear();
            redo->clear();
            continue;
        }
        const ChangeHeader& h = e.header;
        if (h.action == ChangeAction::Undo && !undo->empty() && undo->back() == h.reverts) {
            undo->pop_back();
            redo->push_back(h.serial);
        } else if (h.action == ChangeAction::Undo && undo->empty() && !kept(h.reverts)) {
            // The change it undid has been trimmed; it was the top then.
            redo->push_back(h.serial);
        } else if (h.action == ChangeAction::Redo && !redo->empty() && redo->back() == h.reverts) {
            redo->pop_back();
            undo->push_back(h.serial);
        } else {
            // An undo out of order lands here too: after 1 and 2, change 3 undoing 1 gives undo
            // {1, 2, 3}.
            undo->push_back(h.serial);
            redo->clear();
        }
    }
}

uint32_t ChangeHistory::NextUndo() const {
    std::vector<uint32_t> undo, redo;
    Stacks(&undo, &redo);
    // 0 can stand for none because numbering starts at 1.
    return undo.empty() ? 0 : undo.back();
}

uint32_t ChangeHistory::NextRedo() const {
    std::vector<uint32_t> undo, redo;
    Stacks(&undo, &redo);
    // This is the serial of the undo itself, not of the change it reverted.
    return redo.empty() ? 0 : redo.back();
}

}  // namespace storagecore
