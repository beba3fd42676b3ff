// nvpb's argument and file handling: arbitrary arguments (split at NUL, "@"
// naming the book, "@out" a file beside it and "@in" the file to import)
// run on an arbitrary book file and an arbitrary file to import. Every run
// ends with one of the five exit statuses, and a command that only reads
// (list, show, export, check, help, an import's dry run) leaves the book's
// bytes as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Host.h"
#include "Utf.h"
#include "storage/core/LinkedEngine.h"
#include "FuzzCheck.h"

namespace {

// A file that cannot be opened and an empty file both come back as an empty string, which is why
// OpenFile probes the path before calling this.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives nvpb::Run real files to work on but discards what it prints, keeping only running totals
// of the output. The target reads err after the run to see that a failing command printed
// something.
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
    // Text fits when encoding and decoding it again gives the same string; a character lost or
    // replaced on the way makes the two differ.
    bool FitsAnsi(std::u16string_view text) override { return Engine().fromAnsi(ToAnsi(text)) == text; }
    textcore::Decoder& AnsiDecoder() override { return m_ansi; }
    std::unique_ptr<nvpb::InputFile> OpenFile(std::u16string_view path, std::u16string* reason) override {
        std::ifstream probe(nvpb::Utf8Of(path), std::ios::binary);
        if (!probe) {
            *reason = u"cannot open";
            return nullptr;
        }
        // The file's contents are copied here, so a later write to the same path during the run
        // does not change what the import reads.
        return std::make_unique<MemoryFile>(ReadAll(nvpb::Utf8Of(path)));
    }
    bool RemoveFile(std::u16string_view path) override { return std::remove(nvpb::Utf8Of(path).c_str()) == 0; }
    // -1 marks a path that stat cannot reach, keeping it apart from an empty file, whose size is
    // 0.
    long long FileSize(std::u16string_view path) override {
        struct stat st;
        return stat(nvpb::Utf8Of(path).c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }
    // Replaces whatever the file held. An empty result means success, as with the other methods
    // here that return a reason.
    std::u16string WriteWholeFile(std::u16string_view path, const std::string& bytes) override {
        std::ofstream file(nvpb::Utf8Of(path), std::ios::binary | std::ios::trunc);
        file << bytes;
        return file ? std::u16string() : u"cannot write";
    }
    // A path that does not exist raises no objection, so a command can still create its output
    // there; an existing directory or device does.
    std::u16string NotARegularFile(std::u16string_view path) override {
        struct stat st;
        if (stat(nvpb::Utf8Of(path).c_str(), &st) != 0) return std::u16string();
        return S_ISREG(st.st_mode) ? std::u16string() : u"not a regular file";
    }
    std::u16string LastSystemReason() override { return std::u16string(); }
    std::u16string OutputFailure() const override { return std::u16string(); }
    // A fixed location keeps the result of an input independent of the machine it runs on.
    std::optional<entryrules::DialingLocation> DefaultDialingLocation() override {
        return entryrules::MakeDialingLocation(u"49", u"30");
    }
    size_t out = 0, err = 0;

private:
    // Files to import, read whole: the fuzzer's files are small.
    class MemoryFile : public nvpb::InputFile {
    public:
        explicit MemoryFile(std::string bytes)
            : m_bytes(std::move(bytes)),
              m_source(reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size()) {}
        bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
            return m_source.Read(buffer, capacity, got);
        }
        std::u16string Failure() const override { return std::u16string(); }

    private:
        // Must stay declared before m_source: members are initialised in declaration order, and
        // m_source is given a pointer into this string's buffer.
        std::string m_bytes;
        textcore::MemoryByteSource m_source;
    };
    textcore::Latin1Decoder m_ansi;
};

// The folder is made on the first call and reused for the rest of the process. mkdtemp fills in
// the X's in place, so the pattern is a writable array, and processes running side by side get
// different folders.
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
    // Without the separator the book is empty. The test for npos is needed because npos + 2 wraps
    // round to 1, which would take the input from its second byte as the book.
    std::string bookBytes = split == std::string::npos ? std::string() : input.substr(split + 2);
    // The book's bytes, then the file to import after its separator.
    static const std::string kImportSeparator = "\n--import-file--\n";
    const size_t importSplit = bookBytes.find(kImportSeparator);
    const std::string importBytes =
        importSplit == std::string::npos ? std::string() : bookBytes.substr(importSplit + kImportSeparator.size());
    // Cut only after importBytes has been copied out, since this drops the separator and all that
    // follows it.
    if (importSplit != std::string::npos) bookBytes.resize(importSplit);
    const std::string book = Folder() + "/book.xpb", out = Folder() + "/out.csv", in = Folder() + "/in.csv";
    {
        // The enclosing block closes both streams, so the bytes are on file before Run opens them.
        std::ofstream file(book, std::ios::binary | std::ios::trunc);
        file << bookBytes;
        std::ofstream import(in, std::ios::binary | std::ios::trunc);
        import << importBytes;
    }
    std::vector<std::u16string> args;
    size_t start = 0;
    // With <=, empty argument bytes still give one empty argument. "list", NUL, "@" gives two:
    // start goes from 0 to 5, then to 7, past the size of 6. An empty argument cannot stand
    // between two others, since two NULs in a row end the arguments.
    while (start <= argumentBytes.size() && args.size() < 16) {
        size_t end = argumentBytes.find('\0', start);
        if (end == std::string::npos) end = argumentBytes.size();
        const std::string arg = argumentBytes.substr(start, end - start);
        // Only a whole argument is replaced: "@out" becomes a path, "@outer" stays as it is.
        args.push_back(arg == "@"      ? nvpb::Utf16Of(book)
                       : arg == "@out" ? nvpb::Utf16Of(out)
                       : arg == "@in"  ? nvpb::Utf16Of(in)
                                       : nvpb::Utf16Of(arg));
        start = end + 1;
    }
    QuietHost host;
    const int exit = nvpb::Run(args, host);
    Check(exit >= 0 && exit <= 4);
    Check(exit == 0 || host.err > 0);  // every failure says why
    const std::u16string command = args.empty() ? u"" : args[0];
    bool dryRun = false;
    for (const std::u16string& a : args) dryRun |= a == u"--dry-run";
    // Commands that may write to the book. Any other first argument, even an unknown or empty one,
    // must leave it untouched, so a new command that writes has to be added here. "--dry-run"
    // counts at any position, but only for import.
    const bool changes = command == u"add" || command == u"modify" || command == u"delete" || command == u"group" ||
                         command == u"create" || command == u"compact" || command == u"convert" ||
                         (command == u"import" && !dryRun);
    if (!changes) Check(ReadAll(book) == bookBytes);
    return 0;
}
