#include "storage/PhonebookDB.h"

#include <algorithm>
#include <cstring>

#include "resources/resource.h"
#include "storage/EngineLibrary.h"
#include "storage/PhonebookModes.h"
#include "storage/core/SearchPatterns.h"
#include "util/MessageDialog.h"
#include "util/MirroredLayout.h"
#include "util/TextResourceLoader.h"

namespace {

// Room reserved before a search or a member load.
const size_t kReservedRecords = 200;

}  // namespace

PhonebookDB::PhonebookDB() : m_narrowHeader(), m_wideHeader() {
    m_narrowHeader.hFile = -1;
    m_wideHeader.hFile = -1;
    m_mirroredLayout = IsMirroredLayout();
}

PhonebookDB::~PhonebookDB() {
    EndBatch();
    if (m_narrowHeader.hFile != -1) NarrowMode::CloseFile(m_narrowHeader);
    if (m_wideHeader.hFile != -1) WideMode::CloseFile(m_wideHeader);
    m_narrowPatterns.Empty();
    m_widePatterns.Empty();
    m_narrowFunctions.reset();
    m_wideFunctions.reset();
    m_operatingSystem.UnloadModule(m_engine);
}

void PhonebookDB::Initialize(HWND owner, bool alternateTypeCodes) {
    m_owner = owner;
    m_alternateTypeCodes = alternateTypeCodes;
    m_unicode = 1;
    m_enginePath = EngineLibraryPath();
    m_enginePresent = m_operatingSystem.FileExists(m_enginePath);
}

bool PhonebookDB::IsEngineReady() {
    if (m_engineLoaded) return true;
    if (m_enginePath.IsEmpty()) return false;
    // A missing engine is looked for again at every check; once found, the
    // file is taken as present.
    if (!m_enginePresent) {
        m_enginePresent = m_operatingSystem.FileExists(m_enginePath);
        if (!m_enginePresent) return false;
    }
    if (!m_engine) {
        m_engine = m_operatingSystem.LoadModule(m_enginePath, false);
        if (!m_engine) return false;  // tried again at the next check
    }
    m_wideFunctions = LoadWideEngineFunctions(m_engine);
    m_narrowFunctions = LoadNarrowEngineFunctions(m_engine);
    m_batchFunctions = LoadEngineBatchFunctions(m_engine);
    m_maintenanceFunctions = LoadEngineMaintenanceFunctions(m_engine);
    m_wideAvailable = m_wideFunctions != nullptr;
    m_narrowAvailable = m_narrowFunctions != nullptr;
    m_engineLoaded = m_wideAvailable || m_narrowAvailable;
    return m_engineLoaded != 0;
}

// --- opening, creating, closing ---------------------------------------------

bool PhonebookDB::Open(const CNvString& fileName, bool readOnly) {
    // A copy: the name may be this database's own file name, which a failed
    // attempt empties.
    CNvString name = fileName;
    m_unicode = 1;
    return OpenAttempt(name, readOnly, 0);
}

bool PhonebookDB::OpenAttempt(const CNvString& fileName, bool readOnly, int attempt) {
    bool failed = fileName.IsEmpty() || !IsEngineReady() || attempt > 2;
    if (attempt == 0) m_openFailureText = IDS_OPEN_FAILED;
    if (!failed) {
        Close();
        m_fileName = fileName;
        m_readOnly = readOnly;
        bool useWide = m_unicode && m_wideAvailable;
        bool tryOtherSet =
            useWide ? OpenWith<WideMode>(fileName, readOnly, failed) : OpenWith<NarrowMode>(fileName, readOnly, failed);
        if (tryOtherSet) return OpenAttempt(fileName, readOnly, attempt + 1);
    }
    if (!failed) return true;

    ResetAfterFailedOpen();
    CNvString message;
    message.Format(TextResourceLoader::LoadStringW(m_openFailureText), fileName.GetLpcwstr());
    ShowMessage(TextResourceLoader::LoadStringW(IDS_OPEN_FAILED_CAPTION), message,
                TextResourceLoader::LoadStringW(IDS_CLOSE));
    return false;
}

