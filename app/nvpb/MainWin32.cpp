// nvpb.exe, the Windows console program: wide arguments, the console's own
// wide output when a stream is a console and UTF-8 when it is redirected,
// books through the engine library beside the program (as the editor).
#include <windows.h>

#include <string>
#include <vector>

#include "Host.h"
#include "Utf.h"
#include "storage/EngineLibrary.h"
#include "util/Handles.h"

namespace {

std::u16string View(const wchar_t* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string SystemReason(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text = n && buffer ? View(buffer) : u"system error " + nvpb::Utf16Of(std::to_string(error));
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'.')) text.pop_back();
    return text;
}

class Win32Host : public nvpb::Host {
public:
    void Out(std::u16string_view text) override { Write(GetStdHandle(STD_OUTPUT_HANDLE), text); }
    void Err(std::u16string_view text) override { Write(GetStdHandle(STD_ERROR_HANDLE), text); }
    void OutBytes(const std::string& bytes) override { WriteBytes(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }
    const storagecore::EngineAccess& Engine() override { return m_engine.Access(); }

    bool FileExists(std::u16string_view path) override {
        return GetFileAttributesW(Wide(std::u16string(path))) != INVALID_FILE_ATTRIBUTES;
    }

    std::string ToAnsi(std::u16string_view text) override {
        const std::u16string s(text);
        const int length = static_cast<int>(s.size());
        if (length == 0) return std::string();
        const int n = WideCharToMultiByte(CP_ACP, 0, Wide(s), length, nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, Wide(s), length, &out[0], n, nullptr, nullptr);
        return out;
    }

    // A new file beside the target, renamed over it once all is written, as
    // the editor's export does: a failure leaves an existing file as it was.
    std::u16string WriteWholeFile(std::u16string_view path, const std::string& bytes) override {
        const std::u16string target(path);
        size_t slash = target.find_last_of(u"\\/");
        const std::u16string folder = slash == std::u16string::npos ? u"." : target.substr(0, slash + 1);
        wchar_t temporary[MAX_PATH] = {};
        if (!GetTempFileNameW(Wide(folder), L"nvx", 0, temporary)) return SystemReason(GetLastError());
        DWORD error = 0;
        {
            UniqueHandle file(CreateFileW(temporary, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD written = 0;
            if (!file) error = GetLastError();
            else if (!bytes.empty() && (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                   nullptr) ||
                                        written != bytes.size()))
                error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            else if (!FlushFileBuffers(file.get())) error = GetLastError();
        }
        if (!error && !MoveFileExW(temporary, Wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = GetLastError();
        if (error) {
            DeleteFileW(temporary);
            return SystemReason(error);
        }
        return std::u16string();
    }

private:
    static void WriteBytes(HANDLE stream, const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
            if (!WriteFile(stream, bytes.data() + done, chunk, &written, nullptr) || written == 0) return;
            done += written;
        }
    }
    static void Write(HANDLE stream, std::u16string_view text) {
        DWORD mode = 0;
        if (GetConsoleMode(stream, &mode)) {
            // A console shows every character through its wide call, whatever
            // its code page.
            size_t done = 0;
            while (done < text.size()) {
                DWORD written = 0;
                const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
                if (!WriteConsoleW(stream, text.data() + done, chunk, &written, nullptr) || written == 0) return;
                done += written;
            }
            return;
        }
        WriteBytes(stream, nvpb::Utf8Of(text));
    }

    EngineLibrary m_engine;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(View(argv[i]));
    Win32Host host;
    return nvpb::Run(args, host);
}
