// Damages a real book as the input says (flipped bits, blocks of zeros,
// blocks copied from elsewhere in the file, a cut) and opens it with every
// checksum checked: opening never writes; the book opens unless the damage
// reached the meta blocks; every record it shows is one the book held, as
// the book held it; while the last frame is intact, every record whose bytes
// are intact is there; and the next add gets an id no record ever had, and
// reads back.
//
// The book is the shape users build: a snapshot of 30 records, a batch of 20
// entries and a group of them, and 20 single adds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BookStore.h"
#include "FuzzChecks.h"
#include "MemoryFileIo.h"

using namespace pbcore;

namespace {

Record Entry(int i) {
    std::string n = "Entry " + std::to_string(i), f = "555" + std::to_string(1000 + i);
    Record r;
    r.kind = kKindEntry;
    std::u16string name(n.begin(), n.end()), fax(f.begin(), f.end());
    r.SetTexts({name, fax, u"Org", u"", u"", u"", name + u"@example.com"});
    return r;
}

struct Original {
    std::vector<uint8_t> image;
    std::map<uint16_t, RecordPtr> records;  // the final state, by id
    // Where each record's last put lies: its bytes, as the writer wrote them.
    std::map<uint16_t, std::pair<size_t, size_t>> lastPut;
    std::pair<uint64_t, uint64_t> lastFrame;
    uint64_t end = 0;
};

void Require(bool ok) {
    if (!ok) std::abort();
}

// Finds the bytes of a record's put (its body) within [from, to).
bool FindPut(const std::vector<uint8_t>& image, const Record& r, uint64_t from, uint64_t to, size_t* at,
             size_t* len) {
    FrameWriter w(Format::Wide, Windows1252Codec());
    w.Begin(kFrameDelta, 1, 0, 1, 0);
    w.Put(r);
    const std::string& bytes = w.Bytes();
    // The body only: the operation and the checksum depend on the place.
    auto body = bytes.begin() + kFrameHeaderSize + 3;
    auto bodyEnd = bytes.end() - kFrameTrailerSize;
    auto hit = std::search(image.begin() + std::ptrdiff_t(from), image.begin() + std::ptrdiff_t(to), body, bodyEnd);
    if (hit == image.begin() + std::ptrdiff_t(to)) return false;
    *at = size_t(hit - image.begin()) - 3;
    *len = size_t(bodyEnd - bytes.begin()) - kFrameHeaderSize + kFrameTrailerSize;
    return true;
}

const Original& TheBook() {
    static const Original original = [] {
        Original o;
        MemoryFileIo io;
        BookStore store(io, Windows1252Codec(), false);
        BookPtr book;
        Require(store.Create(Format::Wide, &book) == Status::Ok);
        std::vector<std::pair<uint64_t, uint64_t>> frames;
        uint16_t id = 0;
        for (int i = 0; i < 30; ++i) Require(store.Add(&book, Entry(i), &id) == Status::Ok);
        Require(store.Compact(&book) == Status::Ok);
        frames.push_back({book->meta.logStart, book->meta.logEnd});
        BookStore::Batch batch;
        Require(store.BeginBatch(&book, &batch) == Status::Ok);
        uint16_t group = 0;
        Record team;
        team.kind = kKindGroup;
        team.SetText(kName, u"Team");
        Require(store.BatchAdd(batch, team, &group) == Status::Ok);
        for (int i = 30; i < 50; ++i) {
            Require(store.BatchAdd(batch, Entry(i), &id) == Status::Ok);
            if (i % 3 == 0) Require(store.BatchAddMember(batch, group, id) == Status::Ok);
        }
        uint64_t before = book->tailEnd;
        Require(store.CommitBatch(&book, batch) == Status::Ok);
        frames.push_back({before, book->tailEnd});
        for (int i = 50; i < 70; ++i) {
            before = book->tailEnd;
            Require(store.Add(&book, Entry(i), &id) == Status::Ok);
            frames.push_back({before, book->tailEnd});
        }
        o.image = io.Cached();
        o.end = book->tailEnd;
        o.lastFrame = frames.back();
        for (const auto& r : book->records) {
            o.records[r->id] = r;
            for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
                size_t at = 0, len = 0;
                if (FindPut(o.image, *r, f->first, f->second, &at, &len)) {
                    o.lastPut[r->id] = {at, at + len};
                    break;
                }
            }
            Require(o.lastPut.count(r->id) == 1);
        }
        return o;
    }();
    return original;
}

