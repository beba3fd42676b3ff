/*
 * Carries out work on a phone book file through the engine's function tables, for both file
 * formats. Where the formats need different types, the work is a template over the traits Wide or
 * Narrow, and the public method picks one by m_unicode, which Open and Create set. Open or Create
 * has to succeed first: it fills the header of its mode, and later calls test that header's hFile,
 * -1 when closed. A change is either recorded in an open m_change, wrapped by AsOneChange when
 * history is kept, or sent to the engine's batch or straight to the file. Records travel in
 * buffers made for the header's userFieldCount and come out as BookRecord.
 */
#include "storage/core/BookService.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "storage/core/EngineRecords.h"
#include "storage/core/EntryRecord.h"

namespace storagecore {

namespace {

// A sentinel of OpenWith: the file turned out to need the other set, which
// is there; the caller makes the next attempt.
constexpr int kNeedsOtherSet = -100;

// Zeroes the words at offsets 0, 4 and 8 of a header.
template <class Header>
void ResetHeaderWords(Header& header) {
    // These words are also cleared after a close, so that no signature or field count of the
    // previous book is left for the next use of the header.
    header.signature = 0;
    header.engineWord4 = 0;
    header.userFieldCount = 0;
}

// Before a create: the words at 0, 4, 6 and 8, the engine's three fields and
// the handle start at zero.
void PrepareCreate(PB& header) {
    ResetHeaderWords(header);
    header.engineWord6 = 0;
    header.engineWord164 = 0;
    header.engineDword168 = 0;
    header.engineWord172 = 0;
    // Zero here means "no handle yet", unlike the -1 that marks a closed header: CreateWith tests
    // for both values before it closes a file after a failed create.
    header.hFile = 0;
}
// The same preparation for the wide header, whose engine fields lie at other offsets; overloads
// let CreateWith call one name for both.
void PrepareCreate(WPB& header) {
    ResetHeaderWords(header);
    header.engineWord6 = 0;
    header.engineWord316 = 0;
    header.engineDword320 = 0;
    header.engineWord324 = 0;
    header.hFile = 0;
}

}  // namespace

// The two modes as traits, so that every operation is written once and runs
// through the header, records, function set and texts of either.
struct BookService::Wide {
    using Header = WPB;
    using Entry = WPBE;
    using Char = PbWChar;
    using Functions = WideEngineFunctions;
    using EntryPtr = WPBEPtr;
    static constexpr uint16_t kSignature = PB_SIGNATURE_WIDE;
    static constexpr bool kUnicode = true;
    static Header& HeaderOf(BookService& s) { return s.m_wideHeader; }
    static const Functions* FunctionsOf(const BookService& s) { return s.m_engine.wide; }
    static SearchPatternList& PatternsOf(BookService& s) { return s.m_widePatterns; }
    static EntryPtr MakeEntry(unsigned fieldCount) { return EntryPtr(NewWPBE(fieldCount)); }
    static void ClearEntry(Entry* e) { ClearWPBE(e); }
    // Wide and narrow files have separate close functions, so a handle must go back to the set
    // that opened it.
    static void CloseFile(const BookService& s, int32_t file) { s.m_engine.closeWide(file); }
    // The file needs the other set.
    static bool NeedsOtherSet(const Header& h) { return h.formatMarker == 0; }
    static void BeginBatch(const EngineBatchFunctions& f, Header* h, PbBatch* b, int* s) { f.WPbBeginBatch(h, b, s); }
    static void BatchAdd(const EngineBatchFunctions& f, Header* h, PbBatch b, Entry* e, int* s) {
        f.WPbBatchAddEntry(h, b, e, s);
    }
    static void BatchModify(const EngineHistoryFunctions& f, Header* h, PbBatch b, int id, Entry* e, int* s) {
        f.WPbBatchModifyEntry(h, b, id, e, s);
    }
    static void CommitBatch(const EngineBatchFunctions& f, Header* h, PbBatch b, int* s) { f.WPbCommitBatch(h, b, s); }
    static void Compact(const EngineMaintenanceFunctions& f, Header* h, int* s) { f.WPbCompactPhonebook(h, s); }
    static void GetDamage(const EngineMaintenanceFunctions& f, Header* h, PbDamage* d, int i, Entry* e, int* s) {
        f.WPbGetDamage(h, d, i, e, s);
    }

