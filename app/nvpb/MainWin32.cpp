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
#include "storage/UserDialingLocation.h"
#include "transfer/CodePageDecoder.h"
#include "util/FileByteSource.h"
#include "util/SafeReplaceFile.h"
#include "util/SystemErrorText.h"

namespace {

std::u16string View(const wchar_t* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The system's wording, as a clause after "path: " (no full stop of its own).
std::u16string ReasonOf(const CNvString& text) {
    std::u16string reason(reinterpret_cast<const char16_t*>(text.GetLpcwstr()), static_cast<size_t>(text.GetLength()));
    while (!reason.empty() && reason.back() == u'.') reason.pop_back();
    return reason;
}

std::u16string SystemReason(DWORD error) {
    return ReasonOf(SystemErrorText(error));
}

// What the system says of a file operation on a folder (newer systems
// have a text for it; older ones only deny access, which would send the
// user looking at permissions).
std::u16string FolderReason() {
    constexpr DWORD kDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
    return ReasonOf(SystemErrorText(kDirectoryNotSupported, L"a folder, not a file"));
}

class Win32File : public nvpb::InputFile {
public:
    explicit Win32File(const std::u16string& path) : m_source(CNvString(Wide(path))) {}
    explicit Win32File(HANDLE borrowed) : m_source(borrowed) {}
    bool IsOpen() const { return m_source.IsOpen(); }
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
        return m_source.Read(buffer, capacity, got);
    }
    std::u16string Failure() const override { return m_source.Error() ? SystemReason(m_source.Error()) : u""; }

private:
    FileByteSource m_source;
};

class Win32Host : public nvpb::Host {
public:
    // After the first failure on standard output the rest would only be
    // lost as well.
    void Out(std::u16string_view text) override {
        if (m_outputFailure.empty()) Note(Write(GetStdHandle(STD_OUTPUT_HANDLE), text));
    }
    void Err(std::u16string_view text) override { Write(GetStdHandle(STD_ERROR_HANDLE), text); }
    void OutBytes(const std::string& bytes) override {
        if (m_outputFailure.empty()) Note(WriteBytes(GetStdHandle(STD_OUTPUT_HANDLE), bytes));
    }
    std::u16string OutputFailure() const override { return m_outputFailure; }
    std::optional<entryrules::DialingLocation> DefaultDialingLocation() override {
        const UserDialingLocation user = ReadUserDialingLocation();
        if (user.source == DialingLocationSource::kUnknown) return std::nullopt;
        return user.location;
    }
    std::u16string UserName() override {
        wchar_t name[257] = {};
        DWORD size = 257;
        if (!GetUserNameW(name, &size)) return std::u16string();
        return std::u16string(reinterpret_cast<const char16_t*>(name));
    }
    std::u16string LastSystemReason() override {
        const DWORD error = GetLastError();
        return error ? SystemReason(error) : std::u16string();
    }

    std::u16string NotARegularFile(std::u16string_view path) override {
        const std::u16string name(path);
        const DWORD attributes = GetFileAttributesW(Wide(name));
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::u16string()
                                                                                  : SystemReason(error);
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderReason();
        // A device or a pipe answers to a name as a file does; asking for
        // no access opens it without reading or connecting anything.
        UniqueHandle file(CreateFileW(Wide(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (file && GetFileType(file.get()) != FILE_TYPE_DISK) return u"not a regular file";
        return std::u16string();
    }
    const storagecore::EngineAccess& Engine() override {
        m_engine.Load();
        return m_engine.Access();
    }

    bool FileExists(std::u16string_view path) override {
        return GetFileAttributesW(Wide(std::u16string(path))) != INVALID_FILE_ATTRIBUTES;
    }

    // "?" for a character the code page lacks, as the editor's export
    // writes it, never a look-alike that would read back as another name.
    std::string ToAnsi(std::u16string_view text) override {
        std::string out;
        m_encoder.Append(out, text);
        return out;
    }
    bool FitsAnsi(std::u16string_view text) override { return m_encoder.Number() == CP_UTF8 || m_encoder.Holds(text); }
    unsigned AnsiCodePageNumber() override { return m_encoder.Number(); }
    textcore::Decoder& AnsiDecoder() override { return m_ansi; }

    std::unique_ptr<nvpb::InputFile> OpenFile(std::u16string_view path, std::u16string* reason) override {
        if (path == u"-") return std::make_unique<Win32File>(GetStdHandle(STD_INPUT_HANDLE));
        auto file = std::make_unique<Win32File>(std::u16string(path));
        if (!file->IsOpen()) {
            *reason = file->Failure();
            return nullptr;
        }
        return file;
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
        SafeReplaceFile file{CNvString(Wide(target))};
        if (file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit()) return std::u16string();
        return SystemReason(file.Error());
    }

private:
    // Each write returns the error that stopped it, 0 when all went out.
    static DWORD WriteBytes(HANDLE stream, const std::string& bytes) {
        // A process started without a standard stream has nowhere to lose
        // data to.
        if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return 0;
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
            if (!WriteFile(stream, bytes.data() + done, chunk, &written, nullptr))
                return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            if (written == 0) return ERROR_WRITE_FAULT;
            done += written;
        }
        return 0;
    }
    static DWORD Write(HANDLE stream, std::u16string_view text) {
        DWORD mode = 0;
        if (GetConsoleMode(stream, &mode)) {
            // A console shows every character through its wide call, whatever
            // its code page.
            size_t done = 0;
            while (done < text.size()) {
                DWORD written = 0;
                const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
                if (!WriteConsoleW(stream, text.data() + done, chunk, &written, nullptr) || written == 0)
                    return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
                done += written;
            }
            return 0;
        }
        return WriteBytes(stream, nvpb::Utf8Of(text));
    }
    void Note(DWORD error) {
        if (error) m_outputFailure = SystemReason(error);
    }

    EngineLibrary m_engine;
    CodePageDecoder m_ansi;
    CodePageEncoder m_encoder;
    std::u16string m_outputFailure;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(View(argv[i]));
    Win32Host host;
    return nvpb::Run(args, host);
}
