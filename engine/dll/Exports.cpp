// The 22 exports of nvfpd02.dll: a narrow set for old-format books (".pb",
// ANSI strings) and a wide set for current-format books (".xpb", UTF-16).
// Both sets share one implementation; they differ in their records, their
// string type and the format they write.
//
// State lives in the file and in the caller's header: the file handle, the
// signature, the format marker and, in the engine's part of the header, the
// format and read-only flag of the open. There is no close call: the caller
// closes the handle itself.
//
// The system is reached only through FileHost.h, so this layer also builds
// natively, where the fuzzer and the benchmark call it as the program does.
#define NVFPD02_BUILDING
#include "nvfpd02.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "../core/BookQuery.h"
#include "../core/BookStore.h"
#include "../core/TextMatch.h"
#include "AcpCodec.h"
#include "BookCache.h"
#include "FileHost.h"

using pbcore::BookPtr;
using pbcore::BookStore;
using pbcore::Format;
using pbcore::Record;
using pbcore::Status;

// Report casts a core Status straight to int, so both sides must number every status alike.
// Renumbering one side alone stops the build here instead of handing callers a wrong code.
static_assert(PB_STATUS_OK == int(Status::Ok) && PB_STATUS_FULL == int(Status::Full) &&
                  PB_STATUS_NAME_EXISTS == int(Status::NameExists) && PB_STATUS_NOT_FOUND == int(Status::NotFound) &&
                  PB_STATUS_READ_ONLY == int(Status::ReadOnly) && PB_STATUS_BAD_HANDLE == int(Status::BadHandle) &&
                  PB_STATUS_WRONG_FORMAT == int(Status::WrongFormat) && PB_STATUS_CORRUPT == int(Status::Corrupt) &&
                  PB_STATUS_WRITE_FAULT == int(Status::WriteFault) && PB_STATUS_READ_FAULT == int(Status::ReadFault) &&
                  PB_STATUS_BUSY == int(Status::Busy) && PB_STATUS_INVALID_ARGUMENT == int(Status::InvalidArgument) &&
                  PB_STATUS_OUT_OF_MEMORY == int(Status::OutOfMemory) && PB_STATUS_CHANGED == int(Status::Changed) &&
                  PB_STATUS_INTERNAL_ERROR == int(Status::InternalError),
              "status values shared with the core");

namespace {

// The engine's own part of a header, kept at the start of its engine bytes.
struct OpenState {
    // Holds kOpenTag while the header is open and zero after MarkClosed. CheckHeader tests it
    // before it believes the other members.
    uint32_t tag;
    // The numeric value of the file's Format, compared with the calling set's kFormat. It is kept
    // apart from the header's formatMarker, which is there for the caller to read.
    uint8_t format;
    // 1 when the book was opened read-only. CheckHeader then refuses changing calls, and WithBook
    // passes the flag on to the BookStore.
    uint8_t readOnly;
    // Fills the gap before the next 32-bit member: 4 + 1 + 1 + 2 bytes put it at offset 8 and make
    // the struct 12 bytes, with no hidden padding to copy into the header.
    uint16_t reserved;
    // Which open of the process this is. A closed handle's value comes back
    // at once for the next file, so a batch is bound to the open it was
    // begun on, never to the handle value alone.
    uint32_t open;
};
constexpr uint32_t kOpenTag = 0x4F45564Eu;  // "NVEO"
// The state is copied into engineData with memcpy, so a struct larger than that array would
// overwrite whatever follows it in the caller's header.
static_assert(sizeof(OpenState) <= sizeof(PB::engineData) && sizeof(OpenState) <= sizeof(WPB::engineData),
              "the open's state fits the engine's part of both headers");

// Numbers the opens of the whole process, atomically, so two threads opening books at once get
// different numbers. After 0xFFFFFFFF the counter wraps to 0, which is skipped, and the next open
// gets 1. Zero has to stay unused because MarkClosed leaves it in a closed header.
uint32_t NextOpen() {
    static std::atomic<uint32_t> opens{0};
    uint32_t n = ++opens;
    return n != 0 ? n : ++opens;  // 0 is no open
}

// Bounds the walk in ReadPatterns when a list has no null entry to end it. Patterns past the limit
// are ignored, not reported.
constexpr unsigned kPatternLimit = 64;  // more patterns than a search box can produce
// A pattern without a terminator is cut after 32 units, so the read stays within the buffer size
// assumed here.
constexpr unsigned kPatternUnits = 32;  // a pattern buffer, terminator included

// Gathers what differs between the two sets of exports: the record types, the character type, the
// signature, the format and the string conversion. The templates below take it or WideSet as S and
// otherwise share all their code, so a member added to one set is needed in the other too.
struct NarrowSet {
    using Header = PB;
    using Entry = PBE;
    using Char = char;
    // Tells which set opened the header, not which format the file has. A narrow open of a wide
    // book still carries this signature.
    static constexpr uint16_t kSignature = PB_SIGNATURE_NARROW;
    static constexpr Format kFormat = Format::Narrow;

    // Turns a caller's string into UTF-16. It reads at most size bytes, so a buffer filled to the
    // end without a terminator is accepted, and a null pointer counts as an empty text.
    static std::u16string In(const char* s, size_t size) {
        if (s == nullptr) return {};
        return SystemAnsiCodec().Decode(std::string_view(s, strnlen(s, size)));
    }
    static void Out(std::u16string_view text, char* buf, size_t size) {
        // One byte is held back from the encoder for the terminator, so a 32-byte buffer takes at
        // most 31 bytes of encoded text. The limit counts bytes, not characters, which matters in
        // a code page with double-byte characters.
        std::string bytes = SystemAnsiCodec().Encode(text, size - 1);
        // Clearing the whole buffer supplies the terminator and removes what is left of a longer
        // text from an earlier call.
        std::memset(buf, 0, size);
        std::memcpy(buf, bytes.data(), bytes.size());
    }
};

// The UTF-16 counterpart of NarrowSet. Its conversions only copy units and need no codec, and
// sizes count units, not bytes.
struct WideSet {
    using Header = WPB;
    using Entry = WPBE;
    using Char = PbWChar;
    static constexpr uint16_t kSignature = PB_SIGNATURE_WIDE;
    static constexpr Format kFormat = Format::Wide;

