// The fields a transfer knows, once for every front end: which field it is,
// the language text the dialog's field list shows for it, the name the
// command line and nvpb's header rows give it, whether an export writes it
// and whether the list ticks it at the start.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "DelimitedText.h"

namespace textcore {

struct FieldInfo {
    Field field;
    unsigned textId;       // the language text of the field list's item
    const char16_t* name;  // on the command line and in nvpb's header rows
    bool exported;         // the export's list holds it (first and last name only feed the name)
    bool tickedAtStart;
};

// In the order of Field, which is the order of the field lists.
const std::array<FieldInfo, kFieldCount>& FieldTable();
// Null for Unknown.
const FieldInfo* InfoOf(Field field);
// The field of a command-line name; Unknown for a name it does not know.
Field FieldNamed(std::u16string_view name);
// The field lists as they start: every field of the import's, or the
// export's six, each with its tick.
std::vector<Field> ListFields(bool import);
std::vector<Field> FieldsTickedAtStart(bool import);
// The command-line names in the order of Field, as ColumnOfHeader takes a
// program's own names.
std::vector<std::u16string> CommandLineNames();
// The field an entry's value (textcore::EntryValue) is stored from.
Field FieldOfValue(int value);
// The command-line name of an entry's value, as nvpb's options and rows
// name it.
const std::string& ValueOptionName(int value);
// "name, fax, ..." for a usage message.
std::u16string CommandLineNameList(bool import);

}  // namespace textcore
