#include "model/CPhonebook.h"

#include "controls/ListViewUIControl.h"
#include "resources/texts.h"
#include "storage/EntryTexts.h"
#include "util/TextResourceLoader.h"
#include "util/WaitCursor.h"

#include <algorithm>

namespace {

// GetItemText reads with room for 61 characters, so at most 60 arrive.
constexpr int kItemTextChars = 61;

// Column titles, and their widths in percent of the list's base width.
const UINT kColumnTitles[CPhonebook::kColumnCount] = {IDS_COL_NAME,  IDS_COL_FAX,   IDS_COL_ORGANISATION,
                                                      IDS_COL_PHONE, IDS_COL_EMAIL, IDS_COL_MAILBOX};
// The six shares add up to 100: 20 for the name and five times 16.
const int kFullLayoutPercent[CPhonebook::kColumnCount] = {20, 16, 16, 16, 16, 16};
// 0: as wide as the header.
const int kTwoColumnLayoutPercent[CPhonebook::kColumnCount] = {50, 50, 0, 0, 0, 0};

// Sets the six column texts only; id and isGroup stay as EntryTexts starts them, so the result
// suits comparing and storing, not adding a row.
EntryTexts TextsOf(const CNvString& name, const CNvString& fax, const CNvString& organisation, const CNvString& phone,
                   const CNvString& email, const CNvString& mailbox) {
    EntryTexts texts;
    texts[kColumnName] = name;
    texts[kColumnFax] = fax;
    texts[kColumnOrganisation] = organisation;
    texts[kColumnPhone] = phone;
    texts[kColumnEmail] = email;
    texts[kColumnMailbox] = mailbox;
    return texts;
}

}  // namespace

CPhonebook::CPhonebook(HWND owner) {
    m_database.Initialize(owner, false);
    m_faxCharacters = entryrules::CharacterSet::Listed(ToU16(TextResourceLoader::LoadStringW(IDS_ALLOWED_FAX_CHARS)));
    m_mailboxCharacters =
        entryrules::CharacterSet::Listed(ToU16(TextResourceLoader::LoadStringW(IDS_ALLOWED_MAILBOX_CHARS)));
}

CPhonebook::~CPhonebook() {
    m_records.clear();
}

// --- the book ---------------------------------------------------------------

bool CPhonebook::Open(const CNvString& path, bool readOnly) {
    return m_database.Open(path, readOnly);
}

bool CPhonebook::Create(const CNvString& path, bool currentFormat) {
    return m_database.Create(path, currentFormat);
}

void CPhonebook::Close() {
    // The search text survives closing, and Refresh applies it to whichever book is opened next.
    m_database.Close();
    if (MainList()) MainList()->DeleteAllItems();
    if (MemberList()) MemberList()->DeleteAllItems();
}

bool CPhonebook::IsOpen() const {
    return m_database.IsOpen();
}

bool CPhonebook::IsReadOnly() const {
    return m_database.IsReadOnly();
}

bool CPhonebook::IsUnicode() const {
    return m_database.IsUnicode();
}

bool CPhonebook::ConvertOldFormat(const CNvString& oldPath, bool /*unused*/) {
    m_database.SetFileName(oldPath);
    // False can mean that the conversion failed or that the converted copy would not open. On
    // success the open book is the copy, opened for writing.
    if (!m_database.ConvertToCurrentFormat()) return false;
    // The converted copy is where the conversion wrote it: beside the old
    // book, with the extension "xpb".
    return Open(ConvertedPath(oldPath), false);
}

// --- searching and filling ----------------------------------------------------

void CPhonebook::SetSearchText(const CNvString& text) {
    // The rows do not change until the next Refresh, which hands this stored copy to the database
    // again.
    m_searchText = text;
    m_database.SetSearchText(text);
}

void CPhonebook::Refresh(bool includeGroups) {
    m_records.clear();
    if (!m_database.IsOpen() || !MainList()) return;
    WaitCursor wait;
    // The mode may have changed since the text was given (another book).
    m_database.SetSearchText(m_searchText);
    // A book that cannot be read now is told, and the list keeps what it
    // showed: an empty list would read as "nothing matches".
    if (m_database.ReportFailure(m_database.FindEntries(m_records, includeGroups))) {
        // Drops whatever was collected before the failure, so that no partial result stays behind
        // in m_records.
        m_records.clear();
        return;
    }
    FillList(true);
}

