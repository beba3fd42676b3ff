/*
 * Serves one phonebook at a time to the program, over a BookService that does the reading and
 * writing. Initialize comes first; the engine library is loaded later, by the first call that
 * needs it, and its tables are then handed to the service once. Searches append their records to a
 * list, while single records pass through a current entry buffer, narrow or wide to suit the
 * book's format. LoadEntryById fills that buffer, and the name, id and member calls read from it.
 * Failures the user should see are shown in a message dialog.
 */
#include "storage/PhonebookDB.h"

#include <algorithm>
#include <cstring>

#include "resources/resource.h"
#include "storage/EntryTexts.h"
#include "storage/core/SearchPatterns.h"
#include "util/MessageDialog.h"
#include "util/MirroredLayout.h"
#include "util/TextResourceLoader.h"

namespace {

// Room reserved before a search or a member load.
const size_t kReservedRecords = 200;

}  // namespace

PhonebookDB::PhonebookDB() : m_book(SystemEngineAccess()) {
    m_mirroredLayout = IsMirroredLayout();
}

// Closed here, before any member is destroyed, because closing may need the engine tables that
// m_engine owns.
PhonebookDB::~PhonebookDB() {
    m_book.Close();
}

// Does not load the library: IsPresent merely looks for the file, and its answer is ignored
// because Load asks again. Until this has run, m_engine is null and IsEngineReady is false.
void PhonebookDB::Initialize(HWND owner, bool alternateTypeCodes) {
    m_owner = owner;
    m_alternateTypeCodes = alternateTypeCodes;
    if (!m_engine) m_engine = std::make_unique<EngineLibrary>();
    m_engine->IsPresent();
}

bool PhonebookDB::IsEngineReady() {
    if (!m_engine || !m_engine->Load()) return false;
    // Load succeeds at once on later calls, so the flag keeps the tables from being handed to the
    // service again each time.
    if (!m_engineHanded) {
        m_book.SetEngine(m_engine->Access());
        m_engineHanded = true;
    }
    return true;
}

// --- opening, creating, closing ---------------------------------------------

bool PhonebookDB::Open(const CNvString& fileName, bool readOnly) {
    // A copy: the name may be this database's own file name, which a failed
    // attempt empties.
    const CNvString name = fileName;
    // Set anew at each attempt, so that the text for an unsuitable path does not carry over to a
    // later failure of another kind.
    m_openFailureText = IDS_OPEN_FAILED;
    if (!name.IsEmpty() && IsEngineReady()) {
        Close();
        m_fileName = name;
        const int status = m_book.Open(ToU16(name), readOnly, storagecore::OpenFallback::kReadOnly);
        if (status == PB_STATUS_OK) return true;
        if (status == storagecore::kPathNotNarrow) m_openFailureText = IDS_PATH_NOT_NARROW;
    }
    // A failed open leaves the database closed, whatever was open before.
    Close();
    m_fileName.Empty();
    CNvString message;
    // Uses the local copy of the name, since m_fileName has just been emptied.
    message.Format(TextResourceLoader::LoadStringW(m_openFailureText), name.GetLpcwstr());
    ShowMessage(TextResourceLoader::LoadStringW(IDS_OPEN_FAILED_CAPTION), message,
                TextResourceLoader::LoadStringW(IDS_CLOSE));
    return false;
}

// Returns before Close when the name is empty or the engine is not ready, so a book already open
// stays open, unlike in Open. Failure is told by the result alone, without a message.
bool PhonebookDB::Create(const CNvString& fileName, bool unicode) {
    if (fileName.IsEmpty() || !IsEngineReady()) return false;
    const CNvString name = fileName;
    Close();
    m_fileName = name;
    return m_book.Create(ToU16(name), unicode) == PB_STATUS_OK;
}

// The file name is kept, so a name in m_fileName does not mean that a book is open; IsOpen asks
// the service as well.
void PhonebookDB::Close() {
    m_book.Close();
    if (m_narrowCurrent) ClearPBE(m_narrowCurrent.get());
}

bool PhonebookDB::IsOpen() const {
    return !m_fileName.IsEmpty() && m_book.IsOpen();
}

// --- searching ----------------------------------------------------------------

void PhonebookDB::SetSearchText(const CNvString& searchText) {
    // Lowered with the system's rules first, so the patterns read as the
    // user's text in lower case; the pieces are the rule the command line
    // shares.
    CNvString text = searchText;
    text.MakeLower();
    m_book.SetPatterns(storagecore::SearchPatternPieces(ToU16(text)));
}

int PhonebookDB::FindEntries(EntryList& list, bool includeGroups) {
    return FindAll(list, includeGroups, kMaxFoundRecords);
}