    // The engine takes a pointer without a length, so the copy gets a closing zero; a string_view
    // alone need not have one.
    static std::vector<Char> Text(const BookService&, std::u16string_view text) {
        std::vector<Char> out(text.begin(), text.end());
        out.push_back(0);
        return out;
    }
    static bool Path(const BookService& s, std::u16string_view path, std::vector<Char>* out) {
        *out = Text(s, path);
        // A wide path needs no conversion and so cannot fail; the bool is there because
        // Narrow::Path can.
        return true;
    }
    static void AddPattern(const BookService&, std::u16string_view piece, SearchPatternList& list) {
        // The piece goes with its length, so it needs no closing zero here.
        list.AddWide(reinterpret_cast<const Char*>(piece.data()), piece.size());
    }
};

// The old format's side of the same interface: the member names must match those of Wide, since
// the templates use them through M.
struct BookService::Narrow {
    using Header = PB;
    using Entry = PBE;
    using Char = char;
    using Functions = NarrowEngineFunctions;
    using EntryPtr = PBEPtr;
    static constexpr uint16_t kSignature = PB_SIGNATURE_NARROW;
    static constexpr bool kUnicode = false;
    static Header& HeaderOf(BookService& s) { return s.m_narrowHeader; }
    static const Functions* FunctionsOf(const BookService& s) { return s.m_engine.narrow; }
    static SearchPatternList& PatternsOf(BookService& s) { return s.m_narrowPatterns; }
    static EntryPtr MakeEntry(unsigned fieldCount) { return EntryPtr(NewPBE(fieldCount)); }
    static void ClearEntry(Entry* e) { ClearPBE(e); }
    static void CloseFile(const BookService& s, int32_t file) { s.m_engine.closeNarrow(file); }
    // The mirror of the wide test: a marker of 0 means the old format, so anything else sends the
    // book to the wide set.
    static bool NeedsOtherSet(const Header& h) { return h.formatMarker != 0; }
    static void BeginBatch(const EngineBatchFunctions& f, Header* h, PbBatch* b, int* s) { f.PbBeginBatch(h, b, s); }
    static void BatchAdd(const EngineBatchFunctions& f, Header* h, PbBatch b, Entry* e, int* s) {
        f.PbBatchAddEntry(h, b, e, s);
    }
    static void BatchModify(const EngineHistoryFunctions& f, Header* h, PbBatch b, int id, Entry* e, int* s) {
        f.PbBatchModifyEntry(h, b, id, e, s);
    }
    static void CommitBatch(const EngineBatchFunctions& f, Header* h, PbBatch b, int* s) { f.PbCommitBatch(h, b, s); }
    static void Compact(const EngineMaintenanceFunctions& f, Header* h, int* s) { f.PbCompactPhonebook(h, s); }
    static void GetDamage(const EngineMaintenanceFunctions& f, Header* h, PbDamage* d, int i, Entry* e, int* s) {
        f.PbGetDamage(h, d, i, e, s);
    }

