// CPhonebook: the phone book as the windows see it. It owns the database of
// the open book and works on list controls that the windows lend it: it fills
// and sorts them, answers questions about their rows, and carries out adding,
// changing and deleting, each time both in the book and in the list. Every
// change reaches the book at once; nothing is kept unsaved.
//
// A model works on two lists at most, the main list (the search result) and
// the member list (the members of one group); row operations act on the
// active one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "storage/PhonebookDB.h"
#include "storage/PhonebookEntry.h"
#include "storage/core/CharacterSet.h"
#include "storage/core/EntryRules.h"
#include "util/CNvString.h"

class ListViewUIControl;
struct EntryTexts;

class CPhonebook {
public:
    // Layouts of SetupColumns and AttachMainList.
    static constexpr int kFullLayout = 6;
    static constexpr int kTwoColumnLayout = 2;
    static constexpr int kColumnCount = 6;
    // InsertEntryRow's answer when a record gets no row.
    static constexpr int kNoRow = 0xFFFF;
    // GetItemId's answer when a row cannot be read.
    static constexpr uint16_t kNoId = 0xFFFF;
    // AddEntry's answer for a blank name.
    static constexpr int kBlankName = 1;
    // AddEntry's answer for values the entry rules refuse (a NUL, a fax
    // number or mailbox character outside its list); no engine status has
    // this value.
    static constexpr int kInvalidValues = 3;

    explicit CPhonebook(HWND owner);
    virtual ~CPhonebook();
    CPhonebook(const CPhonebook&) = delete;
    CPhonebook& operator=(const CPhonebook&) = delete;

    // --- the book -----------------------------------------------------------
    bool Open(const CNvString& path, bool readOnly);
    // What damage the open book's file had lost when it was read, and a
    // repaired copy of it (see PhonebookDB).
    bool GetDamage(unsigned* recordsLost, std::vector<CNvString>* lostNames) {
        return m_database.GetDamage(recordsLost, lostNames);
    }
    bool WriteRepairedCopy(const CNvString& target) { return m_database.WriteRepairedCopy(target); }
    // A new, empty book in the current format, or in the older one.
    bool Create(const CNvString& path, bool currentFormat = true);
    // Closes the book and empties both lists.
    void Close();
    bool IsOpen() const;
    bool IsReadOnly() const;
    bool IsUnicode() const;
    // Converts an old-format book and opens the converted copy.
    bool ConvertOldFormat(const CNvString& oldPath, bool unused);
    // Where the conversion of an old-format book writes its copy; the one
    // rule for every caller that looks for or opens that copy.
    static CNvString ConvertedPath(const CNvString& oldPath) { return PhonebookDB::CurrentFormatPath(oldPath); }
    PhonebookDB& GetDatabase() { return m_database; }

    // --- searching and filling -----------------------------------------------
    void SetSearchText(const CNvString& text);
    const CNvString& GetSearchText() const { return m_searchText; }
    // Searches the book with the stored text and fills the main list.
    void Refresh(bool includeGroups);
    // Fills the member list with the members of the group in the current
    // entry buffer.
    void LoadGroupMembers();
    // The records of the last search or member load.
    const EntryList& GetRecords() const { return m_records; }

    // --- lists -----------------------------------------------------------------
    void SetMainList(ListViewUIControl* list);
    void AttachMainList(ListViewUIControl* list, int layout);
    void AttachMemberList(ListViewUIControl* list);
    // Lends a member list whose columns are already set up (no rows change).
    void SetMemberList(ListViewUIControl* list);
    void SetActiveList(bool useMain);
    ListViewUIControl* GetList(bool useMain) const;
    ListViewUIControl* GetActiveList() const;
    void SetupColumns(ListViewUIControl* list, int layout);
    // Sorts the active list by the column (0 to 5), ascending on the first
    // call for that list and column and flipping with every further call.
    void SortActiveList(int column);

    // --- rows of the active list ------------------------------------------------
    int GetItemCount() const;
    int GetSelectedCount() const;
    int GetColumnCount() const;
    // The selected row when exactly one is selected, otherwise -1.
    int GetSelectedIndex() const;
    void SelectOnly(int row);
    void ClearSelection();
    void SetRedraw(bool on);
    void UpdateList();
    uint16_t GetItemId(int row) const;
    // At most 60 characters.
    CNvString GetItemText(int row, int column) const;
    CNvString GetItemFax(int row) const { return GetItemText(row, 1); }
    CNvString GetItemOrganisation(int row) const { return GetItemText(row, 2); }
    CNvString GetItemPhone(int row) const { return GetItemText(row, 3); }
    CNvString GetItemEmail(int row) const { return GetItemText(row, 4); }
    CNvString GetItemMailbox(int row) const { return GetItemText(row, 5); }
    // Told by the kind of the row's record, which the row carries from the
    // fill on: an entry may well be named "[Bob]".
    bool IsEntryItem(int row) const;
    // A row's item data: the record's id, sign-extended from 16 bits; a
    // group's row carries a mark above its id, so the kind goes with the row
    // wherever a list sorts or copies it. Both readings of the id keep the
    // low 16 bits.
    static LPARAM ItemDataOf(int32_t id, bool isGroup);
    // Column 0, without the brackets of a group row.
    CNvString GetItemName(int row) const;
    // True when the row's entry in the book holds exactly these six texts.
    bool ItemEquals(int row, const CNvString& name, const CNvString& fax, const CNvString& organisation,
                    const CNvString& phone, const CNvString& email, const CNvString& mailbox);

