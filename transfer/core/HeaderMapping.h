// Which entry field each column of a delimited file feeds, from the file's
// header row (the names the common mail programs, address books and
// spreadsheets give their columns in English, German, French and Spanish)
// or, for a file without one, from the order of the fields the user ticked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "DelimitedText.h"

namespace textcore {

// What a column holds. Several columns may hold candidates for one field:
// the fax number is the first non-empty of a plain fax column, the business,
// the other and the home fax (in that order), the phone number the first of
// a business phone, a plain phone and a phone of a labelled pair.
enum class Target : unsigned char {
    Skip,
    Name,
    FirstName,
    LastName,
    Fax,
    FaxBusiness,
    FaxOther,
    FaxHome,
    Organisation,
    PhoneBusiness,
    Phone,
    Email,
    Mailbox,
    // "Phone 1 - Type" / "Phone 1 - Value" and "E-mail 1 - Value" of the
    // address-book exports: the label says what the number of the same pair
    // is (a label holding "fax" makes it a fax number).
    PairLabel,
    PairPhone,
    PairEmail,
};

struct Column {
    Target target = Target::Skip;
    int pair = 0;  // the N of a labelled pair
};

// Where the fax number of a row came from, for the preview.
enum class FaxSource : unsigned char { None, Fax, Business, Other, Home };

// A header compared without regard to case, blanks, punctuation and the
// accents of Western European letters: "E-Mail-Adresse" and "email adresse"
// are the same header, and so are "Prénom" and "prenom".
std::u16string HeaderKey(std::u16string_view header);

// The column a header names; Skip for one it does not know. `ownNames`
// are the program's own field names in the user's language (the texts of
// the field list: name, first name, last name, fax number, organisation,
// phone number, e-mail address, mailbox, in the order of Field), which its
// own export writes as its header row.
Column ColumnOfHeader(std::u16string_view header, const std::vector<std::u16string>& ownNames = {});

struct HeaderMapping {
    std::vector<Column> columns;
    int recognised = 0;  // columns that feed a field
    // Whether the record reads as a header row rather than as a contact.
    bool isHeader = false;
};

// The mapping of a header row. A file with only a first-name or only a
// last-name column (a Spanish "Nombre", a French "Nom") takes it as the
// whole name, so no name gets a stray blank.
HeaderMapping MapHeader(const std::vector<std::u16string>& values, const std::vector<std::u16string>& ownNames = {});

// The mapping of a file without a header row: the ticked fields in the
// order of the field list, one column each (the file's further columns are
// not read).
std::vector<Column> ColumnsOfFields(const std::vector<Field>& ticked);

// The values of the record cut at the field delimiter, as many as there are
// (an empty record gives one empty value).
std::vector<std::u16string> CutAllValues(std::u16string_view record, const TextFormat& format);

}  // namespace textcore
