/*
 * Lays the user's changes over a copy of the proposal in a fixed order: encoding, delimiters,
 * header row, columns. Each step reads what the earlier ones left in the copy, so the first record
 * is mapped only after the encoding and delimiters are in place.
 */
#include "SettingsRule.h"

namespace textcore {

// A change to the value the proposal already has counts as no change, and anyLineEnd is not
// compared.
bool LooksForHeaderAgain(const ImportSettings& proposed, const SettingsChanges& changes) {
    return (changes.encoding && *changes.encoding != proposed.encoding) ||
           (changes.field && *changes.field != proposed.format.field) ||
           (changes.record && *changes.record != proposed.format.record);
}

ImportSettings SettingsAfterChanges(const ImportSettings& proposed, const std::vector<unsigned char>* start,
                                    const SettingsChanges& changes, Decoder& ansi,
                                    const std::vector<std::u16string>& ownNames,
                                    const std::vector<Field>& defaultTicked) {
    ImportSettings s = proposed;
    if (changes.encoding) s.encoding = *changes.encoding;
    if (s.kind == FileKind::VCard) return s;
    if (changes.field) s.format.field = *changes.field;
    if (changes.record) s.format.record = *changes.record;
    if (changes.anyLineEnd) s.format.anyLineEnd = *changes.anyLineEnd;
    const bool again = start && LooksForHeaderAgain(proposed, changes);
    // Leaving here keeps the proposal's own headerRow, columns and taken.
    if (!again && !changes.headerRow && !changes.ticked && !changes.columns) return s;

    HeaderMapping mapping;
    if (start) mapping = MapFirstRecord(start->data(), start->size(), s, ansi, ownNames);
    // The detected answer goes in first, so that the user's own choice can replace it.
    if (again) s.headerRow = mapping.isHeader;
    if (changes.headerRow) s.headerRow = *changes.headerRow;
    const std::vector<Field>& ticked = changes.ticked ? *changes.ticked : defaultTicked;
    s.taken = AllFields();
    if (s.headerRow && start) {
        // The header's columns, each read only when its field is ticked.
        s.columns = mapping.columns;
        if (changes.ticked) s.taken = FieldsOf(ticked);
    } else {
        s.columns = ColumnsOfFields(ticked);
    }
    // Comes last to win over both branches above.
    if (changes.columns) s.columns = ColumnsOfFields(*changes.columns);
    return s;
}

}  // namespace textcore