    static std::u16string In(const PbWChar* s, size_t size) {
        if (s == nullptr) return {};
        // The scan tests the bound before it reads a unit, so a full buffer without a terminator
        // gives exactly size units.
        size_t n = 0;
        while (n < size && s[n] != 0) ++n;
        // Built from a pair of iterators, so each unit is converted on its own and PbWChar need
        // not be the same type as char16_t.
        return std::u16string(s, s + n);
    }
    static void Out(std::u16string_view text, PbWChar* buf, size_t size) {
        std::memset(buf, 0, size * sizeof(PbWChar));
        // Leaves room for the terminator. With size 32, a text of 31 units is copied whole, while
        // one of 32 or 40 units is cut to 31.
        size_t n = text.size() < size ? text.size() : size - 1;
        for (size_t i = 0; i < n; ++i) buf[i] = static_cast<PbWChar>(text[i]);
    }
};

// Gives the result through both channels, the optional status argument and the return value, so
// the two agree. Callers return its result directly.
int Report(int* status, Status s) {
    if (status != nullptr) *status = int(s);
    return int(s);
}

// The caller is C code in another module: no C++ exception may reach it.
// Each export runs its work through a guard that turns an exception into a
// status (running out of memory has its own). The book stays as it was: the
// core allocates everything a change needs before its first write.
Status StatusOfException() noexcept {
    // Rethrows the exception being handled so that the handlers below can sort it by type. This
    // works only when called from inside a catch block; with no exception in flight, the bare
    // throw would end the process.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    } catch (const std::system_error& e) {
        // A lock that could not get the memory for its first use.
        return e.code() == std::errc::not_enough_memory ? Status::OutOfMemory : Status::InternalError;
    } catch (...) {
        return Status::InternalError;
    }
}

// Wraps the exports that report a status. It is noexcept, and the handler only classifies the
// exception and stores an int, so nothing is thrown on the way out. The status pointer may be
// null, in which case the code is only returned.
template <class Fn>
int Guarded(int* status, Fn fn) noexcept {
    try {
        return fn();
    } catch (...) {
        return Report(status, StatusOfException());
    }
}