    // A name or fax number to look up, in the code page.
    static std::vector<Char> Text(const BookService& s, std::u16string_view text) {
        // Text the code page cannot hold exactly is still looked up in its converted form; a path
        // is treated more strictly, see Path.
        const std::string bytes = s.m_engine.toAnsi(text, PB_FIELD_UNITS * 4);
        // The extra 1 takes the zero that c_str() guarantees after the last byte: "AB" gives three
        // chars.
        return std::vector<Char>(bytes.c_str(), bytes.c_str() + bytes.size() + 1);
    }
    static bool Path(const BookService& s, std::u16string_view path, std::vector<Char>* out) {
        std::string bytes;
        // An engine access without a path converter counts as a path that cannot be converted, and
        // the caller then returns kPathNotNarrow.
        if (!s.m_engine.ansiPath || !s.m_engine.ansiPath(path, &bytes)) return false;
        out->assign(bytes.c_str(), bytes.c_str() + bytes.size() + 1);
        return true;
    }
    static void AddPattern(const BookService& s, std::u16string_view piece, SearchPatternList& list) {
        // The limit leaves one unit of the engine's name field for the closing zero.
        list.AddNarrow(s.m_engine.toAnsi(piece, PB_NAME_UNITS - 1));
    }
};

BookService::BookService(const EngineAccess& engine) : m_engine(engine), m_narrowHeader(), m_wideHeader() {
    // The headers start out zeroed, and a handle of 0 would count as open: IsOpen would be true
    // and the destructor would try to close it. Both must be -1 before anything else runs.
    m_narrowHeader.hFile = -1;
    m_wideHeader.hFile = -1;
}

BookService::~BookService() {
    Close();
}

void BookService::SetEngine(const EngineAccess& engine) {
    // Closing comes before the new tables are stored, because the open batch and file handle
    // belong to the old engine and have to be released through its functions.
    Close();
    m_engine = engine;
}

// --- files --------------------------------------------------------------------

bool BookService::IsOpen() const {
    // Only the header of the current mode counts, so m_unicode and the header that was opened must
    // always change together.
    return (m_unicode ? m_wideHeader.hFile : m_narrowHeader.hFile) != -1;
}

unsigned BookService::UserFieldCount() const {
    return m_unicode ? m_wideHeader.userFieldCount : m_narrowHeader.userFieldCount;
}

int BookService::Open(std::u16string_view path, bool readOnly, OpenFallback fallback) {
    Close();
    // Start values for the first attempt: the wide set is tried first, and the service counts as
    // read-only until an open succeeds.
    m_unicode = true;
    m_readOnly = true;
    if (!HasWideSet() && !HasNarrowSet()) return kNoEngine;
    // Wide, then the set the book's format asks for; a book that keeps
    // asking for the other set is not one the engine can serve.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // For an old-format book with both sets present, the first round opens it wide, finds
        // marker 0, sets m_unicode to false and returns kNeedsOtherSet; the second round opens it
        // narrow and returns 0. Without a wide set the narrow one is used at once, although
        // m_unicode is still true. Any other error of the first set ends the search, and the other
        // set is not tried.
        const int status = m_unicode && HasWideSet() ? OpenWith<Wide>(path, readOnly, fallback)
                                                     : OpenWith<Narrow>(path, readOnly, fallback);
        if (status != kNeedsOtherSet) {
            if (status != 0) m_readOnly = true;
            return status;
        }
    }
    return PB_STATUS_WRONG_FORMAT;
}

template <class M>
int BookService::OpenWith(std::u16string_view path, bool readOnly, OpenFallback fallback) {
    const typename M::Functions* functions = M::FunctionsOf(*this);
    // An engine without the set this format needs cannot open the file.
    if (!functions) return PB_STATUS_WRONG_FORMAT;
    typename M::Header& header = M::HeaderOf(*this);
    std::vector<typename M::Char> name;
    if (!M::Path(*this, path, &name)) return kPathNotNarrow;
    // Set before the engine is called, as the retry below may turn it to true; on failure Open
    // sets it back to true.
    m_readOnly = readOnly;
    int status = 0;
    functions->OpenPhonebook(&header, name.data(), readOnly ? 1 : 0, &status);
    // Any failure of the read-write open leads to the retry, not just a refused write, so the
    // status returned in the end is that of the read-only attempt.
    if (status != 0 && !readOnly && fallback == OpenFallback::kReadOnly) {
        // A file that cannot be written is still shown, read-only.
        status = 0;
        functions->OpenPhonebook(&header, name.data(), 1, &status);
        m_readOnly = true;
    }
    if (status != 0) {
        // The engine may have left something else in the handle, and anything but -1 would make
        // the service look open.
        header.hFile = -1;
        return status;
    }
    // Only remembered here: the format is checked first, so that a book of the other format leads
    // to another attempt and not to an internal error.
    const bool badSignature = header.signature != M::kSignature;
    // The next round of Open chooses its set by this flag, so it must be set before kNeedsOtherSet
    // is returned.
    m_unicode = header.formatMarker != 0;
    if (M::NeedsOtherSet(header)) {
        // The file is closed before the other set tries it, and the header goes back to its closed
        // state; otherwise Close would later find two open headers for one book.
        M::CloseFile(*this, header.hFile);
        header.hFile = -1;
        ResetHeaderWords(header);
        const bool otherAvailable = M::kUnicode ? HasNarrowSet() : HasWideSet();
        return otherAvailable ? kNeedsOtherSet : PB_STATUS_WRONG_FORMAT;
    }
    if (badSignature) {
        M::CloseFile(*this, header.hFile);
        header.hFile = -1;
        ResetHeaderWords(header);
        return PB_STATUS_INTERNAL_ERROR;
    }
    return 0;
}

