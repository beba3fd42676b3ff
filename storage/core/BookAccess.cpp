/*
 * Reads and changes a phone book through the engine's narrow or wide function set, behind one
 * interface of UTF-16 records. Open and Create settle which set is used and keep the choice in
 * m_unicode; later calls go by that flag to a template run with the Wide or Narrow traits. Each
 * set has its own header, in which a file handle of -1 means closed. Records pass through an
 * EntryBuffer that owns the memory the engine works on. While m_batch is set, additions go into
 * the batch, and changes, removals and compacting are refused until EndBatch.
 */
#include "storage/core/BookAccess.h"

#include <algorithm>
#include <cstring>

#include "storage/core/EntryRecord.h"

namespace storagecore {

namespace {

// An entry buffer of either set, made and owned here: the record, its field
// pointers, one zero-filled 60-unit buffer per user field and the member ids.
template <class Entry, class Char>
class EntryBuffer {
public:
    // There are at least PB_USER_FIELDS buffers even when the book reports fewer, because the
    // fixed fields are reached by index. m_fields takes its size from m_pointers, so m_pointers
    // must stay declared before it.
    explicit EntryBuffer(unsigned fieldCount)
        : m_pointers(std::max<unsigned>(fieldCount, PB_USER_FIELDS)),
          m_fields(m_pointers.size() * PB_FIELD_UNITS),
          m_members(PB_MAX_MEMBERS) {
        Clear();
    }
    // Wiping the record also wipes its pointers, so they are set again here; this undoes any
    // change made to them during a call as well. The member ids are not cleared: with memberCount
    // at 0 none of them is read.
    void Clear() {
        std::memset(&m_record, 0, sizeof m_record);
        m_record.kind = PB_KIND_ENTRY;
        std::fill(m_fields.begin(), m_fields.end(), Char());
        for (size_t i = 0; i < m_pointers.size(); ++i) m_pointers[i] = &m_fields[i * PB_FIELD_UNITS];
        m_record.fields = m_pointers.data();
        m_record.members = m_members.data();
    }
    // The record points into this object's vectors, so it is good only while the buffer lives, and
    // a copy of the buffer would still point into the first one.
    Entry* Get() { return &m_record; }

private:
    Entry m_record;
    std::vector<Char*> m_pointers;
    std::vector<Char> m_fields;
    std::vector<uint16_t> m_members;
};

// A search pattern list as the find calls take it: holder pointers ended by
// a holder without text.
template <class Char>
class PatternList {
public:
    // Brings each text to exactly PB_NAME_UNITS, padded with zeros or cut.
    void Add(const std::vector<Char>& text) {
        m_texts.push_back(text);
        m_texts.back().resize(PB_NAME_UNITS, Char());
    }
    // Two patterns give three holders, the last with a null text as the end mark; no patterns give
    // the end mark alone. The holders get their final count before any address is taken, as a
    // later reallocation would leave the pointers dangling. The result points into this object, so
    // it must outlive the find calls, and Add must not follow.
    PbSearchPatternList Get() {
        m_holders.assign(m_texts.size() + 1, SearchPatternHolder{});
        m_pointers.clear();
        for (size_t i = 0; i < m_holders.size(); ++i) {
            m_holders[i].text = i < m_texts.size() ? m_texts[i].data() : nullptr;
            m_holders[i].refCount = 1;
            m_holders[i].owner = 1;
            m_pointers.push_back(&m_holders[i]);
        }
        return m_pointers.data();
    }

private:
    std::vector<std::vector<Char>> m_texts;
    std::vector<SearchPatternHolder> m_holders;
    std::vector<SearchPatternHolder*> m_pointers;
};

}  // namespace

namespace {

// A group carries nothing but its name here; its members are added by ReadMembers.
BookRecord RecordFromValues(int id, bool isGroup, const entryrules::Values& v) {
    BookRecord r;
    r.id = id;
    r.isGroup = isGroup;
    r.name = v[entryrules::kName];
    if (isGroup) return r;
    r.fax = v[entryrules::kFax];
    r.organisation = v[entryrules::kOrganisation];
    r.phone = v[entryrules::kPhone];
    r.email = v[entryrules::kEmail];
    // The old format's right alignment is how it stores, not what it holds.
    const size_t lead = v[entryrules::kMailbox].find_first_not_of(u' ');
    // A stored "   12" becomes "12", and a value of spaces only becomes empty.
    r.mailbox = lead == std::u16string::npos ? std::u16string() : v[entryrules::kMailbox].substr(lead);
    return r;
}

// The values go by position, in the order of the entryrules field indices, so a change of that
// order must be made here too.
entryrules::Values ValuesOf(const BookRecord& r) {
    return {r.name, r.fax, r.organisation, r.phone, r.email, r.mailbox};
}

// The count comes from the record, so it is capped at the size of the id buffer. The record's
// isGroup must be set before the call; an entry keeps an empty list.
template <class Entry>
void ReadMembers(const Entry& e, BookRecord* r) {
    if (r->isGroup) r->members.assign(e.members, e.members + std::min<unsigned>(e.memberCount, PB_MAX_MEMBERS));
}

}  // namespace

// What the wide set does differently, as traits. The templates below reach the engine through
// these names, so a member they use must exist here and in Narrow with the same meaning.
struct BookAccess::Wide {
    using Header = WPB;
    using Entry = WPBE;
    using Char = PbWChar;
    using Functions = WideEngineFunctions;
    static constexpr uint16_t kSignature = PB_SIGNATURE_WIDE;
    static Header& HeaderOf(BookAccess& a) { return *a.m_wideHeader; }
    static const Functions* FunctionsOf(const BookAccess& a) { return a.m_engine.wide; }
    static void CloseFile(const BookAccess& a, int32_t file) { a.m_engine.closeWide(file); }
    // The wide set can open a book that belongs to the narrow one; the zero marker tells Open to
    // close it and start again.
    static bool NeedsOtherSet(const Header& h) { return h.formatMarker == 0; }
    // Takes the handle from m_batch, so a batch must be running; PutWith checks that first.
    static void BatchAdd(const BookAccess& a, Header* h, Entry* e, int* status) {
        a.m_engine.batch->WPbBatchAddEntry(h, a.m_batch, e, status);
    }
    static void GetDamage(const BookAccess& a, Header* h, PbDamage* d, int index, Entry* e, int* status) {
        a.m_engine.maintenance->WPbGetDamage(h, d, index, e, status);
    }