// Closes a file unless the header took it over.
class FileHolder {
public:
    FileHolder() = default;
    ~FileHolder() {
        // Runs on every early return and exception between OpenFile and MarkOpen, so a failed
        // create or open does not leak the handle.
        if (file_ != host::kNoFile) host::CloseFile(file_);
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    // Exposes the member as an output slot for host::OpenFile. Use it only while the holder is
    // empty, because a handle already stored would be overwritten without being closed.
    int32_t* put() { return &file_; }
    int32_t get() const { return file_; }
    int32_t release() {
        int32_t f = file_;
        // Emptying the holder is what stops the destructor from closing a handle that now belongs
        // to the header.
        file_ = host::kNoFile;
        return f;
    }

private:
    int32_t file_ = host::kNoFile;
};

// Copies the state out of the header instead of casting a pointer, so the alignment and type of
// the caller's bytes do not matter. The result means something only when its tag matches, and h
// must not be null.
template <class S>
OpenState StateOf(const typename S::Header* h) {
    OpenState st;
    std::memcpy(&st, h->engineData, sizeof st);
    return st;
}

// Makes a header fail CheckHeader with BadHandle. It closes nothing: a handle the header held
// before is still the caller's to close. Create and Open call it first, so a failure on their way
// leaves a closed header and not the previous book's.
template <class S>
void MarkClosed(typename S::Header* h) {
    h->signature = 0;
    h->hFile = host::kNoFile;
    std::memset(h->engineData, 0, sizeof(OpenState));
}

// Fills the header after a successful create or open and gives this open its own number. The
// signature comes from the set that was called, but the format comes from the file. Narrow open of
// a wide book: narrow signature, formatMarker 1.
template <class S>
void MarkOpen(typename S::Header* h, int32_t file, Format format, bool readOnly) {
    h->signature = S::kSignature;
    h->userFieldCount = pbcore::kUserFieldCount;
    h->hFile = file;
    h->formatMarker = format == Format::Wide ? 1 : 0;
    OpenState st = {kOpenTag, static_cast<uint8_t>(format), static_cast<uint8_t>(readOnly ? 1 : 0), 0, NextOpen()};
    std::memcpy(h->engineData, &st, sizeof st);
}

// Checks that the header holds a book this set may work on.
template <class S>
Status CheckHeader(const typename S::Header* h, bool change) {
    if (h == nullptr) return Status::InvalidArgument;
    OpenState st = StateOf<S>(h);
    // Signature, handle and tag must all fit before the rest of the state is believed. A zeroed
    // header, one from a failed open, or one opened through the other set ends here.
    if (h->signature != S::kSignature || h->hFile == host::kNoFile || st.tag != kOpenTag) return Status::BadHandle;
    // Reached when the right set opened a book of the other format. After PbOpenPhonebook on a
    // wide book, for instance, the open succeeds but PbGetEntry gives WrongFormat.
    if (st.format != static_cast<uint8_t>(S::kFormat)) return Status::WrongFormat;
    // Only calls that pass change as true are stopped. Find, get, damage and history calls pass
    // false and work on a read-only open.
    if (change && st.readOnly) return Status::ReadOnly;
    return Status::Ok;
}

// Runs fn(store, book) on the header's open book with the cached state, and
// keeps the state it leaves for the next call.
template <class S, class Fn>
Status WithBook(typename S::Header* h, bool change, Fn fn) {
    Status s = CheckHeader<S>(h, change);
    if (s != Status::Ok) return s;
    auto io = host::FileIoOf(h->hFile);
    BookStore store(io, SystemAnsiCodec(), StateOf<S>(h).readOnly != 0);
    // The cached state is only a starting point and may be out of date. fn has to go through a
    // BookStore call that takes &book, and that call may replace it.
    BookPtr book = BookCache::Current(h->hFile);
    s = fn(store, book);
    // The state is kept even when fn returned a failure, since fn may have loaded a newer one
    // first. If fn throws, this line is not reached and the cache keeps its earlier entry.
    BookCache::SetCurrent(h->hFile, book);
    return s;
}

// The caller's user field count bounds which field buffers exist.
template <class S>
unsigned FieldsOf(const typename S::Header* h, const typename S::Entry* e) {
    // With no array of field pointers there is nothing to index. Otherwise the smaller count wins:
    // a header count of 3 lets only fields[0] to fields[2] be touched, and a count above
    // kUserFieldCount is cut to it.
    if (e->fields == nullptr) return 0;
    return h->userFieldCount < pbcore::kUserFieldCount ? h->userFieldCount : pbcore::kUserFieldCount;
}

// Builds a core record from the caller's entry. Only the kind and the texts are taken; the entry's
// id, memberCount and members are not read, so ids travel as separate arguments and membership
// changes through the group calls. Fields beyond FieldsOf, or with a null pointer, become empty
// texts.
template <class S>
Record ReadEntry(const typename S::Header* h, const typename S::Entry* e) {
    Record r;
    r.kind = e->kind;
    std::u16string texts[pbcore::kTextFieldCount];
    texts[pbcore::kName] = S::In(e->name, PB_NAME_UNITS);
    texts[pbcore::kFax] = S::In(e->fax, PB_FAX_UNITS);
    unsigned n = FieldsOf<S>(h, e);
    // The user fields occupy consecutive text slots from kOrganisation on, so fields[2] lands in
    // slot kOrganisation + 2. WriteEntry relies on the same mapping.
    for (unsigned i = 0; i < n; ++i) texts[pbcore::kOrganisation + i] = S::In(e->fields[i], PB_FIELD_UNITS);
    std::u16string_view views[pbcore::kTextFieldCount];
    for (unsigned f = 0; f < pbcore::kTextFieldCount; ++f) views[f] = texts[f];
    r.SetTexts(views);
    return r;
}

// Copies a record into buffers the caller owns. Texts too long for a buffer are cut by S::Out, and
// field buffers that are null or beyond the header's count are skipped.
template <class S>
void WriteEntry(const typename S::Header* h, typename S::Entry* e, const Record& r) {
    e->id = r.id;
    e->kind = r.kind;
    S::Out(r.Text(pbcore::kName), e->name, PB_NAME_UNITS);
    S::Out(r.Text(pbcore::kFax), e->fax, PB_FAX_UNITS);
    unsigned n = FieldsOf<S>(h, e);
    for (unsigned i = 0; i < n; ++i)
        if (e->fields[i] != nullptr) S::Out(r.Text(pbcore::kOrganisation + i), e->fields[i], PB_FIELD_UNITS);
    // Only groups report members. For any other kind memberCount becomes 0 and the members array
    // is left as it was.
    size_t count = r.kind == pbcore::kKindGroup ? r.members.size() : 0;
    // The caller's array is taken to hold PB_MAX_MEMBERS ids, so a larger group is cut to that.
    // memberCount gives the cut number, and it is set even when members is null.
    if (count > PB_MAX_MEMBERS) count = PB_MAX_MEMBERS;
    e->memberCount = static_cast<uint16_t>(count);
    if (count != 0 && e->members != nullptr) std::memcpy(e->members, r.members.data(), count * sizeof(uint16_t));
}

// Creates an empty book in the set's own format. The handle stays with FileHolder until the store
// has written the book, and only then passes to the header.
template <class S>
int Create(typename S::Header* h, const typename S::Char* name, int* status) {
    if (h == nullptr || name == nullptr) return Report(status, Status::InvalidArgument);
    MarkClosed<S>(h);
    FileHolder file;
    // The first flag asks for write access and the second for creating the file; Open passes
    // readOnly == 0 and false in the same places.
    Status opened = host::OpenFile(name, true, true, file.put());
    if (opened != Status::Ok) return Report(status, opened);
    auto io = host::FileIoOf(file.get());
    BookStore store(io, SystemAnsiCodec(), false);
    BookPtr book;
    Status s = store.Create(S::kFormat, &book);
    if (s != Status::Ok) return Report(status, s);
    // From here the caller owns the handle. The cache calls below need this step first because
    // they take the handle from the header.
    MarkOpen<S>(h, file.release(), S::kFormat, false);
    BookCache::SetCurrent(h->hFile, book);
    // The system may give this handle value to one file after another. FindNext uses an
    // enumeration state without comparing it with the file, so one left by an earlier book must be
    // dropped.
    BookCache::SetEnumeration(h->hFile, nullptr);
    return Report(status, Status::Ok);
}

// Opens an existing book and loads it completely before the header is marked, so an unreadable
// book gives its status, a closed file and a closed header.
template <class S>
int Open(typename S::Header* h, const typename S::Char* name, int readOnly, int* status) {
    if (h == nullptr || name == nullptr) return Report(status, Status::InvalidArgument);
    MarkClosed<S>(h);
    FileHolder file;
    Status opened = host::OpenFile(name, readOnly == 0, false, file.put());
    if (opened != Status::Ok) return Report(status, opened);
    auto io = host::FileIoOf(file.get());
    BookStore store(io, SystemAnsiCodec(), readOnly != 0);
    BookPtr book;
    Status s = store.Load(&book);
    if (s != Status::Ok) return Report(status, s);
    // Either set opens either format; the marker tells the caller which set
    // the file needs, and the other set's calls refuse it.
    MarkOpen<S>(h, file.release(), book->format, readOnly != 0);
    BookCache::SetCurrent(h->hFile, book);
    BookCache::SetEnumeration(h->hFile, nullptr);
    return Report(status, Status::Ok);
}

// Reads the caller's array of pattern pointers up to the first null holder, null text or
// kPatternLimit. A null list gives no patterns. Each one is passed through pbcore::Fold before it
// goes to NextMatch.
template <class S>
std::vector<std::u16string> ReadPatterns(PbSearchPatternList list) {
    std::vector<std::u16string> out;
    auto holders = static_cast<SearchPatternHolder* const*>(list);
    for (unsigned i = 0; holders != nullptr && i < kPatternLimit; ++i) {
        const SearchPatternHolder* holder = holders[i];
        if (holder == nullptr || holder->text == nullptr) break;
        out.push_back(pbcore::Fold(S::In(static_cast<const typename S::Char*>(holder->text), kPatternUnits)));
    }
    return out;
}

// Ends an enumeration that could not go on; the header keeps why.
template <class S>
int StopFind(typename S::Header* h, int* done, Status s) {
    // The status is kept in 16 bits of the header, which is the find caller's only way to learn
    // the reason. The header may be null here, as this also serves calls that failed the header
    // check.
    if (h != nullptr) h->engineWord4 = static_cast<uint16_t>(s);
    if (done != nullptr) *done = 1;
    return 0;
}

// The find calls have no status argument: an exception ends the enumeration
// and the header keeps why.
template <class S, class Fn>
int GuardedFind(typename S::Header* h, int* done, Fn fn) noexcept {
    try {
        return fn();
    } catch (...) {
        return StopFind<S>(h, done, StatusOfException());
    }
}

// Returns the next matching record. The cursor is the index to examine next, and a negative one
// starts over. Suppose the book has 5 records and only index 2 matches: the first call returns 1
// and sets the cursor to 3; the second returns 0, sets it to 5 and sets done to 1.
template <class S>
int FindNext(typename S::Header* h, typename S::Entry* e, PbSearchPatternList patterns, int* cursor, int* done) {
    if (done != nullptr) *done = 0;
    if (e == nullptr || cursor == nullptr) return StopFind<S>(h, done, Status::InvalidArgument);
    Status checked = CheckHeader<S>(h, false);
    if (checked != Status::Ok) return StopFind<S>(h, done, checked);
    // Clears the reason of an earlier failure. When the call returns 0, a zero here means the
    // records ran out, and any other value is the status that stopped it.
    h->engineWord4 = 0;
    // An enumeration reads the book once, when it starts, and serves its
    // later calls from that state.
    BookPtr snap = *cursor < 0 ? nullptr : BookCache::Enumeration(h->hFile);
    // Taken at the start and also when the cache has forgotten this handle's enumeration. In the
    // second case the book is read again and the search goes on from the caller's cursor, which
    // then counts positions in the newly loaded state.
    if (!snap) {
        Status s = WithBook<S>(h, false, [&](BookStore& store, BookPtr& book) {
            Status r = store.Load(&book);
            snap = book;
            return r;
        });
        // A load that reports success but leaves no state ends the enumeration as a read fault, so
        // snap is not null below.
        if (s != Status::Ok || !snap) return StopFind<S>(h, done, s != Status::Ok ? s : Status::ReadFault);
        BookCache::SetEnumeration(h->hFile, snap);
        // Only a start resets the cursor; a resumed enumeration keeps its place. The cast to
        // size_t below needs a value that is not negative.
        if (*cursor < 0) *cursor = 0;
    }
    int i = pbcore::NextMatch(*snap, ReadPatterns<S>(patterns), static_cast<size_t>(*cursor));
    if (i < 0) {
        *cursor = static_cast<int>(snap->records.size());
        if (done != nullptr) *done = 1;
        return 0;
    }
    WriteEntry<S>(h, e, *snap->records[static_cast<size_t>(i)]);
    *cursor = i + 1;
    return 1;
}

// Stores a new entry and hands its id back in the caller's entry. On failure the entry is not
// touched.
template <class S>
int AddEntry(typename S::Header* h, typename S::Entry* e, int* status) {
    if (e == nullptr) return Report(status, Status::InvalidArgument);
    Record r = ReadEntry<S>(h, e);
    uint16_t id = 0;
    Status s = WithBook<S>(h, true, [&](BookStore& store, BookPtr& book) { return store.Add(&book, r, &id); });
    if (s == Status::Ok) {
        e->id = id;
        // ReadEntry takes no members from the caller, so a new group starts empty whatever count
        // the entry held before.
        e->memberCount = 0;
    }
    return Report(status, s);
}

// Looks an entry up by id, or by name and fax when the id is 0xFFFF. The entry is written only
// when a record was found.
template <class S>
int GetEntry(typename S::Header* h, typename S::Entry* e, const typename S::Char* name, const typename S::Char* fax,
             int id, int* status) {
    if (e == nullptr) return Report(status, Status::InvalidArgument);
    // Keeps the low 16 bits. An id of 0x8001 that arrives as -32767 becomes 32769 again, and -1
    // becomes 0xFFFF, which selects the search by name and fax.
    uint16_t wanted = static_cast<uint16_t>(id);  // ids may arrive sign-extended
    std::u16string byName = wanted == 0xFFFF ? S::In(name, PB_NAME_UNITS) : std::u16string();
    std::u16string byFax = wanted == 0xFFFF ? S::In(fax, PB_FAX_UNITS) : std::u16string();
    Status s = WithBook<S>(h, false, [&](BookStore& store, BookPtr& book) {
        Status r = store.Load(&book);
        if (r != Status::Ok) return r;
        int i = wanted == 0xFFFF ? pbcore::FindByNameAndFax(*book, byName, byFax) : book->IndexOf(wanted);
        if (i < 0) return Status::NotFound;
        WriteEntry<S>(h, e, *book->records[static_cast<size_t>(i)]);
        return Status::Ok;
    });
    return Report(status, s);
}

// The id argument selects the record; e->id is ignored and the entry is only read. Texts the entry
// does not supply reach the store as empty ones.
template <class S>
int ModifyEntry(typename S::Header* h, int id, typename S::Entry* e, int* status) {
    if (e == nullptr) return Report(status, Status::InvalidArgument);
    Record r = ReadEntry<S>(h, e);
    Status s = WithBook<S>(
        h, true, [&](BookStore& store, BookPtr& book) { return store.Modify(&book, static_cast<uint16_t>(id), r); });
    return Report(status, s);
}

// Like the other single changes, this passes the store the id cut to 16 bits, and WithBook refuses
// a read-only open before the store is reached.
template <class S>
int RemoveEntry(typename S::Header* h, int id, int* status) {
    Status s = WithBook<S>(
        h, true, [&](BookStore& store, BookPtr& book) { return store.Remove(&book, static_cast<uint16_t>(id)); });
    return Report(status, s);
}

template <class S>
int AddToGroup(typename S::Header* h, int group, int member, int* status) {
    Status s = WithBook<S>(h, true, [&](BookStore& store, BookPtr& book) {
        return store.AddMember(&book, static_cast<uint16_t>(group), static_cast<uint16_t>(member));
    });
    return Report(status, s);
}

template <class S>
int RemoveFromGroup(typename S::Header* h, int group, int member, int* status) {
    Status s = WithBook<S>(h, true, [&](BookStore& store, BookPtr& book) {
        return store.RemoveMember(&book, static_cast<uint16_t>(group), static_cast<uint16_t>(member));
    });
    return Report(status, s);
}

// --- batches -----------------------------------------------------------------

}  // namespace