int BookService::Create(std::u16string_view path, bool unicode) {
    // Ends the batch and closes the old book while m_unicode still has its former value; the new
    // mode is set only afterwards.
    Close();
    m_unicode = unicode;
    m_readOnly = false;
    return unicode ? CreateWith<Wide>(path) : CreateWith<Narrow>(path);
}

template <class M>
int BookService::CreateWith(std::u16string_view path) {
    const typename M::Functions* functions = M::FunctionsOf(*this);
    if (!functions) return kNoEngine;
    typename M::Header& header = M::HeaderOf(*this);
    std::vector<typename M::Char> name;
    // Both early returns come before PrepareCreate, so the handle is still the -1 that Close left,
    // and the service stays closed.
    if (!M::Path(*this, path, &name)) return kPathNotNarrow;
    PrepareCreate(header);
    int status = 0;
    functions->CreatePhonebook(&header, name.data(), &status);
    // A status of 0 is not enough: the engine must also have written the signature of this format
    // into the header.
    if (status == 0 && header.signature == M::kSignature) return 0;
    // A failed create leaves the service closed.
    if (status == 0 && header.hFile != 0 && header.hFile != -1) M::CloseFile(*this, header.hFile);
    header.hFile = -1;
    ResetHeaderWords(header);
    return status != 0 ? status : PB_STATUS_INTERNAL_ERROR;
}

template <class M>
void BookService::CloseSet() {
    typename M::Header& header = M::HeaderOf(*this);
    // Makes a second close harmless, and lets Close call this for both modes without knowing which
    // one was in use.
    if (header.hFile == -1) return;
    M::CloseFile(*this, header.hFile);
    header.hFile = -1;
    ResetHeaderWords(header);
}

void BookService::Close() {
    // The batch goes first, because it was begun on a header whose file is closed below.
    EndBatch();
    // The kept change belongs to the book being closed and must not serve an undo in the next one.
    m_lastMade.reset();
    CloseSet<Narrow>();
    CloseSet<Wide>();
    m_readOnly = true;
}

// --- searching --------------------------------------------------------------------

void BookService::SetPatterns(const std::vector<std::u16string>& pieces) {
    // The list is that of the current mode, so patterns have to be set after the book is open:
    // those set in one mode are not seen by a search in the other.
    SearchPatternList& list = Patterns();
    list.Empty();
    for (const std::u16string& piece : pieces) {
        if (m_unicode)
            Wide::AddPattern(*this, piece, list);
        else
            Narrow::AddPattern(*this, piece, list);
    }
}

int BookService::Find(bool includeGroups, const std::function<bool(const BookRecord&)>& each) {
    return m_unicode ? FindWith<Wide>(m_widePatterns, includeGroups, each)
                     : FindWith<Narrow>(m_narrowPatterns, includeGroups, each);
}

int BookService::FindAll(bool includeGroups, const std::function<bool(const BookRecord&)>& each) {
    // An empty list of its own matches every record and leaves the member lists untouched.
    SearchPatternList none;
    return m_unicode ? FindWith<Wide>(none, includeGroups, each) : FindWith<Narrow>(none, includeGroups, each);
}

int BookService::Find(const std::vector<std::u16string>& pieces, bool includeGroups,
                      const std::function<bool(const BookRecord&)>& each) {
    // These pieces stay as the current patterns after the call, so a later Find without pieces
    // uses them too.
    SetPatterns(pieces);
    return Find(includeGroups, each);
}

// Walks the book with one buffer that is used again for each record. The callback gets a converted
// BookRecord, not the buffer, so a record it copies stays valid when the walk goes on.
template <class M>
int BookService::FindWith(SearchPatternList& searched, bool includeGroups,
                          const std::function<bool(const BookRecord&)>& each) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1 || !M::FunctionsOf(*this)) return PB_STATUS_BAD_HANDLE;
    typename M::EntryPtr buffer = M::MakeEntry(header.userFieldCount);
    PbSearchPatternList patterns = searched.Get();
    // -1 starts the walk at the beginning; from then on the engine moves the cursor, and it must
    // not be changed between calls.
    int cursor = -1;
    int done = 0;
    do {
        // Without this, a value of the previous record could remain where the next one has none.
        M::ClearEntry(buffer.get());
        const int found = M::FunctionsOf(*this)->FindFirstOrNext2(&header, buffer.get(), patterns, &cursor, &done);
        // In a do-while loop, continue goes to the test of done, so a skipped group at the end
        // still ends the walk. A record that arrives together with done is handed on before that
        // test.
        if (!found || (buffer->kind != PB_KIND_ENTRY && !includeGroups)) continue;
        if (!each(Normalised(RecordOf(*buffer)))) return 0;
    } while (!done);
    // "Done" also ends an enumeration that could not read the book; the
    // engine leaves the reason in the header.
    return header.engineWord4;
}

