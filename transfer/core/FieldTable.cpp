/*
 * Keeps one static table of the transfer's fields and derives the lookups, the field lists and the
 * command-line names from it. A field's number is also its row, so the rows must stay in the order
 * of Field. The values stored in an entry are numbered separately, from 0 to 5, and are translated
 * to fields before the table is asked.
 */
#include "FieldTable.h"

namespace textcore {

const std::array<FieldInfo, kFieldCount>& FieldTable() {
    static const std::array<FieldInfo, kFieldCount> table = {{
        {Field::Name, 636, u"name", true, true},
        {Field::FirstName, 634, u"first-name", false, false},
        {Field::LastName, 635, u"last-name", false, false},
        {Field::Fax, 638, u"fax", true, true},
        {Field::Organisation, 637, u"organisation", true, true},
        {Field::Phone, 616, u"phone", true, true},
        {Field::Email, 617, u"email", true, true},
        {Field::Mailbox, 641, u"mailbox", true, true},
    }};
    return table;
}

const FieldInfo* InfoOf(Field field) {
    const auto index = static_cast<std::size_t>(field);
    // Taken by position, without a search: a row out of order would hand back another field's name
    // and flags.
    return index < FieldTable().size() ? &FieldTable()[index] : nullptr;
}

Field FieldNamed(std::u16string_view name) {
    // The comparison is exact, so "fax" is found and "Fax" gives Unknown.
    for (const FieldInfo& f : FieldTable())
        if (name == f.name) return f.field;
    return Field::Unknown;
}

std::vector<Field> ListFields(bool import) {
    std::vector<Field> fields;
    for (const FieldInfo& f : FieldTable())
        if (import || f.exported) fields.push_back(f.field);
    return fields;
}

std::vector<Field> FieldsTickedAtStart(bool import) {
    std::vector<Field> fields;
    for (const FieldInfo& f : FieldTable())
        if ((import || f.exported) && f.tickedAtStart) fields.push_back(f.field);
    return fields;
}

std::vector<std::u16string> CommandLineNames() {
    std::vector<std::u16string> names;
    for (const FieldInfo& f : FieldTable()) names.emplace_back(f.name);
    return names;
}

Field FieldOfValue(int value) {
    // First and last name are missing here, so value 1 is the fax number while row 1 of the table
    // is the first name.
    static const Field fields[] = {Field::Name,  Field::Fax,   Field::Organisation,
                                   Field::Phone, Field::Email, Field::Mailbox};
    return value >= 0 && value < 6 ? fields[value] : Field::Unknown;
}

const std::string& ValueOptionName(int value) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int v = 0; v < 6; ++v) {
            std::string name;
            // Narrowing each character loses nothing while the table's names are plain ASCII.
            for (const char16_t* c = InfoOf(FieldOfValue(v))->name; *c; ++c) name += static_cast<char>(*c);
            out.push_back(name);
        }
        return out;
    }();
    static const std::string none;
    return value >= 0 && value < 6 ? names[static_cast<std::size_t>(value)] : none;
}

std::u16string CommandLineNameList(bool import) {
    std::u16string list;
    // InfoOf is not null here, since ListFields gives only fields of the table.
    for (Field f : ListFields(import)) list += (list.empty() ? u"" : u", ") + std::u16string(InfoOf(f)->name);
    return list;
}

}  // namespace textcore