    // A string_view has no terminator of its own, so one is added for the engine.
    static std::vector<Char> Argument(const BookAccess&, std::u16string_view text, bool* ok) {
        *ok = true;
        std::vector<Char> out(text.begin(), text.end());
        out.push_back(0);
        return out;
    }
    static void Pattern(const BookAccess&, std::u16string_view text, Char* buffer) {
        entryrules::PutUnits(buffer, PB_NAME_UNITS, text);
    }
    static BookRecord Read(const BookAccess&, const Entry& e) {
        const entryrules::RecordTexts texts = entryrules::TextsOfRecord(e);
        BookRecord r = RecordFromValues(e.id, texts.isGroup, texts.values);
        ReadMembers(e, &r);
        return r;
    }
    // Neither the id nor the members are written. PutWith sets the id for a change and reads it
    // back after an addition; members go through AddToGroup and RemoveFromGroup.
    static void Put(const BookAccess&, const BookRecord& r, Entry* e) {
        e->kind = r.isGroup ? PB_KIND_GROUP : PB_KIND_ENTRY;
        entryrules::PutValues(e, ValuesOf(r));
    }
};

// The narrow counterpart, with char records. Text crosses between UTF-16 and ANSI through the
// engine access's toAnsi and fromAnsi.
struct BookAccess::Narrow {
    using Header = PB;
    using Entry = PBE;
    using Char = char;
    using Functions = NarrowEngineFunctions;
    static constexpr uint16_t kSignature = PB_SIGNATURE_NARROW;
    static Header& HeaderOf(BookAccess& a) { return *a.m_narrowHeader; }
    static const Functions* FunctionsOf(const BookAccess& a) { return a.m_engine.narrow; }
    static void CloseFile(const BookAccess& a, int32_t file) { a.m_engine.closeNarrow(file); }
    static bool NeedsOtherSet(const Header& h) { return h.formatMarker != 0; }
    static void BatchAdd(const BookAccess& a, Header* h, Entry* e, int* status) {
        a.m_engine.batch->PbBatchAddEntry(h, a.m_batch, e, status);
    }
    static void GetDamage(const BookAccess& a, Header* h, PbDamage* d, int index, Entry* e, int* status) {
        a.m_engine.maintenance->PbGetDamage(h, d, index, e, status);
    }