// --- records ----------------------------------------------------------------------

BookRecord BookService::Normalised(BookRecord record) const {
    // The old format's right alignment is how it stores, not what it holds.
    std::u16string& mailbox = record.values[entryrules::kMailbox];
    // Three blanks and "42" give lead 3 and leave "42"; a mailbox of blanks alone gives npos and
    // is emptied. Only leading blanks go, those inside or at the end stay.
    const size_t lead = mailbox.find_first_not_of(u' ');
    mailbox.erase(0, lead == std::u16string::npos ? mailbox.size() : lead);
    return record;
}

BookRecord BookService::RecordOf(const PBE& entry) const {
    // The old format's texts are in the code page, so the conversion needs the engine access; the
    // wide overload needs none.
    return entryrules::ReadRecord(entry, m_engine);
}

BookRecord BookService::RecordOf(const WPBE& entry) const {
    return entryrules::ReadRecord(entry);
}

void BookService::PutValues(const entryrules::Values& values, PBE* entry) const {
    entryrules::PutValues(entry, values, m_engine);
}

void BookService::PutValues(const entryrules::Values& values, WPBE* entry) const {
    entryrules::PutValues(entry, values);
}

template <class M>
int BookService::GetWith(typename M::Entry* entry, std::u16string_view name, std::u16string_view fax, int id) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1 || !M::FunctionsOf(*this)) return PB_STATUS_BAD_HANDLE;
    // Kept in locals, as the engine gets bare pointers into them for the length of the call.
    const auto nameArgument = M::Text(*this, name);
    const auto faxArgument = M::Text(*this, fax);
    int status = 0;
    M::FunctionsOf(*this)->GetEntry(&header, entry, nameArgument.data(), faxArgument.data(), id, &status);
    return status;
}

int BookService::GetEntry(PBE* entry, std::u16string_view name, std::u16string_view fax, int id) {
    return GetWith<Narrow>(entry, name, fax, id);
}

int BookService::GetEntry(WPBE* entry, std::u16string_view name, std::u16string_view fax, int id) {
    return GetWith<Wide>(entry, name, fax, id);
}

template <class M>
int BookService::GetRecordWith(int id, std::u16string_view name, std::u16string_view fax, BookRecord* record) {
    typename M::EntryPtr buffer = M::MakeEntry(M::HeaderOf(*this).userFieldCount);
    const int status = GetWith<M>(buffer.get(), name, fax, id);
    // On any other status *record is left as the caller had it.
    if (status == 0) *record = Normalised(RecordOf(*buffer));
    return status;
}

int BookService::Get(int id, BookRecord* record) {
    // -1 would reach the engine as a search by name and fax number, and 0xFFFF is the same value
    // in 16 bits, so ids outside 1 to 0xFFFE are answered here.
    if (id <= 0 || id >= 0xFFFF) return PB_STATUS_NOT_FOUND;
    return m_unicode ? GetRecordWith<Wide>(id, u"", u"", record) : GetRecordWith<Narrow>(id, u"", u"", record);
}

int BookService::GetByNameAndFax(std::u16string_view name, std::u16string_view fax, BookRecord* record) {
    return m_unicode ? GetRecordWith<Wide>(-1, name, fax, record) : GetRecordWith<Narrow>(-1, name, fax, record);
}