// Searches with the patterns last given to SetSearchText, so set them first, with an empty text if
// no old search should apply. The callback appends before it tests the limit: with a limit of 200,
// the 200th record is kept and then ends the search. Without a ready engine or an open book the
// result is 0 and the list empty.
int PhonebookDB::FindAll(EntryList& list, bool includeGroups, size_t limit) {
    list.clear();
    list.reserve(kReservedRecords);
    if (!IsEngineReady() || !m_book.IsOpen()) return 0;
    return m_book.Find(includeGroups, [&](const storagecore::BookRecord& record) {
        AppendRecord(record, list);
        return list.size() < limit;
    });
}

// Works on the group in the current entry buffer, so LoadEntryById must have loaded it. Ids that
// cannot be read and members that are themselves groups are passed over: of 5 ids with one
// unreadable and one a group, 3 are appended.
void PhonebookDB::FindGroupMembers(EntryList& list) {
    list.clear();
    list.reserve(kReservedRecords);
    const unsigned count = GetCurrentMemberCount();
    if (!IsEngineReady() || count == 0) return;
    std::vector<uint16_t> ids(count);
    CopyCurrentMemberIds(ids.data());
    for (uint16_t id : ids) {
        storagecore::BookRecord member;
        if (m_book.Get(id, &member) == PB_STATUS_OK && !member.isGroup) AppendRecord(member, list);
    }
}

// --- single records -------------------------------------------------------------

PBEPtr PhonebookDB::MakeNarrowEntry() const {
    return PBEPtr(NewPBE(m_book.IsUnicode() ? 0 : m_book.UserFieldCount()));
}

WPBEPtr PhonebookDB::MakeWideEntry() const {
    return WPBEPtr(NewWPBE(m_book.IsUnicode() ? m_book.UserFieldCount() : 0));
}

// Guards the engine calls that fill a caller's record: the record type must match the book's
// format, and the record needs room for the book's user fields. One with room for 2 fields is
// refused by a book that has 3. The engine is made ready before the book is asked anything.
bool PhonebookDB::Serves(const PBE* entry) {
    return entry && IsEngineReady() && m_book.HasNarrowSet() && m_book.IsOpen() && !m_book.IsUnicode() &&
           FieldCapacity(entry) >= m_book.UserFieldCount();
}

bool PhonebookDB::Serves(const WPBE* entry) {
    return entry && IsEngineReady() && m_book.HasWideSet() && m_book.IsOpen() && m_book.IsUnicode() &&
           FieldCapacity(entry) >= m_book.UserFieldCount();
}

int PhonebookDB::GetEntry(PBE* entry, const CNvString& name, const CNvString& fax, int id) {
    if (!Serves(entry)) return -1;
    return m_book.GetEntry(entry, ToU16(name), ToU16(fax), id);
}

int PhonebookDB::GetEntry(WPBE* entry, const CNvString& name, const CNvString& fax, int id) {
    if (!Serves(entry)) return -1;
    return m_book.GetEntry(entry, ToU16(name), ToU16(fax), id);
}

// The buffer is cleared before the read, so nothing of the record loaded earlier remains in it
// when the read fails.
bool PhonebookDB::LoadEntryById(int id) {
    if (!AllocateCurrentEntry()) return false;
    return WithCurrentRecord([&](auto* entry) { return GetEntry(entry, CNvString(), CNvString(), id) == 0; });
}

// --- the current entry buffer --------------------------------------------------

namespace {

// Keeps a buffer made for the same number of user fields and replaces any other: after a book with
// 3 fields, one with 5 gets a new buffer. Contents of a kept buffer are not cleared here;
// AllocateCurrentEntry does that.
template <class Ptr, class Make>
void EnsureBuffer(Ptr& current, unsigned fieldCount, Make make) {
    if (current && MadeForFieldCount(current.get()) != fieldCount) current.reset();
    if (!current) current.reset(make(fieldCount));
}

}  // namespace

bool PhonebookDB::EnsureCurrentEntry() {
    const unsigned fieldCount = m_book.UserFieldCount();
    if (IsUnicode())
        EnsureBuffer(m_wideCurrent, fieldCount, NewWPBE);
    else
        EnsureBuffer(m_narrowCurrent, fieldCount, NewPBE);
    return HasCurrentEntry();
}

bool PhonebookDB::AllocateCurrentEntry() {
    bool made = EnsureCurrentEntry();
    ClearCurrentEntry();
    return made;
}

void PhonebookDB::FreeCurrentEntry() {
    m_narrowCurrent.reset();
    m_wideCurrent.reset();
}

void PhonebookDB::ClearCurrentEntry() {
    WithCurrentRecord([](auto* entry) {
        // The buffer may not exist yet, or its allocation may have failed.
        if (entry) ClearEntry(entry);
    });
}