// One open through the set of mode M. Returns true when the file turned out
// to need the other set, which is then available: the caller makes the next
// attempt. Marks failed when this attempt cannot end with an open book.
template <class M>
bool PhonebookDB::OpenWith(const CNvString& fileName, bool readOnly, bool& failed) {
    typename M::Header& header = M::HeaderOf(*this);
    typename M::Functions* functions = M::FunctionsOf(*this);
    typename M::PathArgument name(fileName);
    if (!name.Get()) {
        // The narrow set cannot reach this path (see NarrowPathArgument).
        header.hFile = -1;
        failed = true;
        m_openFailureText = IDS_PATH_NOT_NARROW;
        return false;
    }
    int status = 0;
    functions->OpenPhonebook(&header, name.Get(), readOnly ? 1 : 0, &status);
    if (status != 0) {
        // A file that cannot be written is still shown, read-only.
        status = 0;
        functions->OpenPhonebook(&header, name.Get(), 1, &status);
        if (status != 0) {
            header.hFile = -1;
            failed = true;
            return false;
        }
        m_readOnly = 1;
    }
    bool badSignature = header.signature != M::kSignature;
    m_unicode = header.formatMarker != 0;
    if (M::NeedsOtherSet(header)) {
        M::CloseFile(header);
        header.hFile = -1;
        ResetHeaderWords(header);
        bool otherAvailable = M::kUnicode ? m_narrowAvailable : m_wideAvailable;
        if (otherAvailable) return true;
        // An engine without the set this format needs cannot open the file.
        failed = true;
        return false;
    }
    if (badSignature) {
        M::CloseFile(header);
        header.hFile = -1;
        failed = true;
    }
    return false;
}

void PhonebookDB::ResetAfterFailedOpen() {
    m_fileName.Empty();
    m_narrowHeader.hFile = -1;
    m_wideHeader.hFile = -1;
    m_readOnly = 1;
    ResetHeaderWords(m_narrowHeader);
    ResetHeaderWords(m_wideHeader);
}

bool PhonebookDB::Create(const CNvString& fileName, bool unicode) {
    if (fileName.IsEmpty() || !IsEngineReady()) return false;
    CNvString name = fileName;
    Close();
    m_fileName = name;
    m_unicode = unicode;
    m_readOnly = 0;
    return unicode ? CreateWith<WideMode>(name) : CreateWith<NarrowMode>(name);
}

template <class M>
bool PhonebookDB::CreateWith(const CNvString& fileName) {
    if (!M::IsAvailable(*this)) return false;
    typename M::Header& header = M::HeaderOf(*this);
    PrepareCreate(header);
    typename M::PathArgument name(fileName);
    if (!name.Get()) return false;
    int status = 0;
    M::FunctionsOf(*this)->CreatePhonebook(&header, name.Get(), &status);
    if (status == 0 && header.signature == M::kSignature) return true;
    // A failed create leaves the database closed.
    if (status == 0 && header.hFile != 0 && header.hFile != -1) M::CloseFile(header);
    header.hFile = -1;
    ResetHeaderWords(header);
    return false;
}

template <class M>
void PhonebookDB::CloseSet() {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1) return;
    M::CloseFile(header);
    header.hFile = -1;
    ResetHeaderWords(header);
}

void PhonebookDB::Close() {
    EndBatch();
    CloseSet<NarrowMode>();
    CloseSet<WideMode>();
    if (m_narrowCurrent) ClearPBE(m_narrowCurrent.get());
}

bool PhonebookDB::IsOpen() const {
    int32_t handle = m_unicode ? m_wideHeader.hFile : m_narrowHeader.hFile;
    return !m_fileName.IsEmpty() && handle != -1;
}

// --- searching ----------------------------------------------------------------

void PhonebookDB::SetSearchText(const CNvString& searchText) {
    // Lowered with the system's rules first, so the patterns read as the
    // user's text in lower case; the pieces are the rule the command line
    // shares.
    CNvString text = searchText;
    text.MakeLower();
    const std::wstring& units = text.str();
    const auto pieces = storagecore::SearchPatternPieces(
        std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));

    SearchPatternList& patterns = GetSearchPatterns();
    patterns.Empty();
    for (const std::u16string& piece : pieces) {
        if (m_unicode)
            patterns.AddWide(reinterpret_cast<const wchar_t*>(piece.data()), piece.size());
        else
            patterns.AddNarrowText(
                CNvString(reinterpret_cast<const wchar_t*>(piece.data()), static_cast<int>(piece.size())));
    }
}

int PhonebookDB::FindEntries(EntryList& list, bool includeGroups) {
    return FindAll(list, includeGroups, kMaxFoundRecords);
}