// A batch handle points at one of these. Handles are checked against the set
// of live batches before use, so a stale or made-up handle gives 87 instead
// of touching freed memory.
struct PbBatchState {
    // The handle value at the time the batch began. Together with the open number it ties the
    // batch to one open of one file.
    int32_t file;
    uint32_t open;  // the open it was begun on (OpenState::open)
    // The format of the set that began the batch. Calls with a header from the other set do not
    // get the batch.
    Format format;
    BookStore::Batch batch;
};

namespace {

// Guards the set of live batches and the contents of each batch. Whoever looks a batch up holds
// this lock until done with it, so EndBatch on another thread cannot delete it in between. The
// mutex is not recursive: code running under it must not call another batch function.
std::mutex& BatchMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<PbBatchState*>& LiveBatches() {
    static std::set<PbBatchState*> live;
    return live;
}

// The batch behind a handle, when it is live and (with a header) was begun on
// that header's open of its file with the same set: a batch that outlived
// its open (the handle closed and its value reused for another book) is
// refused, not committed into the other book.
template <class S>
PbBatchState* BatchOf(PbBatch batch, const typename S::Header* h) {
    // Compares only the pointer value, so an unknown handle is refused without being read. The
    // caller must already hold BatchMutex and keep it while using the result.
    if (LiveBatches().count(batch) == 0) return nullptr;
    if (h != nullptr &&
        (batch->file != h->hFile || batch->open != StateOf<S>(h).open || batch->format != S::kFormat))
        return nullptr;
    return batch;
}

// Starts a batch on a writable open. The state is allocated first because the store fills in its
// batch member, and the caller's handle stays null unless every step succeeds.
template <class S>
int BeginBatch(typename S::Header* h, PbBatch* out, int* status) {
    if (out == nullptr) return Report(status, Status::InvalidArgument);
    *out = nullptr;
    auto state = std::make_unique<PbBatchState>();
    Status s =
        WithBook<S>(h, true, [&](BookStore& store, BookPtr& book) { return store.BeginBatch(&book, &state->batch); });
    if (s != Status::Ok) return Report(status, s);
    state->file = h->hFile;
    state->open = StateOf<S>(h).open;
    state->format = S::kFormat;
    std::lock_guard<std::mutex> lock(BatchMutex());
    // Ownership is given up only after the insert. If the insert throws for lack of memory, the
    // unique_ptr still frees the state and no handle has been handed out.
    LiveBatches().insert(state.get());
    *out = state.release();
    return Report(status, Status::Ok);
}

// A batch change that reads no file: only the codec is used.
template <class Fn>
int OnBatch(PbBatch batch, int* status, Fn fn) {
    std::lock_guard<std::mutex> lock(BatchMutex());
    // With a null header BatchOf skips all comparisons that use S, so naming WideSet here makes no
    // difference and batches of both formats are accepted.
    PbBatchState* state = BatchOf<WideSet>(batch, nullptr);
    if (state == nullptr) return Report(status, Status::InvalidArgument);
    auto io = host::FileIoOf(state->file);
    // Not read-only: a batch exists only because BeginBatch passed the check for a writable open.
    BookStore store(io, SystemAnsiCodec(), false);
    return Report(status, fn(store, state->batch));
}

template <class S, class Fn>
int OnBatchWithEntry(typename S::Header* h, PbBatch batch, typename S::Entry* e, int* status, Fn fn) {
    if (e == nullptr) return Report(status, Status::InvalidArgument);
    // Has to come before BatchOf and ReadEntry, which both read from the header: the first its
    // open number, the second its user field count.
    Status s = CheckHeader<S>(h, true);
    if (s != Status::Ok) return Report(status, s);
    std::lock_guard<std::mutex> lock(BatchMutex());
    PbBatchState* state = BatchOf<S>(batch, h);
    if (state == nullptr) return Report(status, Status::InvalidArgument);
    auto io = host::FileIoOf(h->hFile);
    BookStore store(io, SystemAnsiCodec(), false);
    return Report(status, fn(store, state->batch, ReadEntry<S>(h, e)));
}

// The id is given out when the entry joins the batch, before any commit, so the caller can name it
// in a later BatchAddToGroup on the same batch.
template <class S>
int BatchAddEntry(typename S::Header* h, PbBatch batch, typename S::Entry* e, int* status) {
    return OnBatchWithEntry<S>(h, batch, e, status, [e](BookStore& store, BookStore::Batch& b, Record rec) {
        uint16_t id = 0;
        Status s = store.BatchAdd(b, std::move(rec), &id);
        if (s == Status::Ok) {
            e->id = id;
            e->memberCount = 0;
        }
        return s;
    });
}

int BatchAddToGroup(PbBatch batch, int group, int member, int* status) {
    return OnBatch(batch, status, [&](BookStore& store, BookStore::Batch& b) {
        return store.BatchAddMember(b, static_cast<uint16_t>(group), static_cast<uint16_t>(member));
    });
}

// Hands the collected changes to the store in one call. The batch stays in the live set whether
// this succeeds or fails, so the caller still has to end it to free its memory.
template <class S>
int CommitBatch(typename S::Header* h, PbBatch batch, int* status) {
    Status s = CheckHeader<S>(h, true);
    if (s != Status::Ok) return Report(status, s);
    // Held through the whole write, so the batch can neither be ended nor changed by another
    // thread while the store works from it.
    std::lock_guard<std::mutex> lock(BatchMutex());
    PbBatchState* state = BatchOf<S>(batch, h);
    if (state == nullptr) return Report(status, Status::InvalidArgument);
    s = WithBook<S>(h, true, [&](BookStore& store, BookPtr& book) { return store.CommitBatch(&book, state->batch); });
    return Report(status, s);
}

template <class S>
int Compact(typename S::Header* h, int* status) {
    return Report(status, WithBook<S>(h, true, [](BookStore& store, BookPtr& book) { return store.Compact(&book); }));
}

// Reports what the last load found damaged. A caller can read recordsNamed first and then ask for
// each lost record with index 0 to recordsNamed - 1. With lost null, the index is ignored.
template <class S>
int GetDamage(typename S::Header* h, PbDamage* damage, int index, typename S::Entry* lost, int* status) {
    if (damage == nullptr && lost == nullptr) return Report(status, Status::InvalidArgument);
    BookPtr read;
    Status s = WithBook<S>(h, false, [&](BookStore& store, BookPtr& book) {
        Status r = store.Load(&book);
        // Takes a reference to the loaded state out of the callback, so the damage list stays
        // alive after WithBook returns, even if the cache drops the state.
        read = book;
        return r;
    });
    if (s != Status::Ok) return Report(status, s);
    const pbcore::Damage* d = read->damage.get();
    size_t named = d ? d->lost.size() : 0;
    if (damage != nullptr) {
        damage->found = d && d->Any() ? 1 : 0;
        damage->framesSkipped = d ? d->framesSkipped : 0;
        damage->recordsLost = d ? d->recordsLost : 0;
        damage->recordsNamed = static_cast<uint32_t>(named);
    }
    if (lost != nullptr) {
        // Tested after the summary is filled, so a NotFound for the index still leaves valid
        // counts in damage. Passing the test also means d is not null, since named is 0 without
        // it.
        if (index < 0 || static_cast<size_t>(index) >= named) return Report(status, Status::NotFound);
        WriteEntry<S>(h, lost, *d->lost[static_cast<size_t>(index)]);
    }
    return Report(status, Status::Ok);
}

// Serves three requests: a negative index gives only the summary, an index with null bytes gives
// the entry's serial and size, and an index with a buffer copies the entry as well.
template <class S>
int GetHistory(typename S::Header* h, PbHistory* history, int index, uint32_t* serial, void* bytes, uint32_t* size,
               int* status) {
    if (history == nullptr && size == nullptr && serial == nullptr) return Report(status, Status::InvalidArgument);
    BookPtr read;
    Status s = WithBook<S>(h, false, [&](BookStore& store, BookPtr& book) {
        Status r = store.Load(&book);
        read = book;
        return r;
    });
    if (s != Status::Ok) return Report(status, s);
    const pbcore::History& kept = read->history;
    if (history != nullptr) {
        history->available = kept.damaged ? 0 : 1;
        history->count = static_cast<uint32_t>(kept.entries.size());
        history->bytes = static_cast<uint32_t>(kept.bytes);
        history->nextSerial = kept.nextSerial;
    }
    if (index < 0) return Report(status, Status::Ok);
    if (static_cast<size_t>(index) >= kept.entries.size()) return Report(status, Status::NotFound);
    const pbcore::HistoryEntry& e = *kept.entries[static_cast<size_t>(index)];
    if (serial != nullptr) *serial = e.serial;
    if (size == nullptr) return Report(status, Status::Ok);
    // The caller's capacity must be saved before size is overwritten with the entry's length. With
    // room for 100 bytes and an entry of 120, the call gives InvalidArgument, copies nothing and
    // leaves 120 in size for the next try.
    uint32_t room = *size;
    *size = static_cast<uint32_t>(e.bytes.size());
    if (bytes == nullptr) return Report(status, Status::Ok);
    if (room < e.bytes.size()) return Report(status, Status::InvalidArgument);
    if (!e.bytes.empty()) std::memcpy(bytes, e.bytes.data(), e.bytes.size());
    return Report(status, Status::Ok);
}

// Attaches a history entry to the batch, replacing one set earlier. A null pointer is accepted
// only with size 0 and then sets an empty entry.
int BatchSetHistory(PbBatch batch, const void* bytes, uint32_t size, int* status) {
    if ((bytes == nullptr && size != 0) || size > pbcore::kHistoryLargestEntry)
        return Report(status, Status::InvalidArgument);
    // The copy is made before the lock is taken, so other batch calls do not wait for it, and the
    // caller may reuse its buffer once this returns.
    auto copy = std::make_shared<const std::string>(static_cast<const char*>(bytes), size_t(size));
    std::lock_guard<std::mutex> lock(BatchMutex());
    PbBatchState* state = BatchOf<WideSet>(batch, nullptr);
    if (state == nullptr) return Report(status, Status::InvalidArgument);
    state->batch.history = std::move(copy);
    return Report(status, Status::Ok);
}



// Frees a batch, committed or not; changes that were not committed go with it. Removing the handle
// from the set first means a second call with it gets InvalidArgument and deletes nothing.
int EndBatch(PbBatch batch) {
    std::lock_guard<std::mutex> lock(BatchMutex());
    if (LiveBatches().erase(batch) == 0) return int(Status::InvalidArgument);
    delete batch;
    return int(Status::Ok);
}

}  // namespace