    static std::vector<Char> Argument(const BookAccess& a, std::u16string_view text, bool* ok) {
        std::string bytes = a.m_engine.toAnsi(text, PB_FIELD_UNITS * 4);
        *ok = true;
        // The extra one in the range copies the terminator that c_str() provides.
        return std::vector<Char>(bytes.c_str(), bytes.c_str() + bytes.size() + 1);
    }
    // The old format's texts are ANSI; which bytes a value keeps is the
    // code page's, what it keeps is the entry rules'.
    static std::u16string In(const BookAccess& a, const Char* text, size_t bytes) {
        // strnlen stops at the field's size, so a field filled to its last byte without a
        // terminator is still read within bounds.
        return a.m_engine.fromAnsi(std::string_view(text, strnlen(text, bytes)));
    }
    // The smaller of two limits holds: maxBytes for what may be stored, and size - 1 to leave a
    // terminator. A buffer of 60 takes 20 bytes when maxBytes is 20, and 59 when it is 80. Zeroing
    // first also removes the rest of a longer old text.
    static void Out(const BookAccess& a, std::u16string_view text, Char* buffer, size_t size, size_t maxBytes) {
        const std::string bytes = a.m_engine.toAnsi(text, std::min(maxBytes, size - 1));
        std::memset(buffer, 0, size);
        std::memcpy(buffer, bytes.data(), std::min(bytes.size(), size - 1));
    }
    static void Pattern(const BookAccess& a, std::u16string_view text, Char* buffer) {
        Out(a, text, buffer, PB_NAME_UNITS, PB_NAME_UNITS - 1);
    }
    // Name and fax are arrays inside the record, the other four are reached through its field
    // pointers. The two -1 places in the table are not used as an index, since those fields have
    // returned before. The const_cast lets Read and Put share this; Read only reads through the
    // result.
    static Char* Buffer(const Entry& e, int field, size_t* size) {
        static const int kUserField[] = {
            -1, -1, PB_FIELD_ORGANISATION, PB_FIELD_PHONE, PB_FIELD_EMAIL, PB_FIELD_MAILBOX};
        *size = field == entryrules::kName ? PB_NAME_UNITS : field == entryrules::kFax ? PB_FAX_UNITS : PB_FIELD_UNITS;
        if (field == entryrules::kName) return const_cast<Char*>(e.name);
        if (field == entryrules::kFax) return const_cast<Char*>(e.fax);
        return e.fields[kUserField[field]];
    }
    static BookRecord Read(const BookAccess& a, const Entry& e) {
        entryrules::Values values;
        // Any kind but PB_KIND_ENTRY counts as a group, the same test FindWith uses. For a group
        // the loop then stops after the name.
        const bool isGroup = e.kind != PB_KIND_ENTRY;
        for (int f = 0; f < (isGroup ? 1 : entryrules::kFieldCount); ++f) {
            size_t size = 0;
            const Char* buffer = Buffer(e, f, &size);
            values[f] = In(a, buffer, size);
        }
        BookRecord r = RecordFromValues(e.id, isGroup, values);
        ReadMembers(e, &r);
        return r;
    }
    static void Put(const BookAccess& a, const BookRecord& r, Entry* e) {
        e->kind = r.isGroup ? PB_KIND_GROUP : PB_KIND_ENTRY;
        // The values are first brought to their narrow form by the entry rules; the loop then cuts
        // each to its own byte limit while converting it.
        const entryrules::Values values = entryrules::NarrowValues(ValuesOf(r));
        for (int f = 0; f < entryrules::kFieldCount; ++f) {
            size_t size = 0;
            Char* buffer = Buffer(*e, f, &size);
            Out(a, values[f], buffer, size, entryrules::kNarrowStoredBytes[f]);
        }
    }
};

BookAccess::BookAccess(const EngineAccess& engine)
    : m_engine(engine), m_narrowHeader(new PB()), m_wideHeader(new WPB()) {
    // A new header is all zeros, and 0 would pass for an open file, so both handles are marked
    // closed at once.
    m_narrowHeader->hFile = -1;
    m_wideHeader->hFile = -1;
}

BookAccess::~BookAccess() {
    Close();
}

// Only the header of the chosen set is asked, so m_unicode must be right before the answer means
// anything.
bool BookAccess::IsOpen() const {
    return m_unicode ? m_wideHeader->hFile != -1 : m_narrowHeader->hFile != -1;
}

// Wipes the whole header, so no field count or status word of the last book remains, then puts
// back -1, which the wipe turned into 0. On a closed header it closes nothing.
template <class M>
int BookAccess::CloseWith() {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile != -1) M::CloseFile(*this, header.hFile);
    std::memset(&header, 0, sizeof header);
    header.hFile = -1;
    return 0;
}

