// BookAccess: a phone book file through the engine, without Win32 and
// without a window: open (either format, as the editor opens it, so a book is
// locked the same way), create, enumerate, read, add, change and remove
// entries and groups, and group membership. The command-line program's road
// to a book; every call returns the engine's status (0 done, -1 no engine).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/core/BookRecord.h"
#include "storage/core/EngineAccess.h"

namespace storagecore {

constexpr int kNoEngine = -1;

// What the engine found when it read a damaged book: the parts of its file
// that failed their checks, the records lost, and those it can still name
// (id 0 when the id itself could not be read).
struct BookDamage {
    bool found = false;
    unsigned framesSkipped = 0;
    unsigned recordsLost = 0;
    std::vector<BookRecord> lost;
};

class BookAccess {
public:
    explicit BookAccess(const EngineAccess& engine);
    ~BookAccess();
    BookAccess(const BookAccess&) = delete;
    BookAccess& operator=(const BookAccess&) = delete;

    // The wide set first; a book of the old format is then opened by the
    // narrow set. A read-write open of a file that cannot be written fails
    // (the caller decides whether reading alone will do).
    int Open(std::u16string_view path, bool readOnly);
    // A new empty book, current format when unicode is set; replaces the file.
    int Create(std::u16string_view path, bool unicode);
    void Close();
    bool IsOpen() const;
    bool IsUnicode() const { return m_unicode; }
    bool IsReadOnly() const { return m_readOnly; }

    // Calls each for every record that matches all patterns (none: every
    // record), in the engine's order, until it returns false. Groups only
    // when asked for. Returns 0 after the last record, otherwise the status
    // that ended the walk (the book could not be read).
    int Find(const std::vector<std::u16string>& patterns, bool includeGroups,
             const std::function<bool(const BookRecord&)>& each);
    int Get(int id, BookRecord* record);
    int GetByNameAndFax(std::u16string_view name, std::u16string_view fax, BookRecord* record);

    // Adds an entry or a group (by record.isGroup; members are not added);
    // *id receives the new id.
    int Add(const BookRecord& record, int* id);
    // Stores the record's texts under id; the kind and members stay.
    int Modify(int id, const BookRecord& record);
    int Remove(int id);
    int AddToGroup(int groupId, int memberId);
    int RemoveFromGroup(int groupId, int memberId);

    // A batch: from BeginBatch on, Add and AddToGroup go into one change of
    // the book, each checked by the engine at once (its status is that add's
    // own: 18 a duplicate, 16 the book full, ...) and nothing written. The
    // ids the adds give serve AddToGroup within the batch. CommitBatch
    // writes all of it with one durable write, or nothing (its status says
    // why: 33 busy, 29 a write failed, 1006 another editor's change
    // meanwhile); EndBatch drops what was not committed, so a batch ended
    // without a commit tells what each add would do and changes nothing.
    // Modify, Remove and RemoveFromGroup are refused (87) while a batch is
    // open; Close ends it.
    int BeginBatch();
    int CommitBatch();
    void EndBatch();
    bool InBatch() const { return m_batch != nullptr; }

    // Rewrites the book's log as one snapshot of its records and gives the
    // space behind it back; no record changes (needs a read-write open).
    int Compact();

    // Whether the book read with damage, and what it lost (the engine opens
    // a damaged book with every record that is intact).
    int GetDamage(BookDamage* damage);

private:
    struct Narrow;
    struct Wide;
    template <class M>
    int OpenWith(std::u16string_view path, bool readOnly);
    template <class M>
    int FindWith(const std::vector<std::u16string>& patterns, bool includeGroups,
                 const std::function<bool(const BookRecord&)>& each);
    template <class M>
    int GetWith(int id, std::u16string_view name, std::u16string_view fax, BookRecord* record);
    template <class M>
    int PutWith(int id, const BookRecord& record, int* newId);
    template <class M>
    int CloseWith();
    template <class M>
    int DamageWith(BookDamage* damage);

    EngineAccess m_engine;
    std::unique_ptr<PB> m_narrowHeader;
    std::unique_ptr<WPB> m_wideHeader;
    bool m_unicode = true;
    bool m_readOnly = true;
    PbBatch m_batch = nullptr;
};

}  // namespace storagecore
