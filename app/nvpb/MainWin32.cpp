// nvpb.exe, the Windows console program: wide arguments, the console's own
// wide output when a stream is a console and UTF-8 when it is redirected,
// books through the engine library beside the program (as the editor).
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "Utf.h"
#include "storage/EngineLibrary.h"
#include "transfer/CodePageDecoder.h"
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
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text = n && buffer ? View(buffer) : u"system error " + nvpb::Utf16Of(std::to_string(error));
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'.')) text.pop_back();
    return text;
}

class Win32File : public nvpb::InputFile {
public:
    Win32File(HANDLE file, bool owned) : m_file(file), m_owned(owned) {}
    ~Win32File() override {
        if (m_owned) CloseHandle(m_file);
    }
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity, 1 << 30));
        if (!ReadFile(m_file, buffer, chunk, &n, nullptr)) {
            const DWORD error = GetLastError();
            got = 0;
            // A pipe whose writer has finished is the end of the data.
            if (error == ERROR_BROKEN_PIPE) return true;
            m_failure = SystemReason(error);
            return false;
        }
        got = n;
        return true;
    }
    std::u16string Failure() const override { return m_failure; }

private:
    HANDLE m_file;
    bool m_owned;
    std::u16string m_failure;
};

class Win32Host : public nvpb::Host {
public:
    void Out(std::u16string_view text) override { Write(GetStdHandle(STD_OUTPUT_HANDLE), text); }
    void Err(std::u16string_view text) override { Write(GetStdHandle(STD_ERROR_HANDLE), text); }
    void OutBytes(const std::string& bytes) override { WriteBytes(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }
    const storagecore::EngineAccess& Engine() override {
        m_engine.Load();
        return m_engine.Access();
    }

    bool FileExists(std::u16string_view path) override {
        return GetFileAttributesW(Wide(std::u16string(path))) != INVALID_FILE_ATTRIBUTES;
    }

    std::string ToAnsi(std::u16string_view text) override {
        const std::u16string s(text);
        const int length = static_cast<int>(s.size());
        if (length == 0) return std::string();
        // "?" for a character the code page lacks, as the editor's export
        // writes it, never a look-alike that would read back as another
        // name (a code page of UTF-8 lacks none and takes no flags).
        const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
        const int n = WideCharToMultiByte(CP_ACP, flags, Wide(s), length, nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) WideCharToMultiByte(CP_ACP, flags, Wide(s), length, &out[0], n, nullptr, nullptr);
        return out;
    }

    bool FitsAnsi(std::u16string_view text) override {
        if (text.empty() || GetACP() == CP_UTF8) return true;
        const std::u16string s(text);
        const int length = static_cast<int>(s.size());
        BOOL lost = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide(s), length, nullptr, 0, nullptr, &lost);
        return n > 0 && !lost;
    }
    textcore::Decoder& AnsiDecoder() override { return m_ansi; }

    std::unique_ptr<nvpb::InputFile> OpenFile(std::u16string_view path, std::u16string* reason) override {
        if (path == u"-") return std::make_unique<Win32File>(GetStdHandle(STD_INPUT_HANDLE), false);
        // A file still open in the program that made it is read all the
        // same, as the editor's import reads it.
        HANDLE file = CreateFileW(Wide(std::u16string(path)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            *reason = SystemReason(GetLastError());
            return nullptr;
        }
        return std::make_unique<Win32File>(file, true);
    }
    bool RemoveFile(std::u16string_view path) override { return DeleteFileW(Wide(std::u16string(path))) != 0; }
    long long FileSize(std::u16string_view path) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(Wide(std::u16string(path)), GetFileExInfoStandard, &data)) return -1;
        return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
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
            if (!file)
                error = GetLastError();
            else if (!bytes.empty() &&
                     (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                      written != bytes.size()))
                error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            else if (!FlushFileBuffers(file.get()))
                error = GetLastError();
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
    CodePageDecoder m_ansi;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(View(argv[i]));
    Win32Host host;
    return nvpb::Run(args, host);
}