// The batch ends first, while the file it was begun on is still open. Both sets are then closed
// whatever m_unicode says, and a set that was not given is skipped.
void BookAccess::Close() {
    EndBatch();
    if (m_engine.wide) CloseWith<Wide>();
    if (m_engine.narrow) CloseWith<Narrow>();
}

// Opens the file with one set and leaves that header closed on any failure. A missing set counts
// as a wrong format, which is what a caller gets for an old book when only the wide set is there.
template <class M>
int BookAccess::OpenWith(std::u16string_view path, bool readOnly) {
    const typename M::Functions* functions = M::FunctionsOf(*this);
    if (!functions) return PB_STATUS_WRONG_FORMAT;
    std::vector<typename M::Char> name;
    if constexpr (std::is_same_v<M, Narrow>) {
        std::string bytes;
        // A path without an ANSI form cannot be named to the narrow set, so it reports the file as
        // not found.
        if (!m_engine.ansiPath(path, &bytes)) return PB_STATUS_NOT_FOUND;
        name.assign(bytes.c_str(), bytes.c_str() + bytes.size() + 1);
    } else {
        bool ok = false;
        name = M::Argument(*this, path, &ok);
    }
    typename M::Header& header = M::HeaderOf(*this);
    int status = 0;
    functions->OpenPhonebook(&header, name.data(), readOnly ? 1 : 0, &status);
    // Status 0 is not enough: the signature must be that of the set in use, because the header and
    // records are read by its layout.
    if (status == 0 && header.signature != M::kSignature) status = PB_STATUS_INTERNAL_ERROR;
    if (status != 0) {
        CloseWith<M>();
        return status;
    }
    m_readOnly = readOnly;
    return 0;
}

// Tries the wide set first. An old book opens there with a marker of 0, is closed and then opened
// with the narrow set. Any other failure of the wide set is returned as it is, without a second
// attempt. The book open before is closed in every case, even when the new one fails.
int BookAccess::Open(std::u16string_view path, bool readOnly) {
    Close();
    if (!m_engine.wide && !m_engine.narrow) return kNoEngine;
    if (m_engine.wide) {
        m_unicode = true;
        int status = OpenWith<Wide>(path, readOnly);
        if (status != 0 || !Wide::NeedsOtherSet(*m_wideHeader)) return status;
        CloseWith<Wide>();
    }
    m_unicode = false;
    int status = OpenWith<Narrow>(path, readOnly);
    if (status == 0 && Narrow::NeedsOtherSet(*m_narrowHeader)) {
        // Only the narrow set was given and the book is of the current format.
        CloseWith<Narrow>();
        // Both headers are closed at this point, so IsOpen is false with either value of the flag.
        m_unicode = true;
        return PB_STATUS_WRONG_FORMAT;
    }
    return status;
}

