// PhonebookDB: the editor's road to phone book files. It finds and loads the
// engine library beside the program and drives it through the book service
// (storage/core/BookService.h), which decides for each file which of the
// engine's two function sets serves it (wide: current format ".xpb"; narrow:
// old format ".pb"); it opens, creates, searches, edits and converts books,
// turns the service's records into PhonebookEntry and back, and tells the
// user, over its owner window, what went wrong.
//
// A database is always in one mode: the Unicode mode (wide set, WPB, WPBE)
// or the narrow mode (narrow set, PB, PBE). Every operation works through
// the records of the current mode.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/include/nvfpd02.h"
#include "storage/EngineLibrary.h"
#include "storage/PhonebookEntry.h"
#include "storage/core/BookService.h"
#include "storage/core/DuplicateMerge.h"
#include "storage/core/EngineRecords.h"
#include "storage/core/SearchPatternList.h"
#include "util/CNvString.h"

// Records one search returns at most: the loop stops once the list holds
// more than a full book.
const size_t kMaxFoundRecords = entryrules::kMaxRecords + 1;

// (list row, deleted) pairs that DeleteEntries marks.
using DeletePairs = std::vector<std::pair<int, bool>>;

class PhonebookDB {
public:
    PhonebookDB();
    virtual ~PhonebookDB();
    PhonebookDB(const PhonebookDB&) = delete;
    PhonebookDB& operator=(const PhonebookDB&) = delete;

    // --- engine, files -----------------------------------------------------
    void Initialize(HWND owner, bool alternateTypeCodes);
    bool IsEngineReady();
    bool Open(const CNvString& fileName, bool readOnly);
    bool Create(const CNvString& fileName, bool unicode);
    void Close();
    bool IsOpen() const;
    bool IsUnicode() const { return m_book.IsUnicode(); }
    bool IsReadOnly() const { return m_book.IsReadOnly(); }
    const CNvString& GetFileName() const { return m_fileName; }
    void SetFileName(const CNvString& fileName) { m_fileName = fileName; }
    HWND GetOwner() const { return m_owner; }
    bool IsWideSetAvailable() const { return m_book.HasWideSet(); }
    bool IsNarrowSetAvailable() const { return m_book.HasNarrowSet(); }

    // --- searching ---------------------------------------------------------
    void SetSearchText(const CNvString& text);
    // Patterns of the current mode, as handed to the engine.
    SearchPatternList& GetSearchPatterns() { return m_book.Patterns(); }
    // 0, or the engine's status when the book could not be read to the end
    // (the list then holds what was read before).
    int FindEntries(EntryList& list, bool includeGroups);
    void FindGroupMembers(EntryList& list);

    // --- single records ----------------------------------------------------
    // Buffers for the open book in the current field layout, cleared.
    PBEPtr MakeNarrowEntry() const;
    WPBEPtr MakeWideEntry() const;
    // Engine status; 0 when the buffer was filled. Id -1 looks the record up
    // by name and fax number. -1 without the engine.
    int GetEntry(PBE* entry, const CNvString& name, const CNvString& fax, int id);
    int GetEntry(WPBE* entry, const CNvString& name, const CNvString& fax, int id);
    // Calls visit with a fresh record buffer of the open book's format (a
    // PBE* or a WPBE*) and returns its answer, so that code above the
    // database is written once for both formats.
    template <class Visit>
    auto WithRecord(Visit&& visit) const {
        if (IsUnicode()) {
            WPBEPtr record = MakeWideEntry();
            return visit(record.get());
        }
        PBEPtr record = MakeNarrowEntry();
        return visit(record.get());
    }
    bool LoadEntryById(int id);