bool PhonebookDB::HasCurrentEntry() const {
    return IsUnicode() ? m_wideCurrent != nullptr : m_narrowCurrent != nullptr;
}

// Gives -1 when there is no buffer for the open book's format.
int PhonebookDB::GetCurrentEntryId() const {
    if (IsUnicode()) return m_wideCurrent ? m_wideCurrent->id : -1;
    return m_narrowCurrent ? m_narrowCurrent->id : -1;
}

CNvString PhonebookDB::GetCurrentEntryName() const {
    if (IsUnicode()) return m_wideCurrent ? FromU16(ValuesOf(*m_wideCurrent)[entryrules::kName]) : CNvString();
    return m_narrowCurrent ? FromU16(ValuesOf(*m_narrowCurrent)[entryrules::kName]) : CNvString();
}

unsigned PhonebookDB::GetCurrentMemberCount() const {
    unsigned count = 0;
    if (IsUnicode() && m_wideCurrent) count = m_wideCurrent->memberCount;
    if (!IsUnicode() && m_narrowCurrent) count = m_narrowCurrent->memberCount;
    // The count comes from the stored record, so it is capped before callers size arrays by it or
    // read that many ids.
    return std::min<unsigned>(count, PB_MAX_MEMBERS);
}

// The caller's array must have room for GetCurrentMemberCount ids. A count above zero also proves
// that the buffer read below exists.
unsigned PhonebookDB::CopyCurrentMemberIds(uint16_t* ids) const {
    unsigned count = GetCurrentMemberCount();
    if (count == 0 || !ids) return 0;
    const uint16_t* members = IsUnicode() ? m_wideCurrent->members : m_narrowCurrent->members;
    std::copy(members, members + count, ids);
    return count;
}

// --- the message dialog ----------------------------------------------------------

bool PhonebookDB::ReportFailure(int status) {
    UINT text = 0;
    switch (status) {
    case PB_STATUS_BUSY: text = IDS_BOOK_BUSY; break;
    case PB_STATUS_READ_ONLY:
    case PB_STATUS_WRITE_FAULT: text = IDS_BOOK_NOT_WRITTEN; break;
    case PB_STATUS_READ_FAULT:
    case PB_STATUS_CORRUPT: text = IDS_BOOK_NOT_READ; break;
    case PB_STATUS_CHANGED: text = IDS_BOOK_CHANGED; break;
    default: return false;
    }
    CNvString message;
    message.Format(TextResourceLoader::LoadStringW(text), m_fileName.GetLpcwstr());
    const CNvString caption = TextResourceLoader::LoadStringW(IDS_BOOK_PROBLEM_CAPTION);
    // A result of -1 falls back to the system's message box, so that the failure is still shown.
    if (ShowMessage(caption, message, TextResourceLoader::LoadStringW(IDS_CLOSE)) == -1)
        MessageBoxW(MessageOwner(m_owner), message, caption, MB_OK | MB_ICONWARNING);
    return true;
}

INT_PTR PhonebookDB::ShowMessage(const CNvString& caption, const CNvString& text, const CNvString& button) {
    MessageDialog dialog(caption, text, button, MessageDialog::CloseBox::Ends);
    dialog.SetMirrored(m_mirroredLayout != 0);
    return dialog.DoModal(MessageOwner(m_owner));
}

// --- damage ---------------------------------------------------------------------

bool PhonebookDB::GetDamage(unsigned* recordsLost, std::vector<CNvString>* lostNames) {
    *recordsLost = 0;
    // Both results are reset before any check, so they hold zero and an empty list whenever false
    // is returned.
    lostNames->clear();
    if (!IsOpen()) return false;
    storagecore::BookDamage damage;
    if (m_book.GetDamage(&damage) != 0 || !damage.found) return false;
    *recordsLost = damage.recordsLost;
    for (const storagecore::BookRecord& lost : damage.lost)
        lostNames->push_back(FromU16(lost.values[entryrules::kName]));
    return true;
}

bool PhonebookDB::WriteRepairedCopy(const CNvString& target) {
    if (!IsOpen() || !m_engine) return false;
    // The damaged file is copied as it is and the copy written afresh: the
    // engine keeps every record that is intact and gives no lost id again.
    if (!CopyFileW(m_fileName.GetLpcwstr(), target.GetLpcwstr(), TRUE)) return false;
    // A second service on the same engine tables, so the damaged book stays open in m_book while
    // the copy is rewritten.
    storagecore::BookService copy(m_engine->Access());
    int status = copy.Open(ToU16(target), false);
    if (status == 0) status = copy.Compact();
    copy.Close();
    // Runs after Close, as an open file could block the deletion. It can remove nothing of the
    // user's: CopyFileW was told to fail if the target existed, so this file was made here.
    if (status != 0) DeleteFileW(target.GetLpcwstr());
    return status == 0;
}
