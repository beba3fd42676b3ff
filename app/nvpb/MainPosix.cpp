// nvpb on Linux: arguments and output in UTF-8, books through the engine's
// export layer linked in, files through POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Host.h"
#include "Utf.h"
#include "storage/core/LinkedEngine.h"

namespace {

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

class PosixHost : public nvpb::Host {
public:
    void Out(std::u16string_view text) override { WriteAll(1, nvpb::Utf8Of(text)); }
    void Err(std::u16string_view text) override { WriteAll(2, nvpb::Utf8Of(text)); }
    void OutBytes(const std::string& bytes) override { WriteAll(1, bytes); }
    const storagecore::EngineAccess& Engine() override { return storagecore::LinkedEngine(); }

    bool FileExists(std::u16string_view path) override {
        struct stat st;
        return stat(nvpb::Utf8Of(path).c_str(), &st) == 0;
    }

    std::string ToAnsi(std::u16string_view text) override { return Engine().toAnsi(text, text.size() * 4); }

    std::u16string WriteWholeFile(std::u16string_view path, const std::string& bytes) override {
        const std::string target = nvpb::Utf8Of(path);
        const size_t slash = target.rfind('/');
        std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                                ".nvpb-XXXXXX";
        const int fd = mkstemp(&temporary[0]);
        if (fd < 0) return Reason(errno);
        fchmod(fd, 0644);
        int error = 0;
        if (!WriteAll(fd, bytes) || fsync(fd) != 0) error = errno ? errno : EIO;
        if (close(fd) != 0 && !error) error = errno;
        if (!error && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
        if (error) {
            unlink(temporary.c_str());
            return Reason(error);
        }
        return std::u16string();
    }

private:
    static std::u16string Reason(int error) { return nvpb::Utf16Of(std::strerror(error)); }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(nvpb::Utf16Of(argv[i]));
    PosixHost host;
    return nvpb::Run(args, host);
}