bool Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (i >= b.size() || a[i] != b[i]) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Original& o = TheBook();
    FuzzedDataProvider in(data, size);
    std::vector<uint8_t> image = o.image;
    const size_t span = size_t(o.end) + 64;  // the meta blocks, the chain and a little past it
    for (int step = 0; step < 4 && in.remaining_bytes() > 0; ++step) {
        if (image.empty()) break;
        size_t at = std::min(in.ConsumeIntegralInRange<size_t>(0, span - 1), image.size() - 1);
        size_t len = in.ConsumeIntegralInRange<size_t>(1, 600);
        len = std::min(len, image.size() - at);
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: image[at] ^= static_cast<uint8_t>(1u << in.ConsumeIntegralInRange<int>(0, 7)); break;
        case 1: std::fill(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + len), 0); break;
        case 2: {
            size_t from = in.ConsumeIntegralInRange<size_t>(0, span - 1);
            len = std::min(len, o.image.size() - from);
            std::copy(o.image.begin() + std::ptrdiff_t(from), o.image.begin() + std::ptrdiff_t(from + len),
                      image.begin() + std::ptrdiff_t(at));
            break;
        }
        default: image.resize(std::min(image.size(), at)); break;
        }
    }

    MemoryFileIo io(image);
    BookStore store(io, Windows1252Codec(), false);
    BookPtr book;
    Status s = store.Load(&book);
    Check(io.Operations() == 0);
    // The meta blocks, or a file cut before its log.
    const bool metaHit = Changed(o.image, image, 0, size_t(kDataStart) + 1);
    if (s != Status::Ok) {
        Check(s == Status::Corrupt);
        Check(metaHit);
        return 0;
    }
    // Nothing but what the book held, as it held it (a group may miss
    // members that were lost with their entries).
    for (const auto& r : book->records) {
        auto it = o.records.find(r->id);
        Check(it != o.records.end());
        const Record& was = *it->second;
        Check(r->kind == was.kind);
        for (unsigned f = 0; f < kTextFieldCount; ++f) Check(r->Text(f) == was.Text(f));
        Check(std::includes(was.members.begin(), was.members.end(), r->members.begin(), r->members.end()));
    }
    const bool lastIntact = !Changed(o.image, image, size_t(o.lastFrame.first), size_t(o.lastFrame.second));
    if (lastIntact && !metaHit) {
        // Every record whose bytes are intact is there, and what is missing
        // is told.
        size_t missing = 0;
        for (const auto& [id, range] : o.lastPut) {
            bool intact = !Changed(o.image, image, range.first, range.second);
            bool there = book->Find(id) != nullptr;
            Check(there || !intact);
            missing += there ? 0 : 1;
        }
        Check(missing == 0 || (book->damage && book->damage->recordsLost > 0));
    }
    uint16_t id = 0;
    Record extra = Entry(1000);
    Status added = store.Add(&book, extra, &id);
    Check(added == Status::Ok || added == Status::Full);
    if (added != Status::Ok) return 0;
    // A last change cut short may see its id again; no other. Whatever the
    // damage, no group names the new record, and no lost record had its id.
    if (lastIntact && !metaHit) Check(o.records.count(id) == 0);
    for (const auto& r : book->records)
        if (r->id != id) Check(std::find(r->members.begin(), r->members.end(), id) == r->members.end());
    if (book->damage)
        for (const auto& r : book->damage->lost) Check(r->id != id);
    MemoryFileIo again(io.Cached());
    BookStore reader(again, Windows1252Codec(), true);
    BookPtr reread;
    Check(reader.Load(&reread) == Status::Ok);
    Check(fuzzcheck::Dump(*reread) == fuzzcheck::Dump(*book));
    return 0;
}