void CPhonebook::LoadGroupMembers() {
    m_records.clear();
    // Needs the group loaded by LoadCurrentGroup beforehand. With no members it returns ahead of
    // FillList, so the rows and the active list stay as they are.
    if (!MemberList() || GetMemberCount() == 0) return;
    m_database.FindGroupMembers(m_records);
    FillList(false);
}

void CPhonebook::FillList(bool useMain) {
    // The choice outlasts the fill: later row calls refer to this list until another one is made
    // active. Asking for the member list when there is none fills the main list.
    SetActiveList(useMain);
    ListViewUIControl* list = GetActiveList();
    if (!list) return;
    WaitCursor wait;
    // Redrawing goes off first, so that emptying the list paints nothing
    // either.
    list->SetRedraw(false);
    list->DeleteAllItems();
    list->ReserveItems(static_cast<int>(m_records.size()));

    const int columnCount = list->GetColumnCount();
    bool inserted = false;
    // Null records and rows refused by InsertEntryRow are skipped, and sorting moves the others,
    // so a row number is not an index into m_records.
    for (const PhonebookEntryPtr& entry : m_records) {
        if (entry) inserted |= InsertEntryRow(TextsOfEntry(*entry), false, columnCount) != kNoRow;
    }
    // One sort after the last row: sorting after every row would cost
    // n * n * log n for a fill of n rows. The list being filled is painted
    // once, when redrawing comes back on.
    if (inserted) {
        if (list == MainList())
            MainList()->SortByColumn(0, false);
        else
            SortMainListByName();
    }

    // Comes after the sort, so in the main list the selected row is the first one in sorted order.
    list->ClearSelection();
    list->SelectItem(0);
    list->SetRedraw(true);
}

// Every record the book holds gets its row, whatever its values: one that
// fails the entry rules (from an older book, another editor or a file) must
// still be seen to be opened, corrected, deleted or exported.
int CPhonebook::InsertEntryRow(const EntryTexts& row, bool update, int columnCount) {
    ListViewUIControl* list = GetActiveList();
    if (!list || columnCount <= 0) return kNoRow;
    int newRow = list->AppendItem(ItemDataOf(row.id, row.isGroup), false);
    if (newRow < 0) return kNoRow;
    ShowEntryInRow(newRow, row, update);
    return newRow;
}

void CPhonebook::ShowEntryInRow(int row, const EntryTexts& texts, bool update) {
    ListViewUIControl* list = GetActiveList();
    if (!list) return;
    // A group shows its name alone. An entry writes all six columns in either layout, because
    // SetupColumns always creates six.
    int columns = texts.isGroup ? 1 : kColumnCount;
    for (int column = 0; column < columns; ++column) list->SetItemText(row, column, texts[column], update);
}

namespace {
// Above the 16 bits of an id, where no sign-extended id has these bits.
constexpr LPARAM kGroupMark = 0x40000000;
}  // namespace

LPARAM CPhonebook::ItemDataOf(int32_t id, bool isGroup) {
    return isGroup ? kGroupMark | static_cast<LPARAM>(id & 0xFFFF) : static_cast<LPARAM>(static_cast<int16_t>(id));
}

void CPhonebook::SortMainListByName() {
    if (!MainList()) return;
    // The stored directions are left alone, so the next SortActiveList on the name column still
    // uses its own remembered one.
    MainList()->SortByColumn(0, false);
    MainList()->Repaint();
}

// --- lists ------------------------------------------------------------------------

void CPhonebook::BorrowedList::Set(ListViewUIControl* list) {
    // The list belongs to someone else. Beside the raw pointer a weak_ptr to its lifetime token is
    // kept, which expires with the token's last owner, so a destroyed list can be recognised
    // without touching the pointer. A null list gets an expired token.
    m_list = list;
    m_alive = list ? list->GetLifetime() : std::weak_ptr<void>();
}

void CPhonebook::SetMainList(ListViewUIControl* list) {
    // Setting the main list also makes it the active one; setting the member list leaves the
    // choice unchanged.
    m_mainList.Set(list);
    m_activeIsMain = 1;
}

