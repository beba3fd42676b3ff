#include "ImportJob.h"

namespace textcore {

ImportResult RunImport(ByteSource& source, const ImportSettings& settings, const EntryRules& rules, Decoder& ansi,
                       ImportBook& book, const ImportRun& run) {
    ImportResult result;
    result.bookStatus = book.BeginBatch();
    if (result.bookStatus != 0) {
        result.outcome = ImportOutcome::BookFailed;
        return result;
    }
    ImportPipeline pipeline(source, settings, rules, ansi);
    ImportPipeline::Step end = ImportPipeline::Step::End;
    // A full book reads nothing. The adds go to the batch, so the book's
    // count stays as it was: past it the engine tells each add that no
    // longer fits.
    // Updates need no room, so a full book still reads a re-import.
    if (!book.IsFull() || run.update) {
        BookContacts contacts;
        contacts.index = run.index;
        contacts.update = run.update && run.index;
        contacts.add = [&](const EntryValues& v, int32_t* id) { return book.AddWithId(v, id); };
        contacts.modify = [&](int32_t id, const EntryValues& v) { return book.Modify(id, v); };
        end = JudgeRows(pipeline, contacts,
                        [&](const ImportRow& row) { return book.Failure() == 0 && (!run.seen || run.seen(row)); });
    }
    result.counters = pipeline.Counters();
    if (book.Failure() != 0) {
        result.outcome = ImportOutcome::BookFailed;
        result.bookStatus = book.Failure();
    } else if (end == ImportPipeline::Step::ReadFailed) {
        // The file is one change: what was read of it is not added either.
        result.outcome = ImportOutcome::ReadFailed;
    }
    if (run.trial || result.outcome != ImportOutcome::Done || (run.commitIf && !run.commitIf(result.counters))) {
        book.EndBatch();
        if (result.outcome != ImportOutcome::Done) result.counters.added = result.counters.updated = 0;
        return result;
    }
    result.bookStatus = book.CommitBatch();
    if (result.bookStatus != 0) {
        result.outcome = ImportOutcome::BookFailed;
        result.counters.added = result.counters.updated = 0;  // nothing of the file was added
        return result;
    }
    result.committed = true;
    return result;
}

}  // namespace textcore
