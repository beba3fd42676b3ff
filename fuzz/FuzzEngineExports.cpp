// Drives the engine library's export layer, built natively on POSIX files,
// the way the program does: open a book through either set (ANSI or UTF-16
// names and records), then a series of calls chosen by the input:
// enumerations with every kind of caller buffer (fewer field buffers than
// fields, null field or member buffers, pattern buffers without a
// terminator), lookups by id and by name and fax number, adds, modifies,
// removes, membership changes, reopening the book after another file held
// the same handle value, and changes by another editor behind the cache.
// Every result is checked against the storage core: a change must return
// the status the core returns for the same change on a copy of the file and
// leave the file in the core's state (or untouched when it fails), and what
// a call writes into the caller's buffers must be the core's record, cut to
// the buffers. Every caller buffer is allocated at its exact size, so the
// sanitizers catch a write or read past it.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BookQuery.h"
#include "BookStore.h"
#include "FuzzChecks.h"
#include "MemoryFileIo.h"
#include "PosixFileIo.h"
#include "TextMatch.h"
#include "nvfpd02.h"

using namespace pbcore;
using fuzzcheck::Dump;

namespace {

constexpr unsigned kPatternUnits = 32;
constexpr uint8_t kUnwritten = 0xA5;  // what the caller's buffers hold before a call

// Two books in a folder of this process: the one the session works on, with
// a name outside ASCII so the ANSI names go through the code page, and
// another one that borrows its handle value.
struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[] = "/dev/shm/nv-fuzz-exports-XXXXXX";
        char tmpl2[] = "/tmp/nv-fuzz-exports-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made == nullptr) made = mkdtemp(tmpl2);
        Check(made != nullptr);
        dir = made;
    }
    ~Scratch() {
        unlink(BookPath().c_str());
        unlink(OtherPath().c_str());
        rmdir(dir.c_str());
    }
    std::string BookPath() const { return dir + "/b\xC3\xB6ok.pb"; }  // "böok.pb" in UTF-8
    std::string OtherPath() const { return dir + "/other.xpb"; }
};

const Scratch& Folder() {
    static Scratch scratch;
    return scratch;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    int fd = open(path.c_str(), O_RDONLY);
    Check(fd >= 0);
    uint8_t buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    close(fd);
    return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0);
    Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The book as the core reads it from the file now.
Status LoadFile(const std::string& path, BookPtr* book) {
    int fd = open(path.c_str(), O_RDONLY);
    Check(fd >= 0);
    PosixFileIo io(fd);
    BookStore store(io, Windows1252Codec(), true);
    Status s = store.Load(book);
    close(fd);
    return s;
}

// A change by another editor, straight through the core.
void ChangeAsAnotherEditor(const std::string& path, int n) {
    int fd = open(path.c_str(), O_RDWR);
    Check(fd >= 0);
    PosixFileIo io(fd);
    BookStore store(io, Windows1252Codec(), false);
    BookPtr book;
    if (store.Load(&book) == Status::Ok) {
        std::u16string name = u"Editor " + std::u16string(1, char16_t(u'A' + n % 26));
        Record r;
        r.SetTexts({name, u"555", u"", u"", u"", u"", u""});
        uint16_t id = 0;
        Status s = store.Add(&book, r, &id);
        Check(s == Status::Ok || s == Status::Full || s == Status::NameExists);
    }
    close(fd);
}

