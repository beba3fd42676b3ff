// What nvpb needs from the system it runs on: its two output streams, the
// engine, and files. The Windows console program and the native program
// each supply one; the commands themselves know neither.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordReader.h"
#include "TextDecoding.h"
#include "storage/core/EngineAccess.h"
#include "storage/core/FaxNumber.h"

namespace nvpb {

// A file opened for reading, as the import reads it.
class InputFile : public textcore::ByteSource {
public:
    // Why the last read failed; empty when none did.
    virtual std::u16string Failure() const = 0;
};

class Host {
public:
    virtual ~Host() = default;
    // Data, on standard output.
    virtual void Out(std::u16string_view text) = 0;
    // Messages, on standard error.
    virtual void Err(std::u16string_view text) = 0;
    // Null tables when the engine could not be loaded.
    virtual const storagecore::EngineAccess& Engine() = 0;
    // Replaces the file with bytes as one step (a new file beside it renamed
    // over it), so a failed write leaves an existing file as it was. Returns
    // the reason of a failure, empty on success.
    virtual std::u16string WriteWholeFile(std::u16string_view path, const std::string& bytes) = 0;
    // Writes bytes to standard output unchanged.
    virtual void OutBytes(const std::string& bytes) = 0;
    virtual bool FileExists(std::u16string_view path) = 0;
    // The system's ANSI code page; characters it lacks become "?".
    virtual std::string ToAnsi(std::u16string_view text) = 0;
    // Whether the ANSI code page holds every character of the text.
    virtual bool FitsAnsi(std::u16string_view text) = 0;
    // The number of the ANSI code page (65001: UTF-8); 0 when the system
    // has none of its own.
    virtual unsigned AnsiCodePageNumber() { return 0; }
    // Text in the ANSI code page, block by block.
    virtual textcore::Decoder& AnsiDecoder() = 0;
    // The file for reading ("-": standard input); null with the reason.
    virtual std::unique_ptr<InputFile> OpenFile(std::u16string_view path, std::u16string* reason) = 0;
    virtual bool RemoveFile(std::u16string_view path) = 0;
    // The file's size in bytes; -1 when it cannot be told.
    virtual long long FileSize(std::u16string_view path) = 0;
    // Why a path that exists cannot be a book or a file that is replaced
    // whole: a folder, a loop of links, a FIFO or a device ("not a regular
    // file"). Empty for a regular file and for a path that names nothing,
    // which the open itself then reports.
    virtual std::u16string NotARegularFile(std::u16string_view path) = 0;
    // The system's reason for the last call that failed (errno, or the
    // last Win32 error); empty when it holds none.
    virtual std::u16string LastSystemReason() = 0;
    // Why data did not reach standard output; empty while every write to it
    // went through.
    virtual std::u16string OutputFailure() const = 0;
    // Where the user dials from, for comparing fax numbers written without
    // a country or area code: the editor's location on Windows, the
    // locale's country elsewhere; nothing when neither is known.
    virtual std::optional<entryrules::DialingLocation> DefaultDialingLocation() = 0;
};

enum ExitStatus : int {
    kExitOk = 0,
    kExitUsage = 1,
    kExitFile = 2,     // the book or file cannot be read or written
    kExitBusy = 3,     // another editor held the book beyond the retry time
    kExitDamaged = 4,  // check found damage
};

// Runs one command line (the arguments after the program name).
int Run(const std::vector<std::u16string>& args, Host& host);

}  // namespace nvpb
