// An import from first row to last, for every front end: settings and a
// byte source give verdict rows and counters, and the rows the book takes
// go into one batch of it, committed as one change or, for a preview or a
// dry run, dropped. Each row is judged once, by the pipeline's rules; the
// book only says what became of an add. The job tells nobody anything: the
// front end shows its result once.
#pragma once

#include <functional>

#include "ImportPipeline.h"

namespace textcore {

// The book an import adds to (the book service, or the editor's model).
class ImportBook {
public:
    virtual ~ImportBook() = default;
    // Opens the batch every add goes to: 0, or the book's status.
    virtual int BeginBatch() = 0;
    // Adds one row's values, judged already: kAddOk, kAddNameExists,
    // kAddBookFull, or another status, which leaves the row as read.
    virtual int Add(const EntryValues& values) = 0;
    // Add, giving the new entry's id (for the book's contacts, which a
    // later row of the file may update).
    virtual int AddWithId(const EntryValues& values, int32_t* id) {
        *id = 0;
        return Add(values);
    }
    // A re-import's update of an entry (see BookContacts): kAddOk,
    // kAddNameExists, or another status, which leaves the row as read.
    virtual int Modify(int32_t id, const EntryValues& values) {
        (void)id;
        (void)values;
        return -1;
    }
    // Writes the batch as one change: 0, or the book's status.
    virtual int CommitBatch() = 0;
    // Ends the batch with nothing written.
    virtual void EndBatch() = 0;
    // Holds as many records as a book can before anything is read.
    virtual bool IsFull() { return false; }
    // A status of an add that stops the import (the book cannot go on);
    // 0 while it may.
    virtual int Failure() const { return 0; }
};

enum class ImportOutcome {
    Done,        // committed, or for a trial read as far as asked
    BookFailed,  // the batch could not begin, an add failed or the commit did: nothing was written
    ReadFailed,  // the file could not be read to its end: nothing was written
};

struct ImportResult {
    ImportOutcome outcome = ImportOutcome::Done;
    int bookStatus = 0;  // for BookFailed
    bool committed = false;
    ImportCounters counters;
};

struct ImportRun {
    // The batch is dropped at the end (a preview, a dry run).
    bool trial = false;
    // Gets every row after its verdict; false stops before the next one.
    std::function<bool(const ImportRow&)> seen;
    // Asked before the commit; false drops the batch (a front end that
    // takes no part of a file not in the form its settings say).
    std::function<bool(const ImportCounters&)> commitIf;
    // The book's entries by contact: rows already in the book by the
    // canonical rule, and with `update` the entries they update (see
    // BookContacts). Null: the engine's rule alone.
    entryrules::ContactIndex* index = nullptr;
    bool update = false;
};

ImportResult RunImport(ByteSource& source, const ImportSettings& settings, const EntryRules& rules, Decoder& ansi,
                       ImportBook& book, const ImportRun& run = ImportRun());

}  // namespace textcore