// Every call returns the status it writes through its last argument, except
// the find calls, which return 1 when they wrote a record. Entry buffers are
// the caller's: the engine allocates none, so there is nothing to free.
int PbCreatePhonebook(PB* h, const char* name, int* status) {
    return Guarded(status, [&] { return Create<NarrowSet>(h, name, status); });
}
int PbOpenPhonebook(PB* h, const char* name, int readOnly, int* status) {
    return Guarded(status, [&] { return Open<NarrowSet>(h, name, readOnly, status); });
}
int PbFreePBE(PB*, PBE*) {
    return 0;
}
// Has no done argument, so its caller sees the end only by the return value 0; the header's
// engineWord4 tells an ordinary end from a failure.
int PbFindFirstOrNext(PB* h, PBE* e, PbSearchPatternList p, int* cursor) {
    return GuardedFind<NarrowSet>(h, nullptr, [&] { return FindNext<NarrowSet>(h, e, p, cursor, nullptr); });
}
int PbFindFirstOrNext2(PB* h, PBE* e, PbSearchPatternList p, int* cursor, int* done) {
    return GuardedFind<NarrowSet>(h, done, [&] { return FindNext<NarrowSet>(h, e, p, cursor, done); });
}
int PbAddEntry(PB* h, PBE* e, int* status) {
    return Guarded(status, [&] { return AddEntry<NarrowSet>(h, e, status); });
}
int PbGetEntry(PB* h, PBE* e, const char* name, const char* fax, int id, int* status) {
    return Guarded(status, [&] { return GetEntry<NarrowSet>(h, e, name, fax, id, status); });
}
int PbAddToGroup(PB* h, int group, int member, int* status) {
    return Guarded(status, [&] { return AddToGroup<NarrowSet>(h, group, member, status); });
}
int PbModifyEntry(PB* h, int id, PBE* e, int* status) {
    return Guarded(status, [&] { return ModifyEntry<NarrowSet>(h, id, e, status); });
}
int PbRemoveEntry(PB* h, int id, int* status) {
    return Guarded(status, [&] { return RemoveEntry<NarrowSet>(h, id, status); });
}
int PbRemoveFromGroup(PB* h, int group, int member, int* status) {
    return Guarded(status, [&] { return RemoveFromGroup<NarrowSet>(h, group, member, status); });
}