template <class M>
int BookService::AddWith(typename M::Entry* entry) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1 || !M::FunctionsOf(*this)) return PB_STATUS_BAD_HANDLE;
    if constexpr (M::kUnicode) {
        // This branch has to stand before the next one: the lambda below calls this method again
        // inside the change that AsOneChange makes, and that second call must end up here.
        if (m_change) {
            BookOperation op;
            op.kind = OperationKind::Add;
            return RunInChange(op, entry, nullptr);
        }
        if (KeepsHistory() && !m_batch)
            return AsOneChange(entry->kind == PB_KIND_GROUP ? ChangeKind::NewGroup : ChangeKind::NewEntry,
                               [&] { return AddWith<M>(entry); });
    }
    int status = 0;
    if (m_batch)
        M::BatchAdd(*m_engine.batch, &header, m_batch, entry, &status);
    else
        M::FunctionsOf(*this)->AddEntry(&header, entry, &status);
    return status;
}

int BookService::AddEntry(PBE* entry) {
    return AddWith<Narrow>(entry);
}

int BookService::AddEntry(WPBE* entry) {
    return AddWith<Wide>(entry);
}

template <class M>
int BookService::ModifyWith(int id, typename M::Entry* entry) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1 || !M::FunctionsOf(*this)) return PB_STATUS_BAD_HANDLE;
    if constexpr (M::kUnicode) {
        // A change begun by BeginBatch does not take this branch but falls through to the refusal
        // below, so a batch answers the same with or without history; BatchModify is the way to
        // change a record there.
        if (m_change && !m_change->fromBatch) {
            BookOperation op;
            op.kind = OperationKind::Modify;
            op.id = static_cast<uint16_t>(id);
            return RunInChange(op, entry, nullptr);
        }
        if (KeepsHistory() && !m_batch)
            return AsOneChange(entry->kind == PB_KIND_GROUP ? ChangeKind::GroupChange : ChangeKind::EntryProperties,
                               [&] { return ModifyWith<M>(id, entry); });
    }
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    int status = 0;
    M::FunctionsOf(*this)->ModifyEntry(&header, id, entry, &status);
    return status;
}

int BookService::ModifyEntry(int id, PBE* entry) {
    return ModifyWith<Narrow>(id, entry);
}

int BookService::ModifyEntry(int id, WPBE* entry) {
    return ModifyWith<Wide>(id, entry);
}

// A record's values in a buffer of the open book: added (newId given) or
// stored under id.
template <class M>
int BookService::PutRecordWith(int id, const BookRecord& record, int* newId) {
    typename M::EntryPtr buffer = M::MakeEntry(M::HeaderOf(*this).userFieldCount);
    buffer->kind = record.isGroup ? PB_KIND_GROUP : PB_KIND_ENTRY;
    PutValues(record.values, buffer.get());
    // A null newId is what tells a modify from an add; the id parameter has no meaning for an add.
    if (!newId) {
        buffer->id = static_cast<uint16_t>(id);
        return ModifyWith<M>(id, buffer.get());
    }
    // The engine's new id comes back in the buffer, so it is read only after a successful add; a
    // failed one reports 0, which is no valid id.
    const int status = AddWith<M>(buffer.get());
    *newId = status == 0 ? buffer->id : 0;
    return status;
}

int BookService::Add(const BookRecord& record, int* id) {
    // A caller that does not want the id still needs a place for it: passed on as null, the add
    // would be taken for a modify of id 0.
    int ignored = 0;
    if (!id) id = &ignored;
    return m_unicode ? PutRecordWith<Wide>(0, record, id) : PutRecordWith<Narrow>(0, record, id);
}

int BookService::Modify(int id, const BookRecord& record) {
    return m_unicode ? PutRecordWith<Wide>(id, record, nullptr) : PutRecordWith<Narrow>(id, record, nullptr);
}

int BookService::Remove(int id) {
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    // As in ModifyWith, a change that is an import is left to the refusal below; BatchRemove
    // serves that case.
    if (m_change && !m_change->fromBatch) {
        BookOperation op;
        op.kind = OperationKind::Remove;
        op.id = static_cast<uint16_t>(id);
        return RunInChange(op, nullptr, nullptr);
    }
    if (KeepsHistory() && !m_batch) return AsOneChange(ChangeKind::Delete, [&] { return Remove(id); });
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    int status = 0;
    // The function set needs no null test: a file is open only if that set opened it, and
    // SetEngine closes the file before it swaps the tables.
    if (m_unicode)
        m_engine.wide->RemoveEntry(&m_wideHeader, id, &status);
    else
        m_engine.narrow->RemoveEntry(&m_narrowHeader, id, &status);
    return status;
}

