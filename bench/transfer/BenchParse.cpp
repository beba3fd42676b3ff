// The import's reader over a 1000-row UTF-8 file (read from disk, decoded,
// split into records and values) side by side with Python's csv module
// reading the same file in one process. Both take the best of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "DelimitedText.h"
#include "RecordReader.h"
#include "Rows.h"

using namespace textcore;

namespace {

// Borrows the stream, which the caller opens and closes. The end of the file is a successful read
// with `got` at 0; false is returned for a stream error.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(FILE* file) : m_file(file) {}
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
        got = std::fread(buffer, 1, capacity, m_file);
        return !std::ferror(m_file);
    }

private:
    FILE* m_file;
};

// Fills the decoder argument the reader's constructor asks for. It reports all bytes as consumed
// and adds no text, which suits a file written as UTF-8.
class NoAnsi : public Decoder {
public:
    std::size_t Decode(const unsigned char*, std::size_t size, bool, std::u16string&) override { return size; }
};

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the OR. The Hebrew letter U+05DB gives 0xC0 | 0x17 =
            // 0xD7 here and 0x80 | 0x1B = 0x9B on the next line.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The time covers opening, reading, cutting and closing. `valuesSeen` is reset in each call, so
// after many runs it holds the count of the last one.
double ParseOnce(const char* path, std::size_t& valuesSeen) {
    const auto start = std::chrono::steady_clock::now();
    FILE* file = std::fopen(path, "rb");
    if (!file) std::exit(1);
    FileByteSource source(file);
    NoAnsi ansi;
    const TextFormat format;
    // The same order in which main writes the columns; the 6 passed to the reader below is the
    // length of this list.
    const std::vector<Field> fields = {Field::Name,  Field::Fax,   Field::Organisation,
                                       Field::Phone, Field::Email, Field::Mailbox};
    RecordReader reader(source, format, 6, true, ansi);
    FieldValues values;
    valuesSeen = 0;
    while (reader.Next() == RecordReader::Step::Record) {
        CutRecord(reader.Record(), format, fields, values);
        // Counts six per record whether or not a value is empty, so 1000 records must give 6000.
        valuesSeen += fields.size();
    }
    std::fclose(file);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const std::string path = "/tmp/nv_bench_transfer_" + std::to_string(::getpid()) + ".csv";
    {
        const TextFormat format;
        std::u16string text;
        for (const BenchRow& r : MakeBenchRows())
            AppendRecord(text, {r.name, r.fax, r.organisation, r.phone, r.email, r.mailbox}, format);
        FILE* out = std::fopen(path.c_str(), "wb");
        const std::string bytes = Utf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }

    std::size_t values = 0;
    // Starts far above a real run, so the first run replaces it.
    double best = 1e9;
    for (int run = 0; run < 50; ++run) best = std::min(best, ParseOnce(path.c_str(), values));
    if (values != 6000) {
        std::fprintf(stderr, "parse read %zu values, expected 6000\n", values);
        return 1;
    }

    // The clock starts inside the script, so launching the interpreter is not counted. A wrong
    // number of values trips the assert, which prints no figure and ends with a nonzero code.
    const std::string python =
        "python3 -c \"import csv,time,sys\n"
        "best=1e9\n"
        "for _ in range(50):\n"
        "  t=time.perf_counter()\n"
        "  with open(sys.argv[1],newline='',encoding='utf-8') as f: rows=list(csv.reader(f))\n"
        "  best=min(best,time.perf_counter()-t)\n"
        "assert sum(len(r) for r in rows)==6000\n"
        "print(best*1000)\" " +
        path;
    double pythonMs = 0;
    FILE* pipe = popen(python.c_str(), "r");
    // The figure must be read before pclose, which waits for the script and returns its exit
    // status.
    if (!pipe || std::fscanf(pipe, "%lf", &pythonMs) != 1 || pclose(pipe) != 0) {
        std::fprintf(stderr, "python3 csv run failed\n");
        return 1;
    }
    std::remove(path.c_str());
    std::printf("transfer.parse_1000: %.3f ms\n", best);
    std::printf("transfer.parse_1000 python csv: %.3f ms\n", pythonMs);
    // Below 1 the reader is the faster one: 0.5 ms against 1.0 ms prints 0.50.
    std::printf("transfer.parse_1000 ratio: %.2f\n", best / pythonMs);
    return 0;
}