int PhonebookDB::FindAll(EntryList& list, bool includeGroups, size_t limit) {
    return m_unicode ? FindWith<WideMode>(list, includeGroups, limit)
                     : FindWith<NarrowMode>(list, includeGroups, limit);
}

template <class M>
int PhonebookDB::FindWith(EntryList& list, bool includeGroups, size_t limit) {
    list.clear();
    list.reserve(kReservedRecords);
    if (!IsEngineReady() || !M::IsAvailable(*this)) return 0;
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1) return 0;
    typename M::EntryPtr entry = M::MakeEntry(*this);
    PbSearchPatternList patterns = M::PatternsOf(*this).Get();
    int cursor = -1;
    int done = 0;
    do {
        M::ClearEntry(entry.get());
        int found = M::FunctionsOf(*this)->FindFirstOrNext2(&header, entry.get(), patterns, &cursor, &done);
        if (found && (entry->kind == PB_KIND_ENTRY || includeGroups)) AppendEntry(*entry, list);
    } while (!done && list.size() < limit);
    // "Done" also ends an enumeration that could not read the book; the
    // engine leaves the reason in the header.
    return done ? header.engineWord4 : 0;
}

void PhonebookDB::FindGroupMembers(EntryList& list) {
    if (m_unicode)
        FindMembersWith<WideMode>(list);
    else
        FindMembersWith<NarrowMode>(list);
}

template <class M>
void PhonebookDB::FindMembersWith(EntryList& list) {
    list.clear();
    list.reserve(kReservedRecords);
    typename M::Entry* group = M::CurrentOf(*this).get();
    if (!IsEngineReady() || !group || group->memberCount == 0) return;
    unsigned count = std::min<unsigned>(group->memberCount, PB_MAX_MEMBERS);
    std::vector<uint16_t> ids(group->members, group->members + count);
    typename M::EntryPtr member = M::MakeEntry(*this);
    for (uint16_t id : ids) {
        M::ClearEntry(member.get());
        if (GetEntry(member.get(), CNvString(), CNvString(), id) == 0 && member->kind == PB_KIND_ENTRY)
            AppendEntry(*member, list);
    }
}

// --- single records -------------------------------------------------------------

PBEPtr PhonebookDB::MakeNarrowEntry() const {
    return PBEPtr(NewPBE(m_narrowHeader.userFieldCount));
}

WPBEPtr PhonebookDB::MakeWideEntry() const {
    return WPBEPtr(NewWPBE(m_wideHeader.userFieldCount));
}

namespace {

// A book is open, and the buffer can take as many user fields as the header
// reports (a buffer made for another book may hold fewer).
template <class M>
bool FitsHeader(const typename M::Entry* entry, const typename M::Header& header) {
    return entry && header.hFile != -1 && FieldCapacity(entry) >= header.userFieldCount;
}

}  // namespace

int PhonebookDB::GetEntry(PBE* entry, const CNvString& name, const CNvString& fax, int id) {
    if (!IsEngineReady() || !m_narrowAvailable || !FitsHeader<NarrowMode>(entry, m_narrowHeader)) return -1;
    NarrowArgument narrowName(name), narrowFax(fax);
    int status = 0;
    m_narrowFunctions->GetEntry(&m_narrowHeader, entry, narrowName.Get(), narrowFax.Get(), id, &status);
    return status;
}

int PhonebookDB::GetEntry(WPBE* entry, const CNvString& name, const CNvString& fax, int id) {
    if (!IsEngineReady() || !m_wideAvailable || !FitsHeader<WideMode>(entry, m_wideHeader)) return -1;
    int status = 0;
    m_wideFunctions->GetEntry(&m_wideHeader, entry, name.GetLpcwstr(), fax.GetLpcwstr(), id, &status);
    return status;
}

bool PhonebookDB::LoadEntryById(int id) {
    if (!AllocateCurrentEntry()) return false;
    return m_unicode ? GetEntry(m_wideCurrent.get(), CNvString(), CNvString(), id) == 0
                     : GetEntry(m_narrowCurrent.get(), CNvString(), CNvString(), id) == 0;
}

// --- the current entry buffer --------------------------------------------------

bool PhonebookDB::AllocateCurrentEntry() {
    bool made = m_unicode ? EnsureCurrentEntry<WideMode>() : EnsureCurrentEntry<NarrowMode>();
    ClearCurrentEntry();
    return made;
}