int WPbCreatePhonebook(WPB* h, const PbWChar* name, int* status) {
    return Guarded(status, [&] { return Create<WideSet>(h, name, status); });
}
int WPbOpenPhonebook(WPB* h, const PbWChar* name, int readOnly, int* status) {
    return Guarded(status, [&] { return Open<WideSet>(h, name, readOnly, status); });
}
int WPbFreePBE(WPB*, WPBE*) {
    return 0;
}
int WPbFindFirstOrNext(WPB* h, WPBE* e, PbSearchPatternList p, int* cursor) {
    return GuardedFind<WideSet>(h, nullptr, [&] { return FindNext<WideSet>(h, e, p, cursor, nullptr); });
}
int WPbFindFirstOrNext2(WPB* h, WPBE* e, PbSearchPatternList p, int* cursor, int* done) {
    return GuardedFind<WideSet>(h, done, [&] { return FindNext<WideSet>(h, e, p, cursor, done); });
}
int WPbAddEntry(WPB* h, WPBE* e, int* status) {
    return Guarded(status, [&] { return AddEntry<WideSet>(h, e, status); });
}
int WPbGetEntry(WPB* h, WPBE* e, const PbWChar* name, const PbWChar* fax, int id, int* status) {
    return Guarded(status, [&] { return GetEntry<WideSet>(h, e, name, fax, id, status); });
}
int WPbAddToGroup(WPB* h, int group, int member, int* status) {
    return Guarded(status, [&] { return AddToGroup<WideSet>(h, group, member, status); });
}
int WPbModifyEntry(WPB* h, int id, WPBE* e, int* status) {
    return Guarded(status, [&] { return ModifyEntry<WideSet>(h, id, e, status); });
}
int WPbRemoveEntry(WPB* h, int id, int* status) {
    return Guarded(status, [&] { return RemoveEntry<WideSet>(h, id, status); });
}
int WPbRemoveFromGroup(WPB* h, int group, int member, int* status) {
    return Guarded(status, [&] { return RemoveFromGroup<WideSet>(h, group, member, status); });
}

