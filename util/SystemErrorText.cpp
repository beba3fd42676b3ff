/*
 * Has Windows allocate the message, copies it or a substitute into a string, then trims the end.
 */
#include "util/SystemErrorText.h"

#include <string>

CNvString SystemErrorText(DWORD error, const wchar_t* fallback) {
    wchar_t* buffer = nullptr;
    // Some system texts hold inserts such as %1; without IGNORE_INSERTS the call would want
    // arguments, and none are passed.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length)
                        : fallback       ? std::wstring(fallback)
                                         : L"system error " + std::to_wstring(error);
    // Freed only now, since the text above was copied from it.
    if (buffer) LocalFree(buffer);
    // The message boxes and the console put their own line ends.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return CNvString(text);
}
