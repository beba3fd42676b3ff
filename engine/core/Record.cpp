#include "Record.h"

#include "TextMatch.h"

namespace pbcore {

void Record::SetText(unsigned field, std::u16string_view text) {
    // A new length shifts the end of every later field, so all texts are laid out afresh.
    std::u16string copies[kTextFieldCount];
    std::u16string_view views[kTextFieldCount];
    for (unsigned f = 0; f < kTextFieldCount; ++f) {
        copies[f] = f == field ? std::u16string(text) : std::u16string(Text(f));
        views[f] = copies[f];
    }
    SetTexts(views);
}

void Record::SetTexts(const std::u16string_view (&texts)[kTextFieldCount]) {
    size_t total = 0;
    for (const auto& t : texts) total += t.size();
    std::u16string data;
    // Room for the search text too, so Seal does not allocate again.
    data.reserve(total + texts[kName].size() + texts[kOrganisation].size() + texts[kFax].size() + texts[kEmail].size() +
                 3);
    for (unsigned f = 0; f < kTextFieldCount; ++f) {
        data.append(texts[f]);
        // Name "Ann" and fax "12" give ends 3 and 5; an empty field repeats the end before it.
        end_[f] = static_cast<uint16_t>(data.size());
    }
    data_ = std::move(data);
}

void Record::Seal() {
    size_t textEnd = end_[kTextFieldCount - 1];
    // Setting a text drops the search text, so one that is there is current.
    if (data_.size() > textEnd) return;
    size_t need =
        textEnd + Text(kName).size() + Text(kOrganisation).size() + Text(kFax).size() + Text(kEmail).size() + 3;
    data_.resize(need);
    char16_t* out = &data_[textEnd];
    for (TextField f : {kName, kOrganisation, kFax, kEmail}) {
        if (f != kName) *out++ = u'\0';
        const char16_t* in = data_.data() + (f == 0 ? 0 : end_[f - 1]);
        size_t n = end_[f] - (f == 0 ? 0 : end_[f - 1]);
        // Most text is ASCII: fold it in one simple pass, and take the full
        // table only for the rest.
        char16_t high = 0;
        for (size_t i = 0; i < n; ++i) high = static_cast<char16_t>(high | in[i]);
        if (high < 0x80) {
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<char16_t>(in[i] + (static_cast<unsigned>(in[i] - u'A') < 26u ? 32 : 0));
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = FoldUnit(in[i]);
        }
        out += n;
    }
}

}  // namespace pbcore