void CPhonebook::AttachMainList(ListViewUIControl* list, int layout) {
    SetMainList(list);
    if (!list) return;
    list->DeleteAllItems();
    // A list that already has as many columns as the layout number keeps them and their widths;
    // any other is rebuilt. The rows are gone in both cases.
    if (list->GetColumnCount() != layout) SetupColumns(list, layout);
}

void CPhonebook::AttachMemberList(ListViewUIControl* list) {
    m_memberList.Set(list);
    SetupColumns(list, kTwoColumnLayout);
}

void CPhonebook::SetMemberList(ListViewUIControl* list) {
    m_memberList.Set(list);
}

void CPhonebook::SetActiveList(bool useMain) {
    // Falls back to the main list when there is no member list, so the flag does not select a
    // missing member list at this moment.
    m_activeIsMain = (useMain || !MemberList()) ? 1 : 0;
}

ListViewUIControl* CPhonebook::GetList(bool useMain) const {
    return useMain ? MainList() : MemberList();
}

// Can be null, and does not fall back to the other list as SetActiveList does, so callers test the
// result.
ListViewUIControl* CPhonebook::GetActiveList() const {
    return m_activeIsMain ? MainList() : MemberList();
}

// The layouts differ only in widths; both give six columns. For a list with three columns, the
// first loop deletes 2 and 1, the inserts at 0 to 5 push the old column to 6, and the last loop
// deletes 6. A list without columns skips both loops.
void CPhonebook::SetupColumns(ListViewUIControl* list, int layout) {
    if (!list) return;
    list->BeginColumnChanges();
    for (int column = list->GetColumnCount() - 1; column >= 1; --column) list->DeleteColumn(column);
    const int* percent = layout == kTwoColumnLayout ? kTwoColumnLayoutPercent : kFullLayoutPercent;
    for (int column = 0; column < kColumnCount; ++column) {
        CNvString title = TextResourceLoader::LoadStringW(kColumnTitles[column]);
        list->InsertColumn(column, -1, title, percent[column]);
    }
    // A list view keeps its first column when the others are deleted; the
    // new columns went in front of it, so it now stands last and goes.
    for (int column = list->GetColumnCount() - 1; column >= kColumnCount; --column) list->DeleteColumn(column);
    list->EndColumnChanges();
}

uint8_t* CPhonebook::SortDirectionsOfActiveList() {
    return m_activeIsMain ? m_mainSortDirections : m_memberSortDirections;
}

void CPhonebook::SortActiveList(int column) {
    ListViewUIControl* list = GetActiveList();
    if (!list || column < 0 || column >= kColumnCount) return;
    // Each list remembers a direction for each column. From 0, the first call sorts with false and
    // stores 1, the second sorts with true and stores 0. The range check above must come first, as
    // the column indexes the array.
    uint8_t& direction = SortDirectionsOfActiveList()[column];
    list->SortByColumn(column, direction != 0);
    direction = direction ? 0 : 1;
}

// --- rows of the active list ----------------------------------------------------

int CPhonebook::GetItemCount() const {
    ListViewUIControl* list = GetActiveList();
    return list ? list->GetItemCount() : 0;
}

int CPhonebook::GetSelectedCount() const {
    ListViewUIControl* list = GetActiveList();
    return list ? list->GetSelectedCount() : 0;
}

int CPhonebook::GetColumnCount() const {
    ListViewUIControl* list = GetActiveList();
    // -1 means no list, as distinct from a list with no columns.
    return list ? list->GetColumnCount() : -1;
}

int CPhonebook::GetSelectedIndex() const {
    ListViewUIControl* list = GetActiveList();
    // Several selected rows give -1 just as none do, so callers can rely on a single row being
    // meant.
    if (!list || list->GetSelectedCount() != 1) return -1;
    return list->GetNextSelected(0);
}

void CPhonebook::SelectOnly(int row) {
    ListViewUIControl* list = GetActiveList();
    // A row out of range leaves the present selection untouched.
    if (!list || row < 0 || row >= list->GetItemCount()) return;
    list->ClearSelection();
    list->SelectItem(row);
}

void CPhonebook::ClearSelection() {
    if (ListViewUIControl* list = GetActiveList()) list->ClearSelection();
}

