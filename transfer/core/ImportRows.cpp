/*
 * Pulls rows one by one, settling each Ready one through `add` before `each` sees it.
 */
#include "ImportRows.h"

namespace textcore {

ImportPipeline::Step ImportRows(ImportPipeline& pipeline, const AddToBook& add, const RowSeen& each) {
    ImportRow row;
    for (;;) {
        const ImportPipeline::Step step = pipeline.Next(row);
        if (step != ImportPipeline::Step::Row) return step;
        if (row.verdict == Verdict::Ready) pipeline.CountAdd(row, add(row.contact.values));
        // Stopping keeps this row's add and count; an empty `each` never stops the loop.
        if (each && !each(row)) return ImportPipeline::Step::Row;
    }
}

}  // namespace textcore