// The two sets of exports behind one interface.
struct NarrowSet {
    using Header = PB;
    using Entry = PBE;
    using Char = char;
    static constexpr Format kFormat = Format::Narrow;
    static std::u16string Decode(const char* s, size_t size) {
        return Windows1252Codec().Decode(std::string_view(s, strnlen(s, size)));
    }
    // The bytes a buffer of `size` holds for text: cut to whole characters,
    // then zeros.
    static std::vector<char> Expected(std::u16string_view text, size_t size) {
        std::string bytes = Windows1252Codec().Encode(text, size - 1);
        std::vector<char> out(size, 0);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    static std::string Name() { return "b\xF6ok.pb"; }  // "böok.pb" in Windows-1252
    static int Create(PB* h, int* s) { return PbCreatePhonebook(h, (Folder().dir + "/" + Name()).c_str(), s); }
    static int Open(PB* h, bool other, int readOnly, int* s) {
        std::string path = other ? Folder().OtherPath() : Folder().dir + "/" + Name();
        return PbOpenPhonebook(h, path.c_str(), readOnly, s);
    }
    static int Find(PB* h, PBE* e, PbSearchPatternList p, int* c, int* d) {
        return d ? PbFindFirstOrNext2(h, e, p, c, d) : PbFindFirstOrNext(h, e, p, c);
    }
    static int Get(PB* h, PBE* e, const char* n, const char* f, int id, int* s) {
        return PbGetEntry(h, e, n, f, id, s);
    }
    static int Add(PB* h, PBE* e, int* s) { return PbAddEntry(h, e, s); }
    static int Modify(PB* h, int id, PBE* e, int* s) { return PbModifyEntry(h, id, e, s); }
    static int Remove(PB* h, int id, int* s) { return PbRemoveEntry(h, id, s); }
    static int AddMember(PB* h, int g, int m, int* s) { return PbAddToGroup(h, g, m, s); }
    static int RemoveMember(PB* h, int g, int m, int* s) { return PbRemoveFromGroup(h, g, m, s); }
    static int BeginBatch(PB* h, PbBatch* b, int* s) { return PbBeginBatch(h, b, s); }
    static int BatchAdd(PB* h, PbBatch b, PBE* e, int* s) { return PbBatchAddEntry(h, b, e, s); }
    static int CommitBatch(PB* h, PbBatch b, int* s) { return PbCommitBatch(h, b, s); }
};

struct WideSet {
    using Header = WPB;
    using Entry = WPBE;
    using Char = PbWChar;
    static constexpr Format kFormat = Format::Wide;
    static std::u16string Decode(const PbWChar* s, size_t size) {
        size_t n = 0;
        while (n < size && s[n] != 0) ++n;
        return std::u16string(s, s + n);
    }
    static std::vector<PbWChar> Expected(std::u16string_view text, size_t size) {
        std::vector<PbWChar> out(size, 0);
        std::copy(text.begin(), text.begin() + std::min(text.size(), size - 1), out.begin());
        return out;
    }
    static std::u16string Path(bool other) {
        std::string dir = Folder().dir;
        return std::u16string(dir.begin(), dir.end()) + (other ? u"/other.xpb" : u"/b\u00F6ok.pb");
    }
    static int Create(WPB* h, int* s) { return WPbCreatePhonebook(h, Path(false).c_str(), s); }
    static int Open(WPB* h, bool other, int readOnly, int* s) {
        return WPbOpenPhonebook(h, Path(other).c_str(), readOnly, s);
    }
    static int Find(WPB* h, WPBE* e, PbSearchPatternList p, int* c, int* d) {
        return d ? WPbFindFirstOrNext2(h, e, p, c, d) : WPbFindFirstOrNext(h, e, p, c);
    }
    static int Get(WPB* h, WPBE* e, const PbWChar* n, const PbWChar* f, int id, int* s) {
        return WPbGetEntry(h, e, n, f, id, s);
    }
    static int Add(WPB* h, WPBE* e, int* s) { return WPbAddEntry(h, e, s); }
    static int Modify(WPB* h, int id, WPBE* e, int* s) { return WPbModifyEntry(h, id, e, s); }
    static int Remove(WPB* h, int id, int* s) { return WPbRemoveEntry(h, id, s); }
    static int AddMember(WPB* h, int g, int m, int* s) { return WPbAddToGroup(h, g, m, s); }
    static int RemoveMember(WPB* h, int g, int m, int* s) { return WPbRemoveFromGroup(h, g, m, s); }
    static int BeginBatch(WPB* h, PbBatch* b, int* s) { return WPbBeginBatch(h, b, s); }
    static int BatchAdd(WPB* h, PbBatch b, WPBE* e, int* s) { return WPbBatchAddEntry(h, b, e, s); }
    static int CommitBatch(WPB* h, PbBatch b, int* s) { return WPbCommitBatch(h, b, s); }
};

// One entry record with its buffers, each allocated at the size the contract
// gives it; which buffers exist is up to the input.
template <class S>
struct CallerEntry {
    using C = typename S::Char;
    std::unique_ptr<typename S::Entry> entry{new typename S::Entry};
    std::unique_ptr<C*[]> fieldPointers;
    std::vector<std::unique_ptr<C[]>> fields;
    std::unique_ptr<uint16_t[]> members;