void CPhonebook::SetRedraw(bool on) {
    if (ListViewUIControl* list = GetActiveList()) list->SetRedraw(on);
}

void CPhonebook::UpdateList() {
    if (ListViewUIControl* list = GetActiveList()) list->Repaint();
}

uint16_t CPhonebook::GetItemId(int row) const {
    ListViewUIControl* list = GetActiveList();
    if (!list) return kNoId;
    // The mask removes the sign extension: item data of -25536 gives back id 40000.
    return static_cast<uint16_t>(list->GetItemData(row) & 0xFFFF);
}

CNvString CPhonebook::GetItemText(int row, int column) const {
    CNvString text;
    if (ListViewUIControl* list = GetActiveList()) list->GetItemText(row, column, text, kItemTextChars);
    return text;
}

bool CPhonebook::IsEntryItem(int row) const {
    ListViewUIControl* list = GetActiveList();
    if (!list || row < 0 || row >= list->GetItemCount()) return true;
    return (list->GetItemData(row) & ~static_cast<LPARAM>(0xFFFF)) != kGroupMark;
}

CNvString CPhonebook::GetItemName(int row) const {
    CNvString text = GetItemText(row, 0);
    return IsEntryItem(row) ? text : BareGroupName(text);
}

// Fetches the row's record from the book by the row's name and fax number.
// A group row is looked up by its bare name, as the book holds it.
// The engine's status; 0 when the record was read.
template <class Record>
int CPhonebook::FetchRow(int row, Record* record) {
    // -1 is non-zero like a failed lookup, so callers that test for 0 treat it as a failure.
    if (!record) return -1;
    return m_database.GetEntry(record, GetItemName(row), GetItemFax(row), -1);
}

bool CPhonebook::ItemEquals(int row, const CNvString& name, const CNvString& fax, const CNvString& organisation,
                            const CNvString& phone, const CNvString& email, const CNvString& mailbox) {
    // Compares with the record in the book, not with the row's text, which GetItemText may cut
    // short. False also covers a record that could not be read; the fetch stands first because the
    // comparison needs a filled record.
    const EntryTexts texts = TextsOf(name, fax, organisation, phone, email, mailbox);
    return m_database.WithRecord(
        [&](auto* stored) { return FetchRow(row, stored) == 0 && RecordHoldsTexts(*stored, texts); });
}

// --- changing the book -------------------------------------------------------------

int CPhonebook::AddEntry(const CNvString& name, const CNvString& fax, const CNvString& organisation,
                         const CNvString& phone, const CNvString& email, const CNvString& mailbox, bool showMessages,
                         bool addToList) {
    const entryrules::Verdict verdict = CheckValues(name, fax, organisation, phone, email, mailbox);
    if (verdict == entryrules::Verdict::kBlankName) return kBlankName;
    if (verdict != entryrules::Verdict::kValid) return kInvalidValues;
    return AddCheckedEntry(TextsOf(name, fax, organisation, phone, email, mailbox), showMessages, addToList);
}

int CPhonebook::AddJudgedEntry(const entryrules::Values& values, int32_t* newId) {
    EntryTexts texts;
    for (int column = 0; column < kColumnCount; ++column)
        texts[column] = CNvString(std::wstring(values[static_cast<std::size_t>(column)].begin(),
                                               values[static_cast<std::size_t>(column)].end()));
    return AddCheckedEntry(texts, false, false, newId);
}

int CPhonebook::AddCheckedEntry(const EntryTexts& texts, bool showMessages, bool addToList, int32_t* newId) {
    return m_database.WithRecord([&](auto* record) {
        record->kind = texts[kColumnFax].IsEmpty() ? PB_KIND_GROUP : PB_KIND_ENTRY;
        PutTexts(record, texts);
        // Blank as it would be stored: a name of blanks only, or one the
        // format cannot hold.
        if (TextsOfRecord(*record, false)[kColumnName].IsBlank()) return kBlankName;
        int status = m_database.AddEntry(record, showMessages);
        if (status == 0 && newId) *newId = record->id;
        if (status == 0 && addToList) {
            ListViewUIControl* active = GetActiveList();
            if (active) InsertEntryRow(TextsOfRecord(*record, true), true, active->GetColumnCount());
            if (m_database.IsUnicode()) m_activeIsMain = 1;
            SortMainListByName();
        }
        return status;
    });
}