int BookService::AddToGroup(int groupId, int memberId) {
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    // Unlike removals, adding a member is allowed in an import too, so fromBatch is not tested.
    if (m_change) {
        BookOperation op;
        op.kind = OperationKind::AddMember;
        op.id = static_cast<uint16_t>(groupId);
        op.member = static_cast<uint16_t>(memberId);
        return RunInChange(op, nullptr, nullptr);
    }
    if (KeepsHistory() && !m_batch)
        return AsOneChange(ChangeKind::AddMembers, [&] { return AddToGroup(groupId, memberId); });
    int status = 0;
    // The batch call takes no header and is one function for both formats; the direct calls below
    // need the header of the mode.
    if (m_batch)
        m_engine.batch->PbBatchAddToGroup(m_batch, groupId, memberId, &status);
    else if (m_unicode)
        m_engine.wide->AddToGroup(&m_wideHeader, groupId, memberId, &status);
    else
        m_engine.narrow->AddToGroup(&m_narrowHeader, groupId, memberId, &status);
    return status;
}

int BookService::RemoveFromGroup(int groupId, int memberId) {
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    if (m_change && !m_change->fromBatch) {
        BookOperation op;
        op.kind = OperationKind::RemoveMember;
        op.id = static_cast<uint16_t>(groupId);
        op.member = static_cast<uint16_t>(memberId);
        return RunInChange(op, nullptr, nullptr);
    }
    if (KeepsHistory() && !m_batch)
        return AsOneChange(ChangeKind::GroupChange, [&] { return RemoveFromGroup(groupId, memberId); });
    // A removal would be a change of its own outside the batch.
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    int status = 0;
    if (m_unicode)
        m_engine.wide->RemoveFromGroup(&m_wideHeader, groupId, memberId, &status);
    else
        m_engine.narrow->RemoveFromGroup(&m_narrowHeader, groupId, memberId, &status);
    return status;
}

// --- batches ----------------------------------------------------------------------

int BookService::BeginBatch() {
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    // A batch of the program is an import: one change of the history.
    if (KeepsHistory()) {
        // An import may touch many records, so the whole book is asked for at the start.
        int status = BeginChange(ChangeKind::Import, true);
        // Set only after success, since a failed begin need not leave an m_change to mark.
        if (status == 0) m_change->fromBatch = true;
        return status;
    }
    if (!m_engine.batch) return kNoEngine;
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    int status = 0;
    PbBatch batch = nullptr;
    if (m_unicode)
        Wide::BeginBatch(*m_engine.batch, &m_wideHeader, &batch, &status);
    else
        Narrow::BeginBatch(*m_engine.batch, &m_narrowHeader, &batch, &status);
    // m_batch changes only on success, so a failed begin leaves InBatch false and allows another
    // try.
    if (status == 0) m_batch = batch;
    return status;
}

template <class M>
int BookService::BatchModifyWith(int id, const entryrules::Values& values) {
    typename M::EntryPtr buffer = M::MakeEntry(M::HeaderOf(*this).userFieldCount);
    // The record as the book holds it, so that what the values do not name
    // stays as it was. A record the batch itself added is not in the book
    // yet and has nothing else to keep: the batch says whether it is one.
    // An open change of the history read every record when it began: a
    // re-import's thousand updates take them from there, not from the file.
    int status = 0;
    if constexpr (M::kUnicode) {
        // The change is asked first because it also knows what its own earlier calls did to the
        // record; the book is read only when the change does not know the id.
        if (!FillFromChange(static_cast<uint16_t>(id), buffer.get())) status = GetWith<M>(buffer.get(), u"", u"", id);
    } else {
        status = GetWith<M>(buffer.get(), u"", u"", id);
    }
    if (status == PB_STATUS_NOT_FOUND) {
        // A new buffer, so that nothing of the failed read gets into the record; it is an entry,
        // as only entries have the values given here.
        buffer = M::MakeEntry(M::HeaderOf(*this).userFieldCount);
        buffer->kind = PB_KIND_ENTRY;
    } else if (status != 0) {
        return status;
    }
    // Laid over the record that was read, so the parts not named in values keep what the buffer
    // holds.
    PutValues(values, buffer.get());
    if constexpr (M::kUnicode) {
        // Inside a change of the history the call is kept with it.
        if (m_change) {
            BookOperation op;
            op.kind = OperationKind::Modify;
            op.id = static_cast<uint16_t>(id);
            return RunInChange(op, buffer.get(), nullptr);
        }
    }
    M::BatchModify(*m_engine.history, &M::HeaderOf(*this), m_batch, id, buffer.get(), &status);
    return status;
}

