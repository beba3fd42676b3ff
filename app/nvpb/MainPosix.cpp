// nvpb on Linux: arguments and output in UTF-8, books through the engine's
// export layer linked in, files through POSIX calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Host.h"
#include "Utf.h"
#include "storage/core/LinkedEngine.h"

namespace {

// Writes until everything is out, since write may take only part: if 4096 of 10000 bytes go, the
// next call starts at byte 4096. A call interrupted by a signal is repeated. A result of 0 counts
// as failure, or the loop could spin forever. Empty input succeeds without a call.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads from a descriptor, which it closes only when it owns it; standard input is borrowed and
// stays open.
class PosixFile : public nvpb::InputFile {
public:
    PosixFile(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
    ~PosixFile() override {
        if (m_owned) close(m_fd);
    }
    // The end of the file is a success with got at 0. False means an error, whose reason is kept
    // for Failure. A read interrupted by a signal is repeated and not reported.
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
        for (;;) {
            const ssize_t n = read(m_fd, buffer, capacity);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                m_failure = nvpb::Utf16Of(std::strerror(errno));
                got = 0;
                return false;
            }
            got = static_cast<std::size_t>(n);
            return true;
        }
    }
    std::u16string Failure() const override { return m_failure; }

private:
    int m_fd;
    bool m_owned;
    std::u16string m_failure;
};

// The native engine's stand-in for the ANSI code page is a single-byte one,
// so every byte is a whole character.
class StandInAnsiDecoder : public textcore::MultiByteDecoder {
public:
    StandInAnsiDecoder() : MultiByteDecoder(textcore::MultiByteForm()) {}

protected:
    void Convert(const unsigned char* data, std::size_t size, std::u16string& out) override {
        out += storagecore::LinkedEngine().fromAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
    }
};

class PosixHost : public nvpb::Host {
public:
    void Out(std::u16string_view text) override { OutBytes(nvpb::Utf8Of(text)); }
    // A failure here is not recorded: OutputFailure speaks of standard output alone.
    void Err(std::u16string_view text) override { WriteAll(2, nvpb::Utf8Of(text)); }
    void OutBytes(const std::string& bytes) override {
        // After the first failure the rest would only be lost as well.
        if (!m_outputFailure.empty()) return;
        // Cleared so that a write that stops without setting errno is reported as EIO, not with
        // the reason of some earlier call.
        errno = 0;
        if (!WriteAll(1, bytes)) m_outputFailure = Reason(errno ? errno : EIO);
    }
    std::u16string OutputFailure() const override { return m_outputFailure; }
    // The locale's country, as POSIX picks a category's locale: LC_ALL,
    // then the telephone category, then LANG.
    std::optional<entryrules::DialingLocation> DefaultDialingLocation() override {
        // The first variable that is set and not empty decides, and later ones are not looked at
        // even if its locale tells no country. With LC_ALL empty and LC_TELEPHONE unset, LANG is
        // used.
        for (const char* variable : {"LC_ALL", "LC_TELEPHONE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != '\0') return entryrules::DialingLocationOfLocale(value);
        }
        return std::nullopt;
    }
    // Reads errno as it stands, so it has to be asked before another system call overwrites it.
    std::u16string LastSystemReason() override { return errno ? Reason(errno) : std::u16string(); }

    std::u16string NotARegularFile(std::u16string_view path) override {
        struct stat st;
        // stat follows links, so a link is judged by its target. ENOENT and ENOTDIR mean that the
        // path names nothing; other errors, such as ELOOP for a loop of links, are the answer
        // themselves.
        if (stat(nvpb::Utf8Of(path).c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR ? std::u16string() : Reason(errno);
        // stat succeeded, so errno says nothing here; EISDIR supplies the system's wording for a
        // folder.
        if (S_ISDIR(st.st_mode)) return Reason(EISDIR);
        return S_ISREG(st.st_mode) ? std::u16string() : u"not a regular file";
    }
    const storagecore::EngineAccess& Engine() override { return storagecore::LinkedEngine(); }


    bool FileExists(std::u16string_view path) override {
        struct stat st;
        return stat(nvpb::Utf8Of(path).c_str(), &st) == 0;
    }

    std::string ToAnsi(std::u16string_view text) override { return Engine().toAnsi(text, text.size() * 4); }
    // A round trip: a character the code page lacks comes back as "?" and differs from the
    // original, while a real "?" comes back unchanged.
    bool FitsAnsi(std::u16string_view text) override { return Engine().fromAnsi(ToAnsi(text)) == text; }
    textcore::Decoder& AnsiDecoder() override { return m_ansi; }

    std::unique_ptr<nvpb::InputFile> OpenFile(std::u16string_view path, std::u16string* reason) override {
        if (path == u"-") return std::make_unique<PosixFile>(0, false);
        const int fd = open(nvpb::Utf8Of(path).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        // A folder opens for reading without an error and would fail only at the first read, so it
        // is turned away here. With a failed open, the first test skips fstat, and errno still
        // holds open's reason for the branch below.
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            close(fd);
            *reason = Reason(EISDIR);
            return nullptr;
        }
        if (fd < 0) {
            *reason = Reason(errno);
            return nullptr;
        }
        return std::make_unique<PosixFile>(fd, true);
    }
    bool RemoveFile(std::u16string_view path) override { return unlink(nvpb::Utf8Of(path).c_str()) == 0; }
    long long FileSize(std::u16string_view path) override {
        struct stat st;
        return stat(nvpb::Utf8Of(path).c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }

    std::u16string WriteWholeFile(std::u16string_view path, const std::string& bytes) override {
        const std::string target = nvpb::Utf8Of(path);
        // The temporary file goes into the target's own folder, because rename cannot cross file
        // systems: "out/a.csv" gives "out/.nvpb-XXXXXX", and a bare "a.csv" gives ".nvpb-XXXXXX".
        const size_t slash = target.rfind('/');
        std::string temporary =
            (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".nvpb-XXXXXX";
        // mkstemp replaces the X's in this buffer with the name it chose, which rename and unlink
        // need later.
        const int fd = mkstemp(&temporary[0]);
        if (fd < 0) return Reason(errno);
        // mkstemp makes a file only its owner can read; this lets others read the finished one.
        fchmod(fd, 0644);
        int error = 0;
        // The data must be on disk before the rename, or a crash could leave the target's name on
        // an incomplete file.
        if (!WriteAll(fd, bytes) || fsync(fd) != 0) error = errno ? errno : EIO;
        // Closed in either case, but an earlier error keeps its place as the reason reported.
        if (close(fd) != 0 && !error) error = errno;
        if (!error && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
        // The target is still untouched here, so removing the temporary file is all the cleanup
        // needed.
        if (error) {
            unlink(temporary.c_str());
            return Reason(error);
        }
        return std::u16string();
    }

private:
    static std::u16string Reason(int error) { return nvpb::Utf16Of(std::strerror(error)); }
    StandInAnsiDecoder m_ansi;
    std::u16string m_outputFailure;
};

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write then fails with its reason (EFBIG),
    // which the command reports as for a full disk, instead of the process
    // dying without a word.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::u16string> args;
    // Starts at 1, as Run expects the arguments without the program name.
    for (int i = 1; i < argc; ++i) args.push_back(nvpb::Utf16Of(argv[i]));
    PosixHost host;
    return nvpb::Run(args, host);
}