// A status the database has no words for (no book, an engine without
// batches) is still a change that could not be saved, and told as one.
static void TellBatchFailure(PhonebookDB& database, int status) {
    if (!database.ReportFailure(status)) database.ReportFailure(PB_STATUS_WRITE_FAULT);
}

bool CPhonebook::BeginBatch() {
    const int status = m_database.BeginBatch();
    if (status == PB_STATUS_OK) return true;
    TellBatchFailure(m_database, status);
    return false;
}

bool CPhonebook::CommitBatch() {
    const int status = m_database.CommitBatch();
    m_database.EndBatch();
    if (status == PB_STATUS_OK) return true;
    TellBatchFailure(m_database, status);
    return false;
}

void CPhonebook::AbandonBatch() {
    m_database.EndBatch();
}

bool CPhonebook::BeginTrialBatch() {
    return m_database.BeginBatch() == PB_STATUS_OK;
}

void CPhonebook::EndTrialBatch() {
    m_database.EndBatch();
}

std::optional<entryrules::BookEntry> CPhonebook::FindSameContact(const CNvString& name, const CNvString& fax,
                                                                 const CNvString& organisation, const CNvString& phone,
                                                                 const CNvString& email, const CNvString& mailbox,
                                                                 std::optional<int32_t> except) {
    return m_database.FindSameContact(TextsOf(name, fax, organisation, phone, email, mailbox).Values(), except);
}

bool CPhonebook::ModifySelectedEntry(const CNvString& name, const CNvString& fax, const CNvString& organisation,
                                     const CNvString& phone, const CNvString& email, const CNvString& mailbox) {
    SetActiveList(true);
    int row = GetSelectedIndex();
    if (row < 0 || !IsEntryItem(row)) return false;
    if (CheckValues(name, fax, organisation, phone, email, mailbox) != entryrules::Verdict::kValid) return false;
    const EntryTexts texts = TextsOf(name, fax, organisation, phone, email, mailbox);
    return m_database.WithRecord([&](auto* record) {
        if (const int status = FetchRow(row, record)) {
            m_database.ReportFailure(status);
            return false;
        }
        PutTexts(record, texts);
        if (m_database.ModifyEntry(record->id, record) != 0)
            return false;  // reported already: a duplicate name, a busy or unwritable book
        ShowEntryInRow(row, TextsOfRecord(*record, true), true);
        return true;
    });
}

void CPhonebook::DeleteSelected() {
    SetActiveList(true);
    ListViewUIControl* list = MainList();
    if (!list) return;
    const int selected = list->GetSelectedCount();
    if (selected == 0) return;

    // Works in three passes: read every selected record, delete them from the book, then remove
    // the rows. Reading first means that a failure part way through has changed nothing.
    m_records.clear();
    DeletePairs pairs;
    int unread = 0;
    {
        WaitCursor wait;
        m_database.WithRecord([&](auto* record) {
            for (int row = list->GetNextSelected(0); row >= 0; row = list->GetNextSelected(row + 1)) {
                const int status = FetchRow(row, record);
                // Such a row gets no pair, so it also stays in the list.
                if (status == PB_STATUS_NOT_FOUND) continue;  // gone from the book since the list was filled
                if (status != PB_STATUS_OK) {
                    unread = status;
                    break;
                }
                // Record and pair are added together, so that both lists run in the same order for
                // DeleteEntries.
                m_database.AppendEntry(*record, m_records);
                // The flag starts as false, and the row is removed below only if it has become
                // true.
                pairs.push_back({row, false});
            }
        });
    }
    // Nothing is deleted from a book that cannot be read now.
    if (m_database.ReportFailure(unread)) {
        m_records.clear();
        return;
    }

    m_database.DeleteEntries(m_records, pairs);

    if (selected > 1) list->SetRedraw(false);
    {
        WaitCursor wait;
        // From the last to the first, so the rows still to come keep their
        // numbers.
        for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
            // A pair still marked false keeps its row. With rows 2 and 5, deleting 2 first would
            // turn 5 into 4 and the second deletion would hit the wrong row.
            if (pair->second) list->DeleteItem(pair->first);
        }
        list->ClearSelection();
        // Has to mirror the condition that switched redrawing off, or the list would stay frozen.
        if (selected > 1) list->SetRedraw(true);
    }
}