    // --- the current entry buffer (belongs to the mode it was made in) -----
    bool AllocateCurrentEntry();
    void FreeCurrentEntry();
    void ClearCurrentEntry();
    bool HasCurrentEntry() const;
    PBE* GetCurrentNarrowEntry() { return m_narrowCurrent.get(); }
    WPBE* GetCurrentWideEntry() { return m_wideCurrent.get(); }
    // Calls visit with the current entry buffer of the current mode (null
    // when there is none).
    template <class Visit>
    auto WithCurrentRecord(Visit&& visit) {
        return IsUnicode() ? visit(m_wideCurrent.get()) : visit(m_narrowCurrent.get());
    }
    int GetCurrentEntryId() const;
    CNvString GetCurrentEntryName() const;
    unsigned GetCurrentMemberCount() const;
    // Copies the member ids of the current entry into ids (room for
    // GetCurrentMemberCount ids); returns the number copied.
    unsigned CopyCurrentMemberIds(uint16_t* ids) const;

    // --- record conversion -------------------------------------------------
    void AppendEntry(const PBE& entry, EntryList& list) const;
    void AppendEntry(const WPBE& entry, EntryList& list) const;
    static void EntryToRecord(const PhonebookEntry& entry, PBE* record);
    static void EntryToRecord(const PhonebookEntry& entry, WPBE* record);

    // --- messages ----------------------------------------------------------
    // Shows the message dialog over the owner window; -1 when it cannot be
    // shown.
    INT_PTR ShowMessage(const CNvString& caption, const CNvString& text, const CNvString& button);

    // Tells the user, in plain words and with the book's name, that the book
    // is in use by another program, cannot be written or cannot be read.
    // Returns whether the status was such a failure (and told); other
    // statuses are left to the caller.
    bool ReportFailure(int status);

    // --- editing -----------------------------------------------------------
    int AddEntry(PBE* entry, bool showMessages);
    int AddEntry(WPBE* entry, bool showMessages);
    int ModifyEntry(int id, PBE* entry);
    int ModifyEntry(int id, WPBE* entry);
    bool RenameGroup(const CNvString& name);
    int RemoveEntry(int id);
    bool CreateGroup(const CNvString& name, uint16_t* newId, bool showMessages);
    bool AddToGroup(int groupId, int memberId);
    bool RemoveFromGroup(int groupId, int memberId);
    bool AddMemberByName(int groupId, const CNvString& name, const CNvString& fax);
    bool AddMembers(const EntryList& list);
    void DeleteEntries(EntryList& records, DeletePairs& pairs);
    bool CheckBookFull(size_t count, bool showMessage);

    // --- an import's view of the book ------------------------------------------
    // Every entry with its six values as the book stores them; the engine's
    // status when the book could not be read to the end.
    int ForEachEntry(const std::function<bool(const storagecore::BookRecord&)>& each);
    // Stores the six values under the entry's id, into the open batch when
    // there is one; quiet (the import counts what the engine says). 0, the
    // engine's status, or -1 without a book.
    int ModifyValues(int id, const entryrules::Values& values);

    // --- batches ------------------------------------------------------------
    // Many adds as one change: while a batch is open, AddEntry, CreateGroup
    // and AddToGroup go into it (each with its own status at once, counting
    // the batch's earlier adds), and nothing reaches the file until
    // CommitBatch writes them all with one durable write. A crash or a failed
    // commit leaves the book as it was. 0, the engine's status, or -1 when no
    // book is open or the engine has no batches.
    int BeginBatch();
    bool InBatch() const { return m_book.InBatch(); }
    // A failed commit keeps the batch, so it can be tried again; the caller
    // tells the user (ReportFailure names the book and the reason).
    int CommitBatch();
    // Ends the batch; without a commit its adds are dropped.
    void EndBatch();

    // --- duplicates ------------------------------------------------------------
    // Where the user dials from (the telephony settings, else the region),
    // read once: fax numbers are compared in their form for it.
    const entryrules::DialingLocation& GetDialingLocation();
    // Every entry and group of the book, whatever the search; the user is
    // told when the book cannot be read (then false).
    bool ReadContents(storagecore::BookContents* contents);
    // The other entry that is the same contact as the values (except, the
    // entry being changed, aside), unless the engine's own rule refuses them;
    // nothing when the book cannot be read (quiet: the save that follows
    // tells it).
    std::optional<entryrules::BookEntry> FindSameContact(const entryrules::Values& values,
                                                         std::optional<int32_t> except);
    // Carries out the merge as one change of the book; tells the user why
    // when it cannot (nothing changed then).
    bool ApplyMerge(const entryrules::MergePlan& plan);