    explicit CallerEntry(FuzzedDataProvider& in) {
        std::memset(entry.get(), kUnwritten, sizeof(typename S::Entry));
        entry->fields = nullptr;
        entry->members = nullptr;
        if (in.ConsumeIntegralInRange<int>(0, 5) != 0) {
            fieldPointers.reset(new C*[PB_USER_FIELDS]);
            for (unsigned i = 0; i < PB_USER_FIELDS; ++i) {
                fields.emplace_back(in.ConsumeIntegralInRange<int>(0, 7) != 0 ? new C[PB_FIELD_UNITS] : nullptr);
                if (fields.back()) std::memset(fields.back().get(), kUnwritten, PB_FIELD_UNITS * sizeof(C));
                fieldPointers[i] = fields.back().get();
            }
            entry->fields = fieldPointers.get();
        }
        if (in.ConsumeIntegralInRange<int>(0, 5) != 0) {
            members.reset(new uint16_t[PB_MAX_MEMBERS]);
            std::memset(members.get(), kUnwritten, PB_MEMBER_BUFFER_BYTES);
            entry->members = members.get();
        }
    }

    // Texts from the input, one unit at a time, at most the buffer's size
    // (a full buffer has no terminator).
    static std::u16string FillText(FuzzedDataProvider& in, C* buf, size_t size) {
        size_t n = in.ConsumeIntegralInRange<size_t>(0, size);
        std::memset(buf, 0, size * sizeof(C));
        for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i)
            buf[i] = static_cast<C>(sizeof(C) == 1 ? in.ConsumeIntegral<uint8_t>() : in.ConsumeIntegral<uint16_t>());
        if (n == 0 && in.ConsumeBool()) buf[0] = static_cast<C>('N');
        return S::Decode(buf, size);
    }

    // Fills the entry for an add or modify; the record the core is given
    // for the same change: the texts up to the buffers' ends or terminators,
    // fields only as far as the header's count and the buffers that exist.
    Record Fill(FuzzedDataProvider& in, unsigned fieldCount) {
        entry->kind = in.ConsumeIntegralInRange<uint8_t>(0, 3) == 0 ? in.ConsumeIntegral<uint8_t>()
                                                                    : in.ConsumeIntegralInRange<uint8_t>(1, 2);
        std::u16string texts[kTextFieldCount];
        texts[kName] = FillText(in, entry->name, PB_NAME_UNITS);
        texts[kFax] = FillText(in, entry->fax, PB_FAX_UNITS);
        for (unsigned i = 0; i < PB_USER_FIELDS; ++i) {
            if (!entry->fields || !entry->fields[i]) continue;
            std::u16string t = FillText(in, entry->fields[i], PB_FIELD_UNITS);
            if (i < fieldCount) texts[kOrganisation + i] = t;
        }
        Record r;
        r.kind = entry->kind;
        std::u16string_view views[kTextFieldCount];
        for (unsigned f = 0; f < kTextFieldCount; ++f) views[f] = texts[f];
        r.SetTexts(views);
        return r;
    }

    void ResetBuffers() {
        std::memset(entry->name, kUnwritten, sizeof entry->name);
        std::memset(entry->fax, kUnwritten, sizeof entry->fax);
        for (auto& f : fields)
            if (f) std::memset(f.get(), kUnwritten, PB_FIELD_UNITS * sizeof(C));
        if (members) std::memset(members.get(), kUnwritten, PB_MEMBER_BUFFER_BYTES);
    }