int BookService::BatchModify(int id, const entryrules::Values& values) {
    if (!m_engine.history) return kNoEngine;
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    if (!m_batch) return PB_STATUS_INVALID_ARGUMENT;
    return m_unicode ? BatchModifyWith<Wide>(id, values) : BatchModifyWith<Narrow>(id, values);
}

int BookService::BatchRemove(int id) {
    if (!m_engine.history) return kNoEngine;
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    if (!m_batch) return PB_STATUS_INVALID_ARGUMENT;
    // With history, the removal is recorded with the import; without it, the call below goes to
    // the engine's batch alone.
    if (m_change) {
        BookOperation op;
        op.kind = OperationKind::Remove;
        op.id = static_cast<uint16_t>(id);
        return RunInChange(op, nullptr, nullptr);
    }
    int status = 0;
    m_engine.history->PbBatchRemoveEntry(m_batch, id, &status);
    return status;
}

int BookService::CommitBatch() {
    if (!m_batch) return PB_STATUS_INVALID_ARGUMENT;
    // With history the commit also has to store the change's own entry, so it must not go straight
    // to the engine.
    if (m_change) return CommitChange();
    // m_batch stays set after this commit, successful or not: the caller finishes with EndBatch,
    // and until then BeginBatch refuses a new batch.
    int status = 0;
    if (m_unicode)
        Wide::CommitBatch(*m_engine.batch, &m_wideHeader, m_batch, &status);
    else
        Narrow::CommitBatch(*m_engine.batch, &m_narrowHeader, m_batch, &status);
    return status;
}

void BookService::EndBatch() {
    // Dropped even when no batch is open, so Close can call this in any state, and no recorded
    // change outlives its batch.
    m_change.reset();
    if (!m_batch) return;
    m_engine.batch->PbEndBatch(m_batch);
    m_batch = nullptr;
}

int BookService::Compact() {
    if (!m_engine.maintenance) return kNoEngine;
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    // Refused while a batch is open; the caller has to commit or end it first.
    if (m_batch) return PB_STATUS_INVALID_ARGUMENT;
    int status = 0;
    if (m_unicode)
        Wide::Compact(*m_engine.maintenance, &m_wideHeader, &status);
    else
        Narrow::Compact(*m_engine.maintenance, &m_narrowHeader, &status);
    return status;
}

// Asks the engine in two steps: one call with a report and no entry gives the counts, then one
// call per named record, without a report, fills a buffer.
template <class M>
int BookService::DamageWith(BookDamage* damage) {
    typename M::Header& header = M::HeaderOf(*this);
    if (header.hFile == -1) return PB_STATUS_BAD_HANDLE;
    PbDamage report = {};
    int status = 0;
    M::GetDamage(*m_engine.maintenance, &header, &report, 0, nullptr, &status);
    if (status != 0) return status;
    damage->found = report.found != 0;
    damage->framesSkipped = report.framesSkipped;
    damage->recordsLost = report.recordsLost;
    damage->lost.clear();
    // Runs over the records the engine can name, not over recordsLost: with 5 lost and 3 named,
    // lost gets 3 items.
    for (uint32_t i = 0; i < report.recordsNamed; ++i) {
        typename M::EntryPtr buffer = M::MakeEntry(header.userFieldCount);
        M::GetDamage(*m_engine.maintenance, &header, nullptr, static_cast<int>(i), buffer.get(), &status);
        // A failure here leaves the counts and the records read so far in *damage, so the caller
        // should look at the status first.
        if (status != 0) return status;
        // Taken as stored, without Normalised: a mailbox of the old format keeps its leading
        // blanks here.
        damage->lost.push_back(RecordOf(*buffer));
    }
    return 0;
}

int BookService::GetDamage(BookDamage* damage) {
    if (!m_engine.maintenance) return kNoEngine;
    if (!IsOpen()) return PB_STATUS_BAD_HANDLE;
    return m_unicode ? DamageWith<Wide>(damage) : DamageWith<Narrow>(damage);
}

}  // namespace storagecore
