// The step of an import that needs the book, in one place for every front
// end: the import dialog's preview and its OK, and the command line's import
// and its dry run.
//
// Every row the pipeline reads that the text core finds nothing wrong with
// (Verdict::Ready) goes to `add`, the book's add; the engine's status gives
// the row its final verdict (added, already in the book, book full) and
// counts it. Inside a batch of the book (BookAccess::BeginBatch, or the
// database's BeginBatch under the model) the engine checks each add at once
// against the book and the batch's earlier adds and writes nothing, so:
//
//   - a preview or a dry run is a batch ended without a commit: the verdicts
//     it shows are exactly what the import would store;
//   - an import is the same loop followed by the batch's commit (one durable
//     write; a failed commit adds nothing, and the counters then stand for
//     what would have been added).
//
// `each` sees every row, header rows excepted, with its final verdict (the
// preview shows it, the dry run prints it) and returns false to stop, as a
// preview does after its first rows.
#pragma once

#include <functional>

#include "ImportPipeline.h"

namespace textcore {

// The engine's status of adding the values as an entry (kAddOk, kAddNameExists,
// kAddBookFull or a failure, which leaves the row as read).
using AddToBook = std::function<int(const EntryValues&)>;
using RowSeen = std::function<bool(const ImportRow&)>;

// Returns End after the last row, ReadFailed when the file could not be read
// on, Row when `each` stopped the reading.
ImportPipeline::Step ImportRows(ImportPipeline& pipeline, const AddToBook& add, const RowSeen& each);

}  // namespace textcore
