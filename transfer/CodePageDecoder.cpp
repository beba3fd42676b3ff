#include "transfer/CodePageDecoder.h"

namespace {

textcore::MultiByteForm FormOf(UINT codePage) {
    textcore::MultiByteForm form;
    const UINT actual = codePage == CP_ACP ? GetACP() : codePage;
    if (actual == CP_UTF8) {
        form.utf8 = true;
        return form;
    }
    CPINFO info{};
    if (!GetCPInfo(actual, &info) || info.MaxCharSize < 2) return form;
    // Pairs of bounds, ended by a pair of zeros.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
        for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1] && b < 256; ++b) form.lead[b] = true;
    return form;
}

}  // namespace

CodePageDecoder::CodePageDecoder(UINT codePage) : MultiByteDecoder(FormOf(codePage)), m_codePage(codePage) {}

void CodePageDecoder::Convert(const unsigned char* data, std::size_t size, std::u16string& out) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = MultiByteToWideChar(m_codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (length <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length));
    MultiByteToWideChar(m_codePage, 0, bytes, static_cast<int>(size), reinterpret_cast<wchar_t*>(&out[at]), length);
}
