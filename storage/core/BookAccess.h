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

    EngineAccess m_engine;
    std::unique_ptr<PB> m_narrowHeader;
    std::unique_ptr<WPB> m_wideHeader;
    bool m_unicode = true;
    bool m_readOnly = true;
};

}  // namespace storagecore