// Closes the current book before anything else, so it is gone even when the creation fails. As in
// OpenWith, the signature is checked and a failure leaves the header closed.
int BookAccess::Create(std::u16string_view path, bool unicode) {
    Close();
    m_unicode = unicode;
    m_readOnly = false;
    int status = 0;
    if (unicode) {
        if (!m_engine.wide) return kNoEngine;
        bool ok = false;
        auto name = Wide::Argument(*this, path, &ok);
        m_engine.wide->CreatePhonebook(m_wideHeader.get(), name.data(), &status);
        if (status == 0 && m_wideHeader->signature != PB_SIGNATURE_WIDE) status = PB_STATUS_INTERNAL_ERROR;
        if (status != 0) CloseWith<Wide>();
    } else {
        if (!m_engine.narrow) return kNoEngine;
        std::string bytes;
        if (!m_engine.ansiPath(path, &bytes)) return PB_STATUS_NOT_FOUND;
        m_engine.narrow->CreatePhonebook(m_narrowHeader.get(), bytes.c_str(), &status);
        if (status == 0 && m_narrowHeader->signature != PB_SIGNATURE_NARROW) status = PB_STATUS_INTERNAL_ERROR;
        if (status != 0) CloseWith<Narrow>();
    }
    return status;
}

// Runs the engine's search and hands each hit to the callback. The cursor starts at -1 and is
// carried from call to call by the engine. Groups are dropped here unless asked for. A callback
// that returns false ends the search early with status 0.
template <class M>
int BookAccess::FindWith(const std::vector<std::u16string>& patterns, bool includeGroups,
                         const std::function<bool(const BookRecord&)>& each) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1) return PB_STATUS_BAD_HANDLE;
    PatternList<typename M::Char> list;
    for (const std::u16string& pattern : patterns) {
        std::vector<typename M::Char> text(PB_NAME_UNITS);
        M::Pattern(*this, pattern, text.data());
        list.Add(text);
    }
    // Sized by the book's own field count, so that each of its user fields has a buffer to be
    // written to.
    EntryBuffer<typename M::Entry, typename M::Char> buffer(header.userFieldCount);
    int cursor = -1, done = 0;
    PbSearchPatternList patternList = list.Get();
    while (!done) {
        // Without this, text or members of the previous hit could show through in a record that
        // fills less.
        buffer.Clear();
        const int found = M::FunctionsOf(*this)->FindFirstOrNext2(&header, buffer.Get(), patternList, &cursor, &done);
        // A call without a hit goes back to the loop condition, which decides whether that was the
        // end. A hit that arrives together with done is still handed on.
        if (!found) continue;
        if (buffer.Get()->kind != PB_KIND_ENTRY && !includeGroups) continue;
        if (!each(M::Read(*this, *buffer.Get()))) return 0;
    }
    // The find calls have no status; the header tells an end from a failure.
    return header.engineWord4;
}

int BookAccess::Find(const std::vector<std::u16string>& patterns, bool includeGroups,
                     const std::function<bool(const BookRecord&)>& each) {
    return m_unicode ? FindWith<Wide>(patterns, includeGroups, each) : FindWith<Narrow>(patterns, includeGroups, each);
}

