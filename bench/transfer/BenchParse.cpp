// The import's reader over a 1000-row UTF-8 file (read from disk, decoded,
// split into records and values) side by side with Python's csv module
// reading the same file in one process; and the vCard reader over 1000 cards
// of versions 2.1, 3.0 and 4.0 beside Debian's python3-vobject reading the
// same file. All take the best of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "DelimitedText.h"
#include "RecordReader.h"
#include "VCard.h"
#include "Rows.h"

using namespace textcore;

namespace {

// Lends an open file to the readers. It does not own the file, so whoever opened it closes it, and
// only once the reader is done.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(FILE* file) : m_file(file) {}
    // A short or empty read at the end of the file still returns true, with got telling how much
    // came. Only a stream error gives false.
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
        got = std::fread(buffer, 1, capacity, m_file);
        return !std::ferror(m_file);
    }

private:
    FILE* m_file;
};

// Reports every byte as consumed but appends no text. That serves here because the benchmark's
// files are written as UTF-8.
class NoAnsi : public Decoder {
public:
    std::size_t Decode(const unsigned char*, std::size_t size, bool, std::u16string&) override { return size; }
};

// Encodes each UTF-16 unit by itself into one to three bytes, so the text must hold only
// characters that fit one unit. U+00FC takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x3C give C3
// BC.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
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

// The clock runs from before the open until after the close, as in the Python script, so both
// sides pay for the file access. valuesSeen starts at zero in each run and so holds one run's
// count, not a sum.
double ParseOnce(const char* path, std::size_t& valuesSeen) {
    const auto start = std::chrono::steady_clock::now();
    FILE* file = std::fopen(path, "rb");
    if (!file) std::exit(1);
    FileByteSource source(file);
    NoAnsi ansi;
    const TextFormat format;
    // Must keep the column order in which main writes the records.
    const std::vector<Field> fields = {Field::Name,  Field::Fax,   Field::Organisation,
                                       Field::Phone, Field::Email, Field::Mailbox};
    RecordReader reader(source, format, 6, true, ansi);
    FieldValues values;
    valuesSeen = 0;
    // Any step other than a record ends the loop, a failure included. A read cut short shows only
    // in the count that main checks.
    while (reader.Next() == RecordReader::Step::Record) {
        CutRecord(reader.Record(), format, fields, values);
        // Adds six for each record, so 1000 records make the 6000 that main expects.
        valuesSeen += fields.size();
    }
    std::fclose(file);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// 1000 cards as phones and address books write them, the three versions in
// turn: 2.1 with quoted-printable names and bare types, 3.0 with TYPE lists
// and a folded note, 4.0 with tel: URIs.
std::string MakeCards() {
    std::string out;
    int i = 0;
    for (const BenchRow& r : MakeBenchRows()) {
        const std::string name = Utf8(r.name), fax = Utf8(r.fax), org = Utf8(r.organisation), phone = Utf8(r.phone),
                          email = Utf8(r.email);
        // A bare semicolon would split the name into further components of N, so it and the comma
        // get a backslash: "Smith, John" becomes "Smith\, John".
        std::string escapedName;
        for (char c : name) {
            if (c == ',' || c == ';') escapedName += '\\';
            escapedName += c;
        }
        // Rows 0, 1 and 2 become versions 2.1, 3.0 and 4.0, then it starts over: 1000 rows give
        // 334, 333 and 333 cards.
        switch (i++ % 3) {
        case 0: {
            std::string qp;
            // The byte must be unsigned: a signed 0xC3 would be negative, pass the test below 0x80
            // and go out unencoded. The equals sign is encoded too because it opens an escape. The
            // two bytes of U+00FC become =C3=BC.
            for (unsigned char c : name) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "=%02X", c);
                qp += c < 0x80 && c != '=' ? std::string(1, static_cast<char>(c)) : std::string(hex);
            }
            out += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qp +
                   ";;;;\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + qp + "\r\nORG:" + org +
                   "\r\nTEL;WORK;FAX:" + fax + "\r\nTEL;WORK;VOICE:" + phone + "\r\nTEL;CELL:+49 170 555 0000\r\n";
            if (!email.empty()) out += "EMAIL;INTERNET:" + email + "\r\n";
            out += "END:VCARD\r\n";
            break;
        }
        case 1:
            out += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + escapedName + ";;;;\r\nFN:" + escapedName + "\r\nORG:" + org +
                   ";Sales\r\nTEL;TYPE=WORK,FAX:" + fax + "\r\nTEL;TYPE=WORK,VOICE:" + phone +
                   "\r\nTEL;TYPE=CELL:+49 170 555 0000\r\n";
            if (!email.empty()) out += "EMAIL;TYPE=INTERNET,PREF:" + email + "\r\n";
            // The line break and the one space after it are the fold. A reader that removes just
            // these gets "on weekends" back.
            out +=
                "NOTE:Call before sending a fax\\, the machine is switched off at night and o\r\n n weekends.\r\n"
                "END:VCARD\r\n";
            break;
        default:
            // The type list stands in quotes because it holds a comma, and each number follows a
            // tel: prefix that is not part of it.
            out += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + escapedName + "\r\nN:" + escapedName + ";;;;\r\nORG:" + org +
                   "\r\nTEL;VALUE=uri;TYPE=\"work,fax\":tel:" + fax +
                   "\r\nTEL;VALUE=uri;TYPE=\"work,voice\":tel:" + phone + "\r\n";
            if (!email.empty()) out += "EMAIL;TYPE=work;PREF=1:" + email + "\r\n";
            out += "END:VCARD\r\n";
            break;
        }
    }
    return out;
}