    static bool Untouched(const void* p, size_t bytes) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < bytes; ++i)
            if (b[i] != kUnwritten) return false;
        return true;
    }

    // The entry holds the record as the contract writes it.
    void CheckHolds(const Record& r, unsigned fieldCount) const {
        const auto& e = *entry;
        Check(e.id == r.id);
        Check(e.kind == r.kind);
        auto name = S::Expected(r.Text(kName), PB_NAME_UNITS);
        auto fax = S::Expected(r.Text(kFax), PB_FAX_UNITS);
        Check(std::memcmp(e.name, name.data(), sizeof e.name) == 0);
        Check(std::memcmp(e.fax, fax.data(), sizeof e.fax) == 0);
        for (unsigned i = 0; i < fields.size(); ++i) {
            if (!fields[i]) continue;
            if (i < fieldCount) {
                auto text = S::Expected(r.Text(kOrganisation + i), PB_FIELD_UNITS);
                Check(std::memcmp(fields[i].get(), text.data(), PB_FIELD_UNITS * sizeof(C)) == 0);
            } else {
                Check(Untouched(fields[i].get(), PB_FIELD_UNITS * sizeof(C)));
            }
        }
        size_t count = r.kind == kKindGroup ? r.members.size() : 0;
        Check(e.memberCount == count);
        if (members) {
            Check(count == 0 || std::memcmp(members.get(), r.members.data(), count * sizeof(uint16_t)) == 0);
            Check(Untouched(members.get() + count, PB_MEMBER_BUFFER_BYTES - count * sizeof(uint16_t)));
        }
    }
};

// Search patterns as the database hands them over: pattern buffers of 32
// units (filled to the end, without a terminator, when the input says so),
// their holders, and the null holder text that ends the list.
template <class S>
struct CallerPatterns {
    using C = typename S::Char;
    std::vector<std::unique_ptr<C[]>> texts;
    std::vector<std::unique_ptr<SearchPatternHolder>> holders;
    std::vector<SearchPatternHolder*> list;
    std::vector<std::u16string> folded;  // what the core is given

    explicit CallerPatterns(FuzzedDataProvider& in, const Book* book) {
        int count = in.ConsumeIntegralInRange<int>(0, 3);
        for (int k = 0; k < count; ++k) {
            texts.emplace_back(new C[kPatternUnits]);
            C* t = texts.back().get();
            std::memset(t, 0, kPatternUnits * sizeof(C));
            size_t n = in.ConsumeIntegralInRange<size_t>(0, kPatternUnits);
            bool fromBook = book && !book->records.empty() && in.ConsumeBool();
            std::u16string_view source;
            if (fromBook)
                source = book->records[in.ConsumeIntegralInRange<size_t>(0, book->records.size() - 1)]->Text(kName);
            for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) {
                if (fromBook && i < source.size())
                    t[i] = static_cast<C>(source[i]);
                else if (fromBook)
                    t[i] = static_cast<C>('*');
                else
                    t[i] =
                        static_cast<C>(sizeof(C) == 1 ? in.ConsumeIntegral<uint8_t>() : in.ConsumeIntegral<uint16_t>());
            }
            holders.emplace_back(new SearchPatternHolder{t, 1, 1, {}});
            list.push_back(holders.back().get());
            folded.push_back(Fold(S::Decode(t, kPatternUnits)));
        }
        holders.emplace_back(new SearchPatternHolder{nullptr, 0, 0, {}});
        list.push_back(holders.back().get());
    }
    PbSearchPatternList Get() { return list.data(); }
};

bool IsChange(Status s) {
    return s == Status::Ok || s == Status::Full || s == Status::NameExists || s == Status::NotFound ||
           s == Status::InvalidArgument;
}

template <class S>
class Session {
public:
    Session(FuzzedDataProvider& in) : in_(in) { std::memset(&h_, 0, sizeof h_); }
    ~Session() {
        if (h_.hFile != -1 && h_.signature != 0) close(h_.hFile);
    }

    // Opens the book (made by the exports, or the input's bytes as a file)
    // and checks the result against the core's reading of the same file.
    bool Start() {
        int status = -1;
        if (in_.ConsumeBool()) {
            Check(S::Create(&h_, &status) == 0);
            Check(status == 0 && h_.formatMarker == (S::kFormat == Format::Wide ? 1u : 0u));
            readOnly_ = false;
            usable_ = true;
            return true;
        }
        WriteAll(Folder().BookPath(), in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<size_t>(0, 1 << 15)));
        return Reopen(false);
    }

    void Run() {
        for (int step = 0; step < 24 && in_.remaining_bytes() > 0; ++step) {
            switch (in_.ConsumeIntegralInRange<int>(0, 10)) {
            case 0: Enumerate(); break;
            case 1: Lookup(); break;
            case 2:
            case 3: AddOrModify(); break;
            case 4: Remove(); break;
            case 5:
            case 6: Membership(); break;
            case 7:
                if (!Reopen(in_.ConsumeBool())) return;
                break;
            case 8: ChangeAsAnotherEditor(Folder().BookPath(), step); break;
            case 9: h_.userFieldCount = in_.ConsumeIntegralInRange<uint16_t>(0, 7); break;
            case 10: Batch(); break;
            }
        }
    }

