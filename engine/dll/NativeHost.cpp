// The export layer on Linux, for the fuzzer and the benchmark only: book
// files are POSIX files (names converted to UTF-8), handle values are file
// descriptors, and the ANSI code page is a stand-in.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "AcpCodec.h"
#include "FileHost.h"

namespace host {
namespace {

std::string Utf8Of(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

pbcore::Status Open(const std::string& path, bool write, bool create, int32_t* file) {
    int flags = (write ? O_RDWR : O_RDONLY) | (write && create ? O_CREAT : 0) | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0644);
    if (fd >= 0) {
        *file = fd;
        return pbcore::Status::Ok;
    }
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return pbcore::Status::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return pbcore::Status::ReadOnly;
    default: return pbcore::Status::ReadFault;
    }
}

}  // namespace

pbcore::Status OpenFile(const char* ansiName, bool write, bool create, int32_t* file) {
    return Open(Utf8Of(SystemAnsiCodec().Decode(ansiName)), write, create, file);
}

pbcore::Status OpenFile(const PbWChar* name, bool write, bool create, int32_t* file) {
    return Open(Utf8Of(name), write, create, file);
}

void CloseFile(int32_t file) {
    close(file);
}

}  // namespace host

// Stands in for the system's ANSI code page with Windows-1252, the default
// of Western European and US systems, and is limited to it: where Windows
// maps a character outside the code page to a look-alike ("best fit", e.g.
// U+0100 to "A"), this gives "?" as Windows does for the rest; a character
// beyond U+FFFF gives two "?" where Windows writes one; systems with other
// code pages (double-byte ones included) are not imitated.
const pbcore::AnsiCodec& SystemAnsiCodec() {
    return pbcore::Windows1252Codec();
}