// A batch runs in this order: begin, any number of batch changes, commit, end. The same header
// must stay open from begin to commit, because a reopened one has a new open number and is
// refused.
int PbBeginBatch(PB* h, PbBatch* batch, int* status) {
    return Guarded(status, [&] { return BeginBatch<NarrowSet>(h, batch, status); });
}
int PbBatchAddEntry(PB* h, PbBatch batch, PBE* e, int* status) {
    return Guarded(status, [&] { return BatchAddEntry<NarrowSet>(h, batch, e, status); });
}
int PbCommitBatch(PB* h, PbBatch batch, int* status) {
    return Guarded(status, [&] { return CommitBatch<NarrowSet>(h, batch, status); });
}
int WPbBeginBatch(WPB* h, PbBatch* batch, int* status) {
    return Guarded(status, [&] { return BeginBatch<WideSet>(h, batch, status); });
}
int WPbBatchAddEntry(WPB* h, PbBatch batch, WPBE* e, int* status) {
    return Guarded(status, [&] { return BatchAddEntry<WideSet>(h, batch, e, status); });
}
int WPbCommitBatch(WPB* h, PbBatch batch, int* status) {
    return Guarded(status, [&] { return CommitBatch<WideSet>(h, batch, status); });
}
// Takes no header, so one export serves batches of both formats. The handle only has to be live;
// the check against the file's open comes at commit.
int PbBatchAddToGroup(PbBatch batch, int group, int member, int* status) {
    return Guarded(status, [&] { return BatchAddToGroup(batch, group, member, status); });
}
// Has no status argument, so the result, or the code of a caught exception, is given by the return
// value alone.
int PbEndBatch(PbBatch batch) {
    return Guarded(nullptr, [&] { return EndBatch(batch); });
}