bool CPhonebook::IsBookFull(bool showMessage) {
    int count = GetItemCount();
    // The count is that of the active list's rows. A negative one becomes 0, since the cast to
    // size_t would make it enormous.
    return m_database.CheckBookFull(static_cast<size_t>(count < 0 ? 0 : count), showMessage);
}

entryrules::Verdict CPhonebook::CheckValues(const CNvString& name, const CNvString& fax, const CNvString& organisation,
                                            const CNvString& phone, const CNvString& email,
                                            const CNvString& mailbox) const {
    return entryrules::CheckValues(TextsOf(name, fax, organisation, phone, email, mailbox).Values(), m_faxCharacters,
                                   m_mailboxCharacters);
}

bool CPhonebook::ValidateCharacters(const CNvString& /*name*/, const CNvString& fax, const CNvString& /*organisation*/,
                                    const CNvString& /*phone*/, const CNvString& /*email*/,
                                    const CNvString& mailbox) const {
    return m_faxCharacters.ContainsAll(ToU16(fax)) && m_mailboxCharacters.ContainsAll(ToU16(mailbox));
}

int CPhonebook::CopyItems(ListViewUIControl* source, ListViewUIControl* target) {
    if (!source || !target) return 0;
    int copied = 0;
    for (int row = source->GetItemCount() - 1; row >= 0; --row) {
        // A row that cannot be copied is left out of the count and does not stop the rest.
        if (source->CopyItemTo(row, kColumnCount, *target) >= 0) ++copied;
    }
    return copied;
}

// Id 40000 may be stored as 40000 or, sign-extended, as -25536, so both are searched for. Below
// 32768 the two are the same.
bool CPhonebook::ListContainsId(uint16_t id, ListViewUIControl* list) const {
    if (!list) return false;
    // Rows carry the id sign-extended; either 16-bit reading counts.
    return list->FindItemByData(static_cast<LPARAM>(static_cast<int16_t>(id))) >= 0 ||
           list->FindItemByData(static_cast<LPARAM>(id)) >= 0;
}

// --- groups -------------------------------------------------------------------------

bool CPhonebook::AllocateCurrentEntry() {
    return m_database.AllocateCurrentEntry();
}

void CPhonebook::FreeCurrentEntry() {
    m_database.FreeCurrentEntry();
}

bool CPhonebook::LoadCurrentGroup(int row) {
    // The current record is made or cleared before any check, so a failed load does not leave the
    // previous group's members in it.
    if (!m_database.HasCurrentEntry())
        m_database.AllocateCurrentEntry();
    else
        m_database.ClearCurrentEntry();
    // The row refers to the active list, and an entry row is refused.
    if (row < 0 || row >= GetItemCount() || IsEntryItem(row)) return false;
    const CNvString name = GetItemName(row);
    // The lambda allows for a null record, which counts as a failed load. The empty fax number
    // matches how AddEntry tells a group.
    return m_database.WithCurrentRecord(
        [&](auto* current) { return current && m_database.GetEntry(current, name, CNvString(), -1) == 0; });
}

unsigned CPhonebook::GetMemberCount() const {
    return m_database.GetCurrentMemberCount();
}

void CPhonebook::GetMemberIds(uint16_t* ids) const {
    // No size is passed along, so the caller's array needs room for GetMemberCount() ids.
    if (ids) m_database.CopyCurrentMemberIds(ids);
}

bool CPhonebook::RenameGroup(const CNvString& name) {
    return m_database.RenameGroup(name);
}

bool CPhonebook::CreateGroup(const CNvString& name, uint16_t* newId) {
    bool created = m_database.CreateGroup(name, newId, true);
    // The member list becomes active even when the group was not created; without a member list it
    // is the main one.
    SetActiveList(false);
    return created;
}

bool CPhonebook::AddToGroup(int groupId, int memberId) {
    // Changes the book only; the rows of both lists stay as they are until refilled.
    return m_database.AddToGroup(groupId, memberId);
}

bool CPhonebook::RemoveFromGroup(int groupId, int memberId) {
    return m_database.RemoveFromGroup(groupId, memberId);
}
