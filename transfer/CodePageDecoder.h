#pragma once
#include <windows.h>

#include "transfer/core/ExportJob.h"
#include "transfer/core/TextDecoding.h"

// Text in a code page of the system (the ANSI code page unless told
// otherwise), block by block: the system converts whole characters, the
// text core holds back a character that a block's end splits.
class CodePageDecoder : public textcore::MultiByteDecoder {
public:
    explicit CodePageDecoder(UINT codePage = CP_ACP);

protected:
    void Convert(const unsigned char* data, std::size_t size, std::u16string& out) override;

private:
    UINT m_codePage;
};

// Text into a code page of the system (the ANSI code page unless told
// otherwise), as the export writes it: "?" for a character the code page
// lacks, never a best-fit look-alike. The export writes a UTF-8 code page
// as UTF-8 itself (see textcore::ExportJob), so that page is never asked
// for the flag it refuses.
class CodePageEncoder : public textcore::AnsiCodePage {
public:
    explicit CodePageEncoder(UINT codePage = CP_ACP);

    unsigned Number() const override { return m_codePage; }
    bool Holds(std::u16string_view text) override;
    bool Append(std::string& out, std::u16string_view text) override;

private:
    DWORD Flags() const;

    UINT m_codePage;
};
