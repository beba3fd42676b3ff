// Feeds arbitrary bytes to the reader of a book's kept changes, as a damaged
// or hostile history record. The first byte is the choice of settings: bit 0
// gives the rest a right checksum first, so the reader's checks behind the
// checksum are reached too. Reading must end without a crash; a change it
// accepts must keep the rules of a change, read back the same after writing
// it again, and be undone exactly where its after images are the book.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzCheck.h"
#include "engine/core/Crc32c.h"
#include "storage/core/ChangeCodec.h"
#include "storage/core/ChangeHistory.h"
#include "storage/core/ChangePlan.h"

using namespace storagecore;

namespace {

// The book the change left: its after images, and an entry for every
// other id a group on either side names, so the members exist.
std::vector<RecordImage> BookAfter(const BookChange& change, std::vector<uint8_t>* inChange) {
    std::vector<RecordImage> book;
    for (const RecordChange& rc : change.records) {
        (*inChange)[rc.Id()] = 1;
        if (rc.after) book.push_back(*rc.after);
    }
    std::vector<uint8_t> added(0x10000, 0);
    auto addMembers = [&](const std::optional<RecordImage>& image) {
        if (!image) return;
        for (uint16_t m : image->members) {
            if ((*inChange)[m] || added[m] || book.size() >= kBookRecordLimit) continue;
            added[m] = 1;
            RecordImage entry;
            entry.id = m;
            entry.name = u"member";
            book.push_back(entry);
        }
    };
    for (const RecordChange& rc : change.records) {
        addMembers(rc.before);
        addMembers(rc.after);
    }
    return book;
}

void CheckUndo(const BookChange& change) {
    std::vector<uint8_t> inChange(0x10000, 0);
    std::vector<RecordImage> book = BookAfter(change, &inChange);
    const std::vector<RecordImage> others = [&] {
        std::vector<RecordImage> o;
        for (const RecordImage& r : book)
            if (!inChange[r.id]) o.push_back(r);
        std::sort(o.begin(), o.end(), [](const RecordImage& a, const RecordImage& b) { return a.id < b.id; });
        return o;
    }();
    const ChangePlan plan = PlanUndo(change, book);
    if (!plan.Applies()) {
        Check(plan.operations.empty());
        return;
    }
    Check(ApplyOperations(plan.operations, &book));
    size_t other = 0, restored = 0, before = 0;
    for (const RecordChange& rc : change.records) before += rc.before ? 1 : 0;
    for (const RecordImage& r : book) {
        if (!inChange[r.id]) {
            Check(other < others.size() && r == others[other]);
            ++other;
            continue;
        }
        bool found = false;
        for (const RecordChange& rc : change.records)
            if (rc.Id() == r.id) found = rc.before && *rc.before == r;
        Check(found);
        ++restored;
    }
    Check(other == others.size());
    Check(restored == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((choice & 1) && bytes.size() >= 4) {
        const uint32_t crc = pbcore::Crc32c(bytes.data(), bytes.size() - 4);
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }

    ChangeHeader header;
    const DecodeStatus headerStatus = DecodeChangeHeader(bytes.data(), bytes.size(), &header);
    BookChange change;
    const DecodeStatus status = DecodeChange(bytes.data(), bytes.size(), &change);
    if (status != DecodeStatus::Ok) {
        Check(change.records.empty());
    } else {
        Check(headerStatus == DecodeStatus::Ok && header == change.header);
        Check(IsWellFormed(change));
        const std::vector<uint8_t> again = EncodeChange(change);
        BookChange back;
        Check(DecodeChange(again.data(), again.size(), &back) == DecodeStatus::Ok);
        Check(back == change);
        // An undo writes the reverse from the bytes the change was read from
        // (copying their records, which may be written in a longer form than
        // the program writes them): it reads back as the reverse.
        // A stored change has a serial, which its reverse names.
        BookChange stored = change;
        if (stored.header.serial == 0) stored.header.serial = 1;
        const BookChange reverse = MakeReverse(stored, ChangeProgram::Editor, u"fuzz", 1);
        const std::vector<uint8_t> reversed = EncodeReverse(reverse.header, stored, bytes.data(), bytes.size());
        BookChange reread;
        Check(DecodeChange(reversed.data(), reversed.size(), &reread) == DecodeStatus::Ok);
        Check(reread == reverse);
        CheckUndo(change);
    }

    // The history lists the record whatever it holds.
    ChangeHistory history;
    history.Load({bytes});
    Check(history.Entries().size() == 1);
    Check(history.Entries()[0].available == (headerStatus == DecodeStatus::Ok));
    history.NextUndo();
    return 0;
}