// Counts only cards whose fax value was filled, so the total also shows that the fax number was
// recognised in all three ways of marking it.
double ReadCardsOnce(const char* path, std::size_t& cards) {
    const auto start = std::chrono::steady_clock::now();
    FILE* file = std::fopen(path, "rb");
    if (!file) std::exit(1);
    FileByteSource source(file);
    NoAnsi ansi;
    VCardReader reader(source, Encoding::Utf8, ansi);
    cards = 0;
    // Runs until the reader reports the end. Any step that is neither a card nor the end stops the
    // whole benchmark with exit code 1.
    for (VCardReader::Step step; (step = reader.Next()) != VCardReader::Step::End;) {
        if (step != VCardReader::Step::Card) std::exit(1);
        if (!reader.Card().values[kValueFax].empty()) ++cards;
    }
    std::fclose(file);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The vCard figures; false when either side failed.
bool BenchVCards() {
    // The process id keeps benchmarks running at the same time from overwriting each other's file.
    const std::string path = "/tmp/nv_bench_vcard_" + std::to_string(::getpid()) + ".vcf";
    {
        const std::string bytes = MakeCards();
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    std::size_t cards = 0;
    double best = 1e9;
    // Keeps the fastest run, since other load on the machine can only add time. The card count
    // left over is that of the last run.
    for (int run = 0; run < 20; ++run) best = std::min(best, ReadCardsOnce(path.c_str(), cards));
    if (cards != 1000) {
        std::fprintf(stderr, "vCard read gave %zu cards with a fax number, expected 1000\n", cards);
        return false;
    }
    // vobject parses each card into its components; asking for the
    // telephone numbers makes it take what the program's reader takes. It
    // is Debian's package, so Debian's interpreter runs it (another python3
    // may come first on the path).
    const std::string python =
        "/usr/bin/python3 -c \"import time,sys,vobject\n"
        "best=1e9\n"
        "for _ in range(5):\n"
        "  t=time.perf_counter()\n"
        "  n=0\n"
        "  with open(sys.argv[1],encoding='utf-8',newline='') as f:\n"
        "    for card in vobject.readComponents(f):\n"
        "      if card.contents.get('tel') and card.contents.get('fn'): n+=1\n"
        "  best=min(best,time.perf_counter()-t)\n"
        "assert n==1000, n\n"
        "print(best*1000)\" " +
        path;
    double pythonMs = 0;
    FILE* pipe = popen(python.c_str(), "r");
    const bool ok = pipe && std::fscanf(pipe, "%lf", &pythonMs) == 1;
    // The script's assertion ends Python with a non-zero code, which turns the time into 0 and so
    // fails the check below. pclose also waits for Python to end, so the file can be removed after
    // it.
    if (pipe && pclose(pipe) != 0) pythonMs = 0;
    std::remove(path.c_str());
    if (!ok || pythonMs <= 0) {
        std::fprintf(stderr, "python3-vobject run failed\n");
        return false;
    }
    std::printf("transfer.vcard_read_1000: %.3f ms\n", best);
    std::printf("transfer.vcard_read_1000 python vobject: %.3f ms\n", pythonMs);
    // Below 1 means this reader was faster than vobject.
    std::printf("transfer.vcard_read_1000 ratio: %.3f\n", best / pythonMs);
    return true;
}

}  // namespace

// Writes the rows with the program's own record writer, times the reader and then Python on that
// same file, and goes on to the vCards only when both succeeded.
int main() {
    const std::string path = "/tmp/nv_bench_transfer_" + std::to_string(::getpid()) + ".csv";
    {
        // The default format here must match the one in ParseOnce, or the records would be cut at
        // other separators than they were written with.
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
    double best = 1e9;
    // Fifty runs, as in the Python script, so that both sides have the same number of chances at a
    // good time.
    for (int run = 0; run < 50; ++run) best = std::min(best, ParseOnce(path.c_str(), values));
    if (values != 6000) {
        std::fprintf(stderr, "parse read %zu values, expected 6000\n", values);
        return 1;
    }

    // The shell sees the script in double quotes, so Python's own strings use single ones. The
    // path follows unquoted as sys.argv[1] and must therefore hold no spaces.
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
    // The order matters: the number is read before pclose ends the pipe, and the exit code then
    // tells whether Python also counted 6000 values.
    if (!pipe || std::fscanf(pipe, "%lf", &pythonMs) != 1 || pclose(pipe) != 0) {
        std::fprintf(stderr, "python3 csv run failed\n");
        return 1;
    }
    std::remove(path.c_str());
    std::printf("transfer.parse_1000: %.3f ms\n", best);
    std::printf("transfer.parse_1000 python csv: %.3f ms\n", pythonMs);
    std::printf("transfer.parse_1000 ratio: %.2f\n", best / pythonMs);
    // The CSV figures are already printed by now, so a failure of the vCard part shows in the exit
    // code and on stderr only.
    return BenchVCards() ? 0 : 1;
}