    // --- undo and redo --------------------------------------------------------
    // Several calls as one change of the book's history (a delete of many
    // records, a group's name and members); a single call is a change of
    // its own. -1 when the book keeps no history.
    int BeginChange(storagecore::ChangeKind kind);
    int CommitChange();
    void EndChange();
    // What Undo (redo: Redo) would take back; false when there is nothing.
    bool GetNextUndo(bool redo, storagecore::ChangeHeader* header);
    // Undoes the change `serial` (a redo: the undo that GetNextUndo named)
    // as one change of its own; tells the user, naming the record, when a
    // later change of someone else is in the way (nothing is then written).
    bool UndoChange(uint32_t serial);

    // --- conversion of an old-format book ----------------------------------
    bool ConvertToCurrentFormat();
    // The path of the current-format copy of an old-format book: the
    // extension replaced by "xpb" (added when the name has none).
    static CNvString CurrentFormatPath(const CNvString& oldPath);

    // What the engine found when it read the open book: true when it was
    // damaged (it opens with every record that is intact). *recordsLost
    // counts what the damage took; lostNames holds the names it can still
    // read.
    bool GetDamage(unsigned* recordsLost, std::vector<CNvString>* lostNames);
    // A copy of the open book at target (which must not exist), written
    // afresh with its intact records; the open book is kept as it is.
    bool WriteRepairedCopy(const CNvString& target);

private:
    int FindAll(EntryList& list, bool includeGroups, size_t limit);
    // The buffer is of the open book's format and can take as many user
    // fields as its header reports (a buffer made for another book may hold
    // fewer), and the engine is ready.
    bool Serves(const PBE* entry);
    bool Serves(const WPBE* entry);
    template <class Entry>
    int AddWith(Entry* entry, bool showMessages);
    template <class Entry>
    int ModifyWith(int id, Entry* entry);
    template <class Entry>
    bool CreateGroupWith(Entry* group, const CNvString& name, uint16_t* newId, bool showMessages);
    template <class Entry>
    void DeleteWith(Entry* entry, EntryList& records, DeletePairs& pairs);
    // Makes the current buffer of the current mode when it is missing, and
    // makes it again when it was made for a book with another field count.
    bool EnsureCurrentEntry();
    void AppendRecord(const storagecore::BookRecord& record, EntryList& list) const;
    // The six texts of an engine buffer of the open book.
    template <class Entry>
    entryrules::Values ValuesOf(const Entry& entry) const {
        return m_book.RecordOf(entry).values;
    }
    bool CarryOver(PhonebookDB& source, const EntryList& records);
    bool CarryOverInBatch(PhonebookDB& source, const EntryList& records);
    void ShowDuplicateBox(bool group, const CNvString& name, const CNvString& fax);
    void ShowDuplicateMessage(bool group, const CNvString& name, const CNvString& fax);
    void ShowFullMessage(bool boxWhenNoDialog);
    // The editor and the Windows user as the author of the book's changes.
    void NameAuthor();

    PBEPtr m_narrowCurrent;
    WPBEPtr m_wideCurrent;
    CNvString m_fileName;
    // The open failure's text: the common one, or why the narrow set cannot
    // reach the path.
    UINT m_openFailureText = 0;
    uint8_t m_alternateTypeCodes = 0;
    HWND m_owner = nullptr;
    // Made by Initialize, loaded at the first readiness check; it outlives
    // the service, whose tables point into it.
    std::unique_ptr<EngineLibrary> m_engine;
    bool m_engineHanded = false;
    storagecore::BookService m_book;
    std::optional<entryrules::DialingLocation> m_dialingLocation;
    uint8_t m_mirroredLayout = 0;
};