    // --- changing the book ------------------------------------------------------
    // 0 added, 1 blank name (nothing added), otherwise the engine's status.
    // An empty fax number makes a group.
    int AddEntry(const CNvString& name, const CNvString& fax, const CNvString& organisation, const CNvString& phone,
                 const CNvString& email, const CNvString& mailbox, bool showMessages, bool addToList);
    // An imported row, judged already by the import's rules (the same
    // entry rules CheckValues applies): silent, not into the list. 0 added,
    // 1 a name that would be stored blank, otherwise the engine's status.
    // *newId, when given, receives the new entry's id.
    int AddJudgedEntry(const entryrules::Values& values, int32_t* newId = nullptr);
    // An import as one change: between BeginBatch and CommitBatch every
    // AddEntry goes into one batch of the book (its own status at once, so
    // counters stay exact) and nothing reaches the file; CommitBatch writes
    // all of it with one durable write, or nothing. Both tell the user, with
    // the book's name and the reason, when they fail, and end the batch then;
    // the import can simply be tried again.
    bool BeginBatch();
    bool CommitBatch();
    // Ends the batch with nothing written (an import that could not read its
    // whole file adds nothing of it).
    void AbandonBatch();
    // Adds that only ask: between BeginTrialBatch and EndTrialBatch every
    // AddEntry is checked by the engine exactly as an import's add (a name
    // already in the book or among the earlier adds, a full book) and then
    // dropped; nothing reaches the file. Quiet: false, with no batch open,
    // when the book cannot take one (not open, read-only, no batches).
    bool BeginTrialBatch();
    void EndTrialBatch();
    // The other entry of the book that is the same contact as these texts
    // (their names folded, their fax numbers one number), the entry
    // `except` aside: what the entry dialog asks about before it saves.
    // Nothing when there is none, or when the book's own rule refuses the
    // texts anyway (it tells that itself).
    std::optional<entryrules::BookEntry> FindSameContact(const CNvString& name, const CNvString& fax,
                                                         const CNvString& organisation, const CNvString& phone,
                                                         const CNvString& email, const CNvString& mailbox,
                                                         std::optional<int32_t> except);
    // Stores the six texts in the single selected entry of the main list.
    bool ModifySelectedEntry(const CNvString& name, const CNvString& fax, const CNvString& organisation,
                             const CNvString& phone, const CNvString& email, const CNvString& mailbox);
    // Deletes the selected rows of the main list, after asking the user.
    void DeleteSelected();
    bool IsBookFull(bool showMessage);
    // The check the six values pass before they are saved (the entry rules,
    // with the allowed characters of texts 1618 and 1619). AddEntry and
    // ModifySelectedEntry refuse what fails it.
    entryrules::Verdict CheckValues(const CNvString& name, const CNvString& fax, const CNvString& organisation,
                                    const CNvString& phone, const CNvString& email, const CNvString& mailbox) const;
    // Fax number and mailbox against the allowed characters (texts 1618 and
    // 1619); the other texts are not looked at.
    bool ValidateCharacters(const CNvString& name, const CNvString& fax, const CNvString& organisation,
                            const CNvString& phone, const CNvString& email, const CNvString& mailbox) const;
    // Copies every row of source to the top of target, keeping their order.
    int CopyItems(ListViewUIControl* source, ListViewUIControl* target);
    bool ListContainsId(uint16_t id, ListViewUIControl* list) const;

    // --- groups -------------------------------------------------------------------
    bool AllocateCurrentEntry();
    void FreeCurrentEntry();
    // True when the row is a group and it is now in the current entry buffer.
    bool LoadCurrentGroup(int row);
    unsigned GetMemberCount() const;
    void GetMemberIds(uint16_t* ids) const;
    bool RenameGroup(const CNvString& name);
    // The calls between these are one change of the book's history (a group's
    // name and members saved together); EndChange drops what was not committed.
    bool BeginChange(storagecore::ChangeKind kind) { return m_database.BeginChange(kind) == 0; }
    int CommitChange() { return m_database.CommitChange(); }
    void EndChange() { m_database.EndChange(); }
    bool ReportFailure(int status) { return m_database.ReportFailure(status); }
    bool CreateGroup(const CNvString& name, uint16_t* newId);
    bool AddToGroup(int groupId, int memberId);
    bool RemoveFromGroup(int groupId, int memberId);

private:
    template <class Record>
    int FetchRow(int row, Record* record);

    void FillList(bool useMain);
    int InsertEntryRow(const EntryTexts& row, bool update, int columnCount);
    // Adds an entry whose values passed the entry rules.
    int AddCheckedEntry(const EntryTexts& texts, bool showMessages, bool addToList, int32_t* newId = nullptr);
    void ShowEntryInRow(int row, const EntryTexts& texts, bool update);
    void SortMainListByName();
    uint8_t* SortDirectionsOfActiveList();

    // A list lent by a window. The model forgets it once the list object is
    // destroyed: a dialog that borrowed the model may end without taking
    // its lists back.
    class BorrowedList {
    public:
        void Set(ListViewUIControl* list);
        ListViewUIControl* Get() const { return m_alive.expired() ? nullptr : m_list; }

    private:
        ListViewUIControl* m_list = nullptr;
        std::weak_ptr<void> m_alive;
    };
    ListViewUIControl* MainList() const { return m_mainList.Get(); }
    ListViewUIControl* MemberList() const { return m_memberList.Get(); }

    PhonebookDB m_database;
    BorrowedList m_mainList;
    BorrowedList m_memberList;
    int32_t m_activeIsMain = 1;
    CNvString m_searchText;
    entryrules::CharacterSet m_faxCharacters;
    entryrules::CharacterSet m_mailboxCharacters;
    uint8_t m_memberSortDirections[kColumnCount] = {};
    uint8_t m_mainSortDirections[kColumnCount] = {};
    EntryList m_records;
};
