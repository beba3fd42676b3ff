// nvpb's argument and file handling: arbitrary arguments (split at NUL, "@"
// naming the book and "@out" a file beside it) run on an arbitrary book
// file. Every run ends with one of the five exit statuses, and a command
// that only reads (list, show, export, check, help) leaves the book's bytes
// as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Host.h"
#include "Utf.h"
#include "storage/core/LinkedEngine.h"
#include "FuzzCheck.h"

namespace {

class QuietHost : public nvpb::Host {
public:
    void Out(std::u16string_view text) override { out += text.size(); }
    void Err(std::u16string_view text) override { err += text.size(); }
    void OutBytes(const std::string& bytes) override { out += bytes.size(); }
    const storagecore::EngineAccess& Engine() override { return storagecore::LinkedEngine(); }
    bool FileExists(std::u16string_view path) override {
        struct stat st;
        return stat(nvpb::Utf8Of(path).c_str(), &st) == 0;
    }
    std::string ToAnsi(std::u16string_view text) override { return Engine().toAnsi(text, text.size() * 4); }
    std::u16string WriteWholeFile(std::u16string_view path, const std::string& bytes) override {
        std::ofstream file(nvpb::Utf8Of(path), std::ios::binary | std::ios::trunc);
        file << bytes;
        return file ? std::u16string() : u"cannot write";
    }
    size_t out = 0, err = 0;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz-nvpb-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Arguments, then two NULs, then the book's bytes.
    const size_t split = input.find(std::string("\0\0", 2));
    const std::string argumentBytes = input.substr(0, split);
    const std::string bookBytes = split == std::string::npos ? std::string() : input.substr(split + 2);
    const std::string book = Folder() + "/book.xpb", out = Folder() + "/out.csv";
    {
        std::ofstream file(book, std::ios::binary | std::ios::trunc);
        file << bookBytes;
    }
    std::vector<std::u16string> args;
    size_t start = 0;
    while (start <= argumentBytes.size() && args.size() < 16) {
        size_t end = argumentBytes.find('\0', start);
        if (end == std::string::npos) end = argumentBytes.size();
        const std::string arg = argumentBytes.substr(start, end - start);
        args.push_back(arg == "@" ? nvpb::Utf16Of(book) : arg == "@out" ? nvpb::Utf16Of(out) : nvpb::Utf16Of(arg));
        start = end + 1;
    }
    QuietHost host;
    const int exit = nvpb::Run(args, host);
    Check(exit >= 0 && exit <= 4);
    Check(exit == 0 || host.err > 0);  // every failure says why
    const std::u16string command = args.empty() ? u"" : args[0];
    if (command != u"add" && command != u"modify" && command != u"delete" && command != u"group" &&
        command != u"create")
        Check(ReadAll(book) == bookBytes);
    return 0;
}