void PhonebookDB::FreeCurrentEntry() {
    m_narrowCurrent.reset();
    m_wideCurrent.reset();
}

void PhonebookDB::ClearCurrentEntry() {
    if (m_unicode && m_wideCurrent) ClearWPBE(m_wideCurrent.get());
    if (!m_unicode && m_narrowCurrent) ClearPBE(m_narrowCurrent.get());
}

bool PhonebookDB::HasCurrentEntry() const {
    return m_unicode ? m_wideCurrent != nullptr : m_narrowCurrent != nullptr;
}

int PhonebookDB::GetCurrentEntryId() const {
    if (m_unicode) return m_wideCurrent ? m_wideCurrent->id : -1;
    return m_narrowCurrent ? m_narrowCurrent->id : -1;
}

CNvString PhonebookDB::GetCurrentEntryName() const {
    if (m_unicode) return m_wideCurrent ? TextOf(m_wideCurrent->name, PB_NAME_UNITS) : CNvString();
    return m_narrowCurrent ? TextOf(m_narrowCurrent->name, PB_NAME_UNITS) : CNvString();
}

unsigned PhonebookDB::GetCurrentMemberCount() const {
    unsigned count = 0;
    if (m_unicode && m_wideCurrent) count = m_wideCurrent->memberCount;
    if (!m_unicode && m_narrowCurrent) count = m_narrowCurrent->memberCount;
    return std::min<unsigned>(count, PB_MAX_MEMBERS);
}

unsigned PhonebookDB::CopyCurrentMemberIds(uint16_t* ids) const {
    unsigned count = GetCurrentMemberCount();
    if (count == 0 || !ids) return 0;
    const uint16_t* members = m_unicode ? m_wideCurrent->members : m_narrowCurrent->members;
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
    lostNames->clear();
    if (!m_maintenanceFunctions || !IsOpen()) return false;
    PbDamage damage = {};
    int status = 0;
    if (m_unicode)
        m_maintenanceFunctions->WPbGetDamage(&m_wideHeader, &damage, 0, nullptr, &status);
    else
        m_maintenanceFunctions->PbGetDamage(&m_narrowHeader, &damage, 0, nullptr, &status);
    if (status != 0 || !damage.found) return false;
    *recordsLost = damage.recordsLost;
    for (uint32_t i = 0; i < damage.recordsNamed; ++i) {
        // Name and fax number only: no field or member buffers.
        if (m_unicode) {
            WPBE lost = {};
            m_maintenanceFunctions->WPbGetDamage(&m_wideHeader, nullptr, static_cast<int>(i), &lost, &status);
            if (status == 0) lostNames->push_back(CNvString(lost.name));
        } else {
            PBE lost = {};
            m_maintenanceFunctions->PbGetDamage(&m_narrowHeader, nullptr, static_cast<int>(i), &lost, &status);
            wchar_t name[PB_NAME_UNITS] = {};
            if (status == 0 && MultiByteToWideChar(CP_ACP, 0, lost.name, -1, name, PB_NAME_UNITS) > 0)
                lostNames->push_back(CNvString(name));
        }
    }
    return true;
}

template <class M>
bool PhonebookDB::RepairedCopyWith(const CNvString& target) {
    typename M::PathArgument name(target);
    if (!name.Get()) return false;
    typename M::Header header;
    std::memset(&header, 0, sizeof header);
    header.hFile = -1;
    int status = -1;
    M::FunctionsOf(*this)->OpenPhonebook(&header, name.Get(), 0, &status);
    if (status == 0) {
        if constexpr (M::kUnicode)
            m_maintenanceFunctions->WPbCompactPhonebook(&header, &status);
        else
            m_maintenanceFunctions->PbCompactPhonebook(&header, &status);
    }
    if (header.hFile != -1) M::CloseFile(header);
    return status == 0;
}

bool PhonebookDB::WriteRepairedCopy(const CNvString& target) {
    if (!m_maintenanceFunctions || !IsOpen()) return false;
    // The damaged file is copied as it is and the copy written afresh: the
    // engine keeps every record that is intact and gives no lost id again.
    if (!CopyFileW(m_fileName.GetLpcwstr(), target.GetLpcwstr(), TRUE)) return false;
    const bool written = m_unicode ? RepairedCopyWith<WideMode>(target) : RepairedCopyWith<NarrowMode>(target);
    if (!written) DeleteFileW(target.GetLpcwstr());
    return written;
}