private:
    unsigned FieldCount() const { return std::min<unsigned>(h_.userFieldCount, PB_USER_FIELDS); }

    // The status every call on this open must give before the book is
    // looked at, or Ok.
    Status Refusal(bool change) const {
        if (!usable_) return Status::WrongFormat;
        if (change && readOnly_) return Status::ReadOnly;
        return Status::Ok;
    }

    BookPtr Current() {
        BookPtr book;
        Check(LoadFile(Folder().BookPath(), &book) == Status::Ok);
        return book;
    }

    // Closes the book, lets another file take its handle value (with a
    // state in the engine's cache), and opens the book again.
    bool Reopen(bool otherFirst) {
        if (h_.signature != 0) close(h_.hFile);
        std::memset(&h_, 0, sizeof h_);
        if (otherFirst) {
            WriteOther();
            typename S::Header other;
            int status = -1;
            Check(S::Open(&other, true, 0, &status) == 0);
            if (status == 0) {
                CallerEntry<S> e(in_);
                int cursor = -1, done = 0;
                S::Find(&other, e.entry.get(), nullptr, &cursor, &done);
                close(other.hFile);
            }
        }
        readOnly_ = in_.ConsumeBool();
        int status = -1;
        int returned = S::Open(&h_, false, readOnly_ ? 1 : 0, &status);
        Check(returned == status);
        BookPtr book;
        Status expected = LoadFile(Folder().BookPath(), &book);
        Check(status == int(expected));
        if (status != 0) {
            Check(h_.signature == 0 && h_.hFile == -1);
            return false;
        }
        Check(h_.formatMarker == (book->format == Format::Wide ? 1u : 0u));
        Check(h_.userFieldCount == PB_USER_FIELDS);
        usable_ = book->format == S::kFormat;
        return true;
    }

    // A wide book of one entry whose name no input can give.
    void WriteOther() {
        MemoryFileIo io;
        BookStore store(io, Windows1252Codec(), false);
        BookPtr book;
        Check(store.Create(Format::Wide, &book) == Status::Ok);
        Record r;
        r.SetTexts({u"Other book", u"1", u"", u"", u"", u"", u""});
        uint16_t id = 0;
        Check(store.Add(&book, r, &id) == Status::Ok);
        WriteAll(Folder().OtherPath(), io.Cached());
    }

    void Enumerate() {
        BookPtr book = Current();
        CallerEntry<S> e(in_);
        CallerPatterns<S> patterns(in_, book.get());
        bool withDone = in_.ConsumeBool();
        int editorAt = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<int>(1, 8) : -1;
        unsigned fields = FieldCount();
        std::vector<int> expected;
        for (int i = NextMatch(*book, patterns.folded, 0); i >= 0; i = NextMatch(*book, patterns.folded, size_t(i) + 1))
            expected.push_back(i);
        int cursor = -1, done = 0;
        size_t got = 0;
        for (;;) {
            e.ResetBuffers();
            // Another editor's change in the middle shows only in the next
            // enumeration.
            if (static_cast<int>(got) == editorAt) ChangeAsAnotherEditor(Folder().BookPath(), editorAt);
            int wrote = S::Find(&h_, e.entry.get(), patterns.Get(), &cursor, withDone ? &done : nullptr);
            if (!wrote) break;
            Check(usable_ && got < expected.size());
            e.CheckHolds(*book->records[size_t(expected[got])], fields);
            ++got;
        }
        if (withDone) Check(done == 1);
        if (!usable_) {
            Check(h_.engineWord4 == PB_STATUS_WRONG_FORMAT);
            return;
        }
        Check(h_.engineWord4 == 0);
        Check(got == expected.size());
        Check(e.Untouched(e.entry->name, sizeof e.entry->name));
    }

    void Lookup() {
        BookPtr book = Current();
        CallerEntry<S> e(in_);
        using C = typename S::Char;
        C name[PB_NAME_UNITS] = {}, fax[PB_FAX_UNITS] = {};
        int id = in_.ConsumeIntegral<uint16_t>();
        if (!book->records.empty() && in_.ConsumeBool())
            id = book->records[in_.ConsumeIntegralInRange<size_t>(0, book->records.size() - 1)]->id;
        if (in_.ConsumeBool()) {
            id = in_.ConsumeBool() ? -1 : 0xFFFF;  // by name and fax number, possibly sign-extended
            if (!book->records.empty() && in_.ConsumeBool()) {
                const Record& r = *book->records[in_.ConsumeIntegralInRange<size_t>(0, book->records.size() - 1)];
                auto n =
                    S::Expected(in_.ConsumeBool() ? Fold(r.Text(kName)) : std::u16string(r.Text(kName)), PB_NAME_UNITS);
                auto f = S::Expected(r.Text(kFax), PB_FAX_UNITS);
                std::copy(n.begin(), n.end(), name);
                std::copy(f.begin(), f.end(), fax);
            } else {
                CallerEntry<S>::FillText(in_, name, PB_NAME_UNITS);
                CallerEntry<S>::FillText(in_, fax, PB_FAX_UNITS);
            }
        }
        int status = -1;
        int returned = S::Get(&h_, e.entry.get(), name, fax, id, &status);
        Check(returned == status);
        Status refused = Refusal(false);
        if (refused != Status::Ok) {
            Check(status == int(refused));
            return;
        }
        int i = uint16_t(id) == 0xFFFF
                    ? FindByNameAndFax(*book, S::Decode(name, PB_NAME_UNITS), S::Decode(fax, PB_FAX_UNITS))
                    : book->IndexOf(uint16_t(id));
        if (i < 0) {
            Check(status == PB_STATUS_NOT_FOUND);
            return;
        }
        Check(status == 0);
        e.CheckHolds(*book->records[size_t(i)], FieldCount());
    }

    // Runs a change through the exports and the same change through the core
    // on a copy of the file; both must agree on the status and the state.
    template <class Exported, class Core>
    void Change(Exported exported, Core core) {
        std::vector<uint8_t> before = ReadAll(Folder().BookPath());
        int status = -1;
        int returned = exported(&status);
        Check(returned == status);
        Status refused = Refusal(true);
        Status expected = refused;
        BookPtr after;
        if (refused == Status::Ok) {
            MemoryFileIo io(before);
            BookStore store(io, Windows1252Codec(), false);
            Check(store.Load(&after) == Status::Ok);
            expected = core(store, after);
            Check(IsChange(expected));
        }
        Check(status == int(expected));
        if (status != 0) {
            Check(ReadAll(Folder().BookPath()) == before);
            return;
        }
        Check(Dump(*Current()) == Dump(*after));
    }

    void AddOrModify() {
        BookPtr book = Current();
        CallerEntry<S> e(in_);
        Record r = e.Fill(in_, FieldCount());
        if (in_.ConsumeBool()) {
            uint16_t newId = 0;
            Change([&](int* s) { return S::Add(&h_, e.entry.get(), s); },
                   [&](BookStore& store, BookPtr& b) { return store.Add(&b, r, &newId); });
            if (newId != 0) Check(e.entry->id == newId && e.entry->memberCount == 0);
            return;
        }
        int id = AnyId(*book, in_.ConsumeBool() ? kKindEntry : kKindGroup);
        Change([&](int* s) { return S::Modify(&h_, id, e.entry.get(), s); },
               [&](BookStore& store, BookPtr& b) { return store.Modify(&b, uint16_t(id), r); });
    }

    void Remove() {
        BookPtr book = Current();
        int id = AnyId(*book, in_.ConsumeBool() ? kKindEntry : kKindGroup);
        Change([&](int* s) { return S::Remove(&h_, id, s); },
               [&](BookStore& store, BookPtr& b) { return store.Remove(&b, uint16_t(id)); });
    }

    void Membership() {
        BookPtr book = Current();
        int group = AnyId(*book, kKindGroup);
        int member = AnyId(*book, kKindEntry);
        if (in_.ConsumeBool()) {
            Change(
                [&](int* s) { return S::AddMember(&h_, group, member, s); },
                [&](BookStore& store, BookPtr& b) { return store.AddMember(&b, uint16_t(group), uint16_t(member)); });
        } else {
            Change([&](int* s) { return S::RemoveMember(&h_, group, member, s); },
                   [&](BookStore& store, BookPtr& b) {
                       return store.RemoveMember(&b, uint16_t(group), uint16_t(member));
                   });
        }
    }

    // A batch through the exports beside the same batch on the core: every
    // add and membership must give the core's status and id, and the commit
    // the core's status and state (an abandoned or failed batch leaves the
    // file as it was), also when another editor changes the book meanwhile.
    void Batch() {
        std::vector<uint8_t> begun = ReadAll(Folder().BookPath());
        PbBatch batch = nullptr;
        int status = -1;
        Check(S::BeginBatch(&h_, &batch, &status) == status);
        Status refused = Refusal(true);
        if (refused != Status::Ok) {
            Check(status == int(refused) && batch == nullptr);
            return;
        }
        Check(status == 0 && batch != nullptr);
        MemoryFileIo io(begun);
        BookStore store(io, Windows1252Codec(), false);
        BookPtr book;
        BookStore::Batch model;
        Check(store.BeginBatch(&book, &model) == Status::Ok);
        for (int step = 0; step < 40 && in_.remaining_bytes() > 0; ++step) {
            int what = in_.ConsumeIntegralInRange<int>(0, 7);
            if (what < 5) {
                CallerEntry<S> e(in_);
                Record r = e.Fill(in_, FieldCount());
                uint16_t id = 0;
                Status expected = store.BatchAdd(model, r, &id);
                Check(S::BatchAdd(&h_, batch, e.entry.get(), &status) == status);
                Check(status == int(expected));
                if (expected == Status::Ok) Check(e.entry->id == id && e.entry->memberCount == 0);
            } else if (what < 7) {
                Book working;
                working.records = model.records;
                int group = AnyId(working, kKindGroup);
                int member = AnyId(working, kKindEntry);
                Status expected = store.BatchAddMember(model, uint16_t(group), uint16_t(member));
                Check(PbBatchAddToGroup(batch, group, member, &status) == status);
                Check(status == int(expected));
            } else {
                ChangeAsAnotherEditor(Folder().BookPath(), step);
            }
        }
        std::vector<uint8_t> before = ReadAll(Folder().BookPath());
        if (in_.ConsumeBool()) {
            MemoryFileIo now(before);
            BookStore committer(now, Windows1252Codec(), false);
            BookPtr after;
            Status expected = committer.CommitBatch(&after, model);
            Check(S::CommitBatch(&h_, batch, &status) == status);
            Check(status == int(expected));
            if (status == 0)
                Check(Dump(*Current()) == Dump(*after));
            else
                Check(status == PB_STATUS_CHANGED && ReadAll(Folder().BookPath()) == before);
            before = ReadAll(Folder().BookPath());
        }
        // Ending a batch, committed or not, writes nothing.
        Check(PbEndBatch(batch) == 0);
        Check(ReadAll(Folder().BookPath()) == before);
        Check(PbEndBatch(batch) == PB_STATUS_INVALID_ARGUMENT);
        Check(PbBatchAddToGroup(batch, 1, 2, &status) == PB_STATUS_INVALID_ARGUMENT);
    }

    // An id of a record of this kind, or any id; sometimes sign-extended as
    // a caller may pass it.
    int AnyId(const Book& book, uint8_t kind) {
        std::vector<uint16_t> ids;
        for (const auto& r : book.records)
            if (r->kind == kind) ids.push_back(r->id);
        int id = ids.empty() || in_.ConsumeIntegralInRange<int>(0, 7) == 0
                     ? in_.ConsumeIntegral<uint16_t>()
                     : ids[in_.ConsumeIntegralInRange<size_t>(0, ids.size() - 1)];
        return in_.ConsumeBool() ? int(int16_t(id)) : id;
    }

    FuzzedDataProvider& in_;
    typename S::Header h_;
    bool readOnly_ = false;
    bool usable_ = false;
};

template <class S>
void RunSession(FuzzedDataProvider& in) {
    Session<S> session(in);
    if (session.Start()) session.Run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        RunSession<WideSet>(in);
    else
        RunSession<NarrowSet>(in);
    return 0;
}
