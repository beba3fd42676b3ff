// The settings an import runs with: the proposal for the file plus what the
// user changed, the same for the dialog and for nvpb's options. A changed
// encoding or delimiter reads the file's first record anew, so the header
// row is looked for again and its columns mapped under the settings as they
// now stand; a header row the user set says the last word.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ImportPipeline.h"

namespace textcore {

struct SettingsChanges {
    std::optional<Encoding> encoding;
    std::optional<std::u16string> field;   // the field delimiter
    std::optional<std::u16string> record;  // the record delimiter
    std::optional<bool> anyLineEnd;
    std::optional<bool> headerRow;
    // The field list: without a header row the columns in its order, with
    // one the fields taken from the header's columns.
    std::optional<std::vector<Field>> ticked;
    // The columns in this order whatever the header row says.
    std::optional<std::vector<Field>> columns;
};

// Whether the changes touch what a header row is found by: the encoding or
// a delimiter other than the proposal's.
bool LooksForHeaderAgain(const ImportSettings& proposed, const SettingsChanges& changes);

// `start` is the start of the file the proposal read (null for a file not
// looked at, whose settings are the defaults and the changes). Without a
// field list, the columns are `defaultTicked`'s.
ImportSettings SettingsAfterChanges(const ImportSettings& proposed, const std::vector<unsigned char>* start,
                                    const SettingsChanges& changes, Decoder& ansi,
                                    const std::vector<std::u16string>& ownNames,
                                    const std::vector<Field>& defaultTicked);

}  // namespace textcore
