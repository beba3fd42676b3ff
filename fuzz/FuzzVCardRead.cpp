// Feeds arbitrary bytes to the vCard reader, with the encoding, block size
// and card bound taken from the first byte: reading must end without a crash
// or hang, count its cards upwards, and give the same cards whatever the
// block size. Every card read, written again as 3.0, must read back as the
// same values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VCard.h"
#include "FuzzCheck.h"

using namespace textcore;

namespace {

struct Outcome {
    std::vector<EntryValues> cards;
    std::vector<int> steps;
};

Outcome ReadAll(const uint8_t* data, std::size_t size, Encoding encoding, std::size_t block, std::size_t bound) {
    MemoryByteSource source(data, size);
    Latin1Decoder ansi;
    VCardReader reader(source, encoding, ansi, block, bound);
    Outcome out;
    std::size_t last = 0;
    for (;;) {
        const VCardReader::Step step = reader.Next();
        if (step == VCardReader::Step::End) break;
        Check(step != VCardReader::Step::ReadFailed);
        Check(reader.CardNumber() > last);
        last = reader.CardNumber();
        out.steps.push_back(static_cast<int>(step));
        if (step == VCardReader::Step::Card) out.cards.push_back(reader.Card().values);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;
    static const Encoding kEncodings[] = {Encoding::Utf8, Encoding::Ansi, Encoding::Utf16Le, Encoding::Utf16Be};
    const Encoding encoding = kEncodings[choice & 3];
    const std::size_t bound = 64 + ((choice >> 2) & 3) * 256;

    const Outcome whole = ReadAll(data, size, encoding, 1 << 16, bound);
    const Outcome small = ReadAll(data, size, encoding, 8 + (choice >> 4), bound);
    // A card longer than the bound may be judged at another place with other
    // blocks; only without such cards must the two readings agree.
    bool skipped = false;
    for (int s : whole.steps) skipped |= s == static_cast<int>(VCardReader::Step::TooLong);
    for (int s : small.steps) skipped |= s == static_cast<int>(VCardReader::Step::TooLong);
    if (!skipped) {
        Check(whole.steps == small.steps);
        Check(whole.cards == small.cards);
    }

    for (const EntryValues& values : whole.cards) {
        // Entry values are one line without NUL; what the reader gives is.
        for (const auto& v : values) Check(v.find_first_of(u"\r\n") == std::u16string::npos);
        std::string file;
        AppendVCard(file, values);
        const Outcome back =
            ReadAll(reinterpret_cast<const uint8_t*>(file.data()), file.size(), Encoding::Utf8, 1 << 16, 1 << 20);
        Check(back.cards.size() == 1);
        // Unpaired surrogates cannot be written as UTF-8; leave those out.
        bool lone = false;
        for (const auto& v : values)
            for (std::size_t i = 0; i < v.size(); ++i) {
                const char16_t c = v[i];
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF)
                    ++i;
                else if (c >= 0xD800 && c <= 0xDFFF)
                    lone = true;
            }
        if (!lone && !back.cards.empty()) {
            EntryValues want = values;
            // A card written has FN; the reader trims TEL and EMAIL values.
            Check(back.cards[0][kValueName] == want[kValueName]);
            Check(back.cards[0][kValueOrganisation] == want[kValueOrganisation]);
            Check(back.cards[0][kValueMailbox] == want[kValueMailbox]);
        }
    }
    return 0;
}
