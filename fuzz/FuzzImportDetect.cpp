// Feeds arbitrary bytes to the proposal and then to the import pipeline with
// the settings proposed: both must end without a crash or hang; the proposal
// must give a usable delimiter and a mapping, and the pipeline's counters
// must add up with the rows it gave.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImportPipeline.h"
#include "ImportRules.h"
#include "storage/core/EntryRules.h"
#include "FuzzCheck.h"

using namespace textcore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool whole = data[0] & 1;
    ++data;
    --size;
    Latin1Decoder ansi;
    const std::vector<Field> ticked = {Field::Name, Field::Fax, Field::Organisation};
    const Proposal p = ProposeSettings(data, size, whole, u"", ansi, {u"Name", u"", u"", u"Fax"}, ticked);
    const ImportSettings& s = p.settings;
    if (s.kind == FileKind::Delimited) {
        Check(!s.format.field.empty() && !s.format.record.empty());
        Check(s.format.field != s.format.record);
        Check(s.headerRow ? s.columns.size() == p.header.size() : s.columns.size() == ticked.size());
    }
    MemoryByteSource source(data, size);
    const EntryRules rules = ImportRules(entryrules::kEnglishFaxCharacters, entryrules::kEnglishMailboxCharacters);
    ImportPipeline pipeline(source, s, rules, ansi);
    ImportRow row;
    int rows = 0, ready = 0, noFax = 0, invalid = 0;
    for (ImportPipeline::Step step; (step = pipeline.Next(row)) == ImportPipeline::Step::Row;) {
        ++rows;
        switch (row.verdict) {
        case Verdict::Ready:
            ++ready;
            Check(!row.contact.values[kValueFax].empty());
            pipeline.CountAdd(row, kAddOk);
            break;
        case Verdict::NoFax: ++noFax; break;
        case Verdict::Invalid:
            ++invalid;
            Check(row.problem != Problem::None);
            break;
        default: Check(false);
        }
        Check(row.contact.values[kValueName].size() <= 31);
        Check(row.contact.values[kValueMailbox].size() <= 4);
    }
    const ImportCounters& c = pipeline.Counters();
    Check(c.read == rows);
    Check(c.added == ready);
    Check(c.noFax == noFax);
    Check(c.invalid == invalid);
    return 0;
}