int PbCompactPhonebook(PB* h, int* status) {
    return Guarded(status, [&] { return Compact<NarrowSet>(h, status); });
}
int WPbCompactPhonebook(WPB* h, int* status) {
    return Guarded(status, [&] { return Compact<WideSet>(h, status); });
}
int PbGetDamage(PB* h, PbDamage* damage, int index, PBE* lost, int* status) {
    return Guarded(status, [&] { return GetDamage<NarrowSet>(h, damage, index, lost, status); });
}
int WPbGetDamage(WPB* h, PbDamage* damage, int index, WPBE* lost, int* status) {
    return Guarded(status, [&] { return GetDamage<WideSet>(h, damage, index, lost, status); });
}

int PbGetHistory(PB* h, PbHistory* history, int index, uint32_t* serial, void* bytes, uint32_t* size, int* status) {
    return Guarded(status, [&] { return GetHistory<NarrowSet>(h, history, index, serial, bytes, size, status); });
}
int WPbGetHistory(WPB* h, PbHistory* history, int index, uint32_t* serial, void* bytes, uint32_t* size, int* status) {
    return Guarded(status, [&] { return GetHistory<WideSet>(h, history, index, serial, bytes, size, status); });
}
int PbBatchSetHistory(PbBatch batch, const void* bytes, uint32_t size, int* status) {
    return Guarded(status, [&] { return BatchSetHistory(batch, bytes, size, status); });
}
// The caller chooses the id through e->id, where PbBatchAddEntry has the engine assign one. The
// lambda may read e because OnBatchWithEntry has refused a null entry before calling it, and
// nothing is written back to the entry.
int PbBatchAddEntryWithId(PB* h, PbBatch batch, PBE* e, int* status) {
    return Guarded(status, [&] {
        return OnBatchWithEntry<NarrowSet>(h, batch, e, status, [&](BookStore& store, BookStore::Batch& b, Record r) {
            return store.BatchAddWithId(b, std::move(r), static_cast<uint16_t>(e->id));
        });
    });
}
int WPbBatchAddEntryWithId(WPB* h, PbBatch batch, WPBE* e, int* status) {
    return Guarded(status, [&] {
        return OnBatchWithEntry<WideSet>(h, batch, e, status, [&](BookStore& store, BookStore::Batch& b, Record r) {
            return store.BatchAddWithId(b, std::move(r), static_cast<uint16_t>(e->id));
        });
    });
}
// The record is chosen by the id argument, as in PbModifyEntry, and e->id is not looked at. The
// change is made to the batch, not through WithBook, so the cached book is not replaced.
int PbBatchModifyEntry(PB* h, PbBatch batch, int id, PBE* e, int* status) {
    return Guarded(status, [&] {
        return OnBatchWithEntry<NarrowSet>(h, batch, e, status, [&](BookStore& store, BookStore::Batch& b, Record r) {
            return store.BatchModify(b, static_cast<uint16_t>(id), r);
        });
    });
}
int WPbBatchModifyEntry(WPB* h, PbBatch batch, int id, WPBE* e, int* status) {
    return Guarded(status, [&] {
        return OnBatchWithEntry<WideSet>(h, batch, e, status, [&](BookStore& store, BookStore::Batch& b, Record r) {
            return store.BatchModify(b, static_cast<uint16_t>(id), r);
        });
    });
}
// Needs only the batch and an id, so narrow and wide callers share it, as they do
// PbBatchRemoveFromGroup.
int PbBatchRemoveEntry(PbBatch batch, int id, int* status) {
    return Guarded(status, [&] {
        return OnBatch(batch, status, [&](BookStore& store, BookStore::Batch& b) {
            return store.BatchRemove(b, static_cast<uint16_t>(id));
        });
    });
}
int PbBatchRemoveFromGroup(PbBatch batch, int group, int member, int* status) {
    return Guarded(status, [&] {
        return OnBatch(batch, status, [&](BookStore& store, BookStore::Batch& b) {
            return store.BatchRemoveMember(b, static_cast<uint16_t>(group), static_cast<uint16_t>(member));
        });
    });
}
