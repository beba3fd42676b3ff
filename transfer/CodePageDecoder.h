#pragma once
#include <windows.h>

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