// One engine call serves both kinds of lookup: by id with empty texts, or by name and fax with an
// id of -1. The record is written only when the status is 0.
template <class M>
int BookAccess::GetWith(int id, std::u16string_view name, std::u16string_view fax, BookRecord* record) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1) return PB_STATUS_BAD_HANDLE;
    EntryBuffer<typename M::Entry, typename M::Char> buffer(header.userFieldCount);
    bool ok = false;
    // The converted texts are kept in named vectors so that they outlive the engine call that
    // takes their addresses.
    auto nameArg = M::Argument(*this, name, &ok);
    auto faxArg = M::Argument(*this, fax, &ok);
    int status = 0;
    M::FunctionsOf(*this)->GetEntry(&header, buffer.Get(), nameArg.data(), faxArg.data(), id, &status);
    if (status == 0) *record = M::Read(*this, *buffer.Get());
    return status;
}

int BookAccess::Get(int id, BookRecord* record) {
    // Lets through 1 to 65534. A value of -1 must not reach GetWith from here, as it would turn
    // into a search by name and fax.
    if (id <= 0 || id >= 0xFFFF) return PB_STATUS_NOT_FOUND;
    return m_unicode ? GetWith<Wide>(id, u"", u"", record) : GetWith<Narrow>(id, u"", u"", record);
}

int BookAccess::GetByNameAndFax(std::u16string_view name, std::u16string_view fax, BookRecord* record) {
    return m_unicode ? GetWith<Wide>(-1, name, fax, record) : GetWith<Narrow>(-1, name, fax, record);
}

// A null newId means a change of record id; otherwise the record is added, to the batch if one is
// running. After an addition the new id is read from the buffer, or set to 0 on failure. In a
// batch that happens before the commit.
template <class M>
int BookAccess::PutWith(int id, const BookRecord& record, int* newId) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1) return PB_STATUS_BAD_HANDLE;
    EntryBuffer<typename M::Entry, typename M::Char> buffer(header.userFieldCount);
    M::Put(*this, record, buffer.Get());
    int status = 0;
    if (newId && m_batch) {
        M::BatchAdd(*this, &header, buffer.Get(), &status);
        *newId = status == 0 ? buffer.Get()->id : 0;
    } else if (newId) {
        M::FunctionsOf(*this)->AddEntry(&header, buffer.Get(), &status);
        *newId = status == 0 ? buffer.Get()->id : 0;
    } else {
        // The record holds only 16 bits of the id, while the call itself gets the full value.
        buffer.Get()->id = static_cast<uint16_t>(id);
        M::FunctionsOf(*this)->ModifyEntry(&header, id, buffer.Get(), &status);
    }
    return status;
}

int BookAccess::Add(const BookRecord& record, int* id) {
    int ignored = 0;
    // A caller may leave out the id, but PutWith would take the null for a change of record 0, so
    // a local stands in.
    if (!id) id = &ignored;
    return m_unicode ? PutWith<Wide>(0, record, id) : PutWith<Narrow>(0, record, id);
}

// PutWith has no batch path for a change, so it is refused while a batch is running. Remove and
// RemoveFromGroup follow the same rule.
int BookAccess::Modify(int id, const BookRecord& record) {
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    return m_unicode ? PutWith<Wide>(id, record, nullptr) : PutWith<Narrow>(id, record, nullptr);
}

int BookAccess::Remove(int id) {
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    int status = 0;
    if (m_unicode) {
        if (m_wideHeader->hFile == -1) return PB_STATUS_BAD_HANDLE;
        m_engine.wide->RemoveEntry(m_wideHeader.get(), id, &status);
    } else {
        if (m_narrowHeader->hFile == -1) return PB_STATUS_BAD_HANDLE;
        m_engine.narrow->RemoveEntry(m_narrowHeader.get(), id, &status);
    }
    return status;
}

// The batch call takes no header, so one function serves both sets. It needs no check for an open
// file either, since a batch begins only on an open book and Close ends it.
int BookAccess::AddToGroup(int groupId, int memberId) {
    int status = 0;
    if (m_batch) {
        m_engine.batch->PbBatchAddToGroup(m_batch, groupId, memberId, &status);
        return status;
    }
    if (m_unicode) {
        if (m_wideHeader->hFile == -1) return PB_STATUS_BAD_HANDLE;
        m_engine.wide->AddToGroup(m_wideHeader.get(), groupId, memberId, &status);
    } else {
        if (m_narrowHeader->hFile == -1) return PB_STATUS_BAD_HANDLE;
        m_engine.narrow->AddToGroup(m_narrowHeader.get(), groupId, memberId, &status);
    }
    return status;
}

int BookAccess::RemoveFromGroup(int groupId, int memberId) {
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    int status = 0;
    if (m_unicode) {
        if (m_wideHeader->hFile == -1) return PB_STATUS_BAD_HANDLE;
        m_engine.wide->RemoveFromGroup(m_wideHeader.get(), groupId, memberId, &status);
    } else {
        if (m_narrowHeader->hFile == -1) return PB_STATUS_BAD_HANDLE;
        m_engine.narrow->RemoveFromGroup(m_narrowHeader.get(), groupId, memberId, &status);
    }
    return status;
}

// Only one batch runs at a time. The handle is kept only on status 0, so a set m_batch means that
// a batch really began.
int BookAccess::BeginBatch() {
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    if (!m_engine.batch) return kNoEngine;
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    int status = 0;
    PbBatch batch = nullptr;
    if (m_unicode)
        m_engine.batch->WPbBeginBatch(m_wideHeader.get(), &batch, &status);
    else
        m_engine.batch->PbBeginBatch(m_narrowHeader.get(), &batch, &status);
    if (status == 0) m_batch = batch;
    return status;
}

// Leaves m_batch set, whether or not the commit succeeded. EndBatch must follow before Modify,
// Remove or another BeginBatch is accepted.
int BookAccess::CommitBatch() {
    if (!m_batch) return PB_STATUS_INVALID_ARGUMENT;
    int status = 0;
    if (m_unicode)
        m_engine.batch->WPbCommitBatch(m_wideHeader.get(), m_batch, &status);
    else
        m_engine.batch->PbCommitBatch(m_narrowHeader.get(), m_batch, &status);
    return status;
}

// Does nothing without a batch, so Close can call it each time.
void BookAccess::EndBatch() {
    if (!m_batch) return;
    m_engine.batch->PbEndBatch(m_batch);
    m_batch = nullptr;
}

// A running batch must be ended first, even if it has been committed.
int BookAccess::Compact() {
    if (!m_engine.maintenance) return kNoEngine;
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    int status = 0;
    if (m_unicode)
        m_engine.maintenance->WPbCompactPhonebook(m_wideHeader.get(), &status);
    else
        m_engine.maintenance->PbCompactPhonebook(m_narrowHeader.get(), &status);
    return status;
}

// Asks in two steps: one call with a report and no entry gives the counts, then one call for each
// named record fills an entry. recordsLost is a count of its own, and the list gets only the
// records the engine can name. If a later call fails, damage keeps the counts and the records read
// so far.
template <class M>
int BookAccess::DamageWith(BookDamage* damage) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1) return PB_STATUS_BAD_HANDLE;
    PbDamage report = {};
    int status = 0;
    M::GetDamage(*this, &header, &report, 0, nullptr, &status);
    if (status != 0) return status;
    damage->found = report.found != 0;
    damage->framesSkipped = report.framesSkipped;
    damage->recordsLost = report.recordsLost;
    damage->lost.clear();
    for (uint32_t i = 0; i < report.recordsNamed; ++i) {
        // A fresh buffer for each record, so nothing of the one before is left in it.
        EntryBuffer<typename M::Entry, typename M::Char> buffer(header.userFieldCount);
        M::GetDamage(*this, &header, nullptr, static_cast<int>(i), buffer.Get(), &status);
        if (status != 0) return status;
        damage->lost.push_back(M::Read(*this, *buffer.Get()));
    }
    return 0;
}

int BookAccess::GetDamage(BookDamage* damage) {
    if (!m_engine.maintenance) return kNoEngine;
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    return m_unicode ? DamageWith<Wide>(damage) : DamageWith<Narrow>(damage);
}

}  // namespace storagecore
