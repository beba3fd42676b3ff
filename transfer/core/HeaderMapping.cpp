/*
 * Decides what each column of a delimited file feeds, either from its first record or from the
 * fields the user ticked. A header is reduced to a key of lower-case letters and digits, then
 * looked up among the program's own names, the known names and the numbered pairs, in that order.
 * MapHeader does this for a whole record, and judges from the hits and the digits in the other
 * values whether the record is a header at all. The resulting columns stand in file order, because
 * a value is matched to its column by position.
 */
#include "HeaderMapping.h"

#include <algorithm>

namespace textcore {

namespace {

// The base letter of a Latin-1 letter with an accent (lower case), or 0.
char16_t FoldAccent(char16_t c) {
    // À..ÿ without the multiplication and division signs.
    static const char kBase[] =
        "aaaaaaaceeeeiiiidnooooo*ouuuuyts"   // U+00C0..U+00DF
        "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // U+00E0..U+00FF
    // The table starts at U+00C0 and has 64 letters, so this check also keeps the index inside it.
    // For é, U+00E9, the index is 41, which is the "e" in the second row.
    if (c < 0xC0 || c > 0xFF) return 0;
    const char b = kBase[c - 0xC0];
    // The two signs hold a place in the table so the letters after them keep theirs; 0 makes
    // HeaderKey drop them.
    return b == '*' || b == '/' ? 0 : static_cast<char16_t>(b);
}

struct Known {
    // Compared as it stands with the key of a header, so an entry with a capital, a blank, a
    // hyphen or an accent would not match.
    const char16_t* key;  // already a HeaderKey
    Target target;
};

// The headers of the common exports, as keys. Outlook writes its headers in
// the user's language; Thunderbird, Gmail, Apple Contacts and the
// spreadsheets people make by hand use the plainer ones.
const Known kKnown[] = {
    // name
    {u"name", Target::Name},
    {u"displayname", Target::Name},
    {u"fullname", Target::Name},
    {u"contactname", Target::Name},
    {u"anzeigename", Target::Name},
    {u"vollstandigername", Target::Name},
    {u"nomcomplet", Target::Name},
    {u"nomaafficher", Target::Name},
    {u"nombrecompleto", Target::Name},
    {u"nombreparamostrar", Target::Name},
    // first name
    {u"firstname", Target::FirstName},
    {u"givenname", Target::FirstName},
    {u"first", Target::FirstName},
    {u"vorname", Target::FirstName},
    {u"prenom", Target::FirstName},
    {u"nombre", Target::FirstName},
    {u"nombredepila", Target::FirstName},
    // last name
    {u"lastname", Target::LastName},
    {u"familyname", Target::LastName},
    {u"surname", Target::LastName},
    {u"last", Target::LastName},
    {u"nachname", Target::LastName},
    {u"familienname", Target::LastName},
    {u"nom", Target::LastName},
    {u"nomdefamille", Target::LastName},
    {u"apellidos", Target::LastName},
    {u"apellido", Target::LastName},
    // fax
    {u"fax", Target::Fax},
    {u"faxnumber", Target::Fax},
    {u"faxno", Target::Fax},
    {u"telefax", Target::Fax},
    {u"faxnummer", Target::Fax},
    {u"telecopie", Target::Fax},
    {u"telecopieur", Target::Fax},
    {u"numerodefax", Target::Fax},
    {u"numerodetelecopie", Target::Fax},
    {u"businessfax", Target::FaxBusiness},
    {u"workfax", Target::FaxBusiness},
    {u"faxgeschaftlich", Target::FaxBusiness},
    {u"faxdienstlich", Target::FaxBusiness},
    {u"geschaftsfax", Target::FaxBusiness},
    {u"telecopiebureau", Target::FaxBusiness},
    {u"faxbureau", Target::FaxBusiness},
    {u"faxprofessionnel", Target::FaxBusiness},
    {u"faxdeltrabajo", Target::FaxBusiness},
    {u"faxtrabajo", Target::FaxBusiness},
    {u"otherfax", Target::FaxOther},
    {u"weiteresfax", Target::FaxOther},
    {u"autretelecopie", Target::FaxOther},
    {u"autrefax", Target::FaxOther},
    {u"otrofax", Target::FaxOther},
    {u"homefax", Target::FaxHome},
    {u"faxprivat", Target::FaxHome},
    {u"privatfax", Target::FaxHome},
    {u"telecopiedomicile", Target::FaxHome},
    {u"faxdomicile", Target::FaxHome},
    {u"faxparticular", Target::FaxHome},
    {u"faxpersonal", Target::FaxHome},
    // organisation
    {u"company", Target::Organisation},
    {u"organisation", Target::Organisation},
    {u"organization", Target::Organisation},
    {u"organizationname", Target::Organisation},
    {u"firma", Target::Organisation},
    {u"unternehmen", Target::Organisation},
    {u"societe", Target::Organisation},
    {u"entreprise", Target::Organisation},
    {u"organizacion", Target::Organisation},
    {u"empresa", Target::Organisation},
    {u"compania", Target::Organisation},
    // phone
    {u"businessphone", Target::PhoneBusiness},
    {u"workphone", Target::PhoneBusiness},
    {u"telefongeschaftlich", Target::PhoneBusiness},
    {u"teldienstlich", Target::PhoneBusiness},
    {u"telephonebureau", Target::PhoneBusiness},
    {u"telephoneprofessionnel", Target::PhoneBusiness},
    {u"telefonodeltrabajo", Target::PhoneBusiness},
    {u"telefonotrabajo", Target::PhoneBusiness},
    {u"phone", Target::Phone},
    {u"phonenumber", Target::Phone},
    {u"telephone", Target::Phone},
    {u"telephonenumber", Target::Phone},
    {u"primaryphone", Target::Phone},
    {u"tel", Target::Phone},
    {u"telefon", Target::Phone},
    {u"telefonnummer", Target::Phone},
    {u"numerodetelephone", Target::Phone},
    {u"telefono", Target::Phone},
    {u"numerodetelefono", Target::Phone},
    // e-mail
    {u"email", Target::Email},
    {u"emailaddress", Target::Email},
    {u"primaryemail", Target::Email},
    {u"mail", Target::Email},
    {u"emailadresse", Target::Email},
    {u"primareemailadresse", Target::Email},
    {u"adressedemessagerie", Target::Email},
    {u"adresseemail", Target::Email},
    {u"courriel", Target::Email},
    {u"correoelectronico", Target::Email},
    {u"direcciondecorreoelectronico", Target::Email},
    // the program's own export in English
    {u"mailbox", Target::Mailbox},
};

// "phone1type", "email2value": the labelled pairs of address-book exports.
bool PairOf(const std::u16string& key, Column& column) {
    struct Prefix {
        std::u16string_view text;
        bool phone;
    };
    static const Prefix prefixes[] = {{u"phone", true}, {u"email", false}, {u"organization", false}};
    for (const Prefix& p : prefixes) {
        // The key has lost its blanks and hyphens by now: "E-mail 1 - Value" arrives as
        // "email1value".
        if (key.compare(0, p.text.size(), p.text) != 0) continue;
        std::size_t at = p.text.size();
        int n = 0;
        // The digits are read from here until the number reaches 1000, which keeps it far from
        // overflowing an int. "phone12345value" gives 1234 and leaves "5value", which matches no
        // ending below, so the column is not taken as a pair.
        const std::size_t digits = at;
        while (at < key.size() && key[at] >= u'0' && key[at] <= u'9' && n < 1000) n = n * 10 + (key[at++] - u'0');
        // Without a number there is no pair to join a label and a value by.
        if (at == digits) return false;
        const std::u16string_view rest = std::u16string_view(key).substr(at);
        // Set before the ending is checked, so a header that is turned down can still carry a
        // number. Its target stays Skip, and that is what counts.
        column.pair = n;
        if (p.text == u"organization") {
            // "Organization 1 - Name": the first one is the company.
            if (rest != u"name" || n != 1) return false;
            column.target = Target::Organisation;
            return true;
        }
        if (rest == u"value") {
            column.target = p.phone ? Target::PairPhone : Target::PairEmail;
            return true;
        }
        // Only a phone's label matters, because it can turn the number into a fax number; the
        // label of an e-mail address stays Skip.
        if ((rest == u"type" || rest == u"label") && p.phone) {
            column.target = Target::PairLabel;
            return true;
        }
        // No two prefixes begin alike, so once one has matched the others need not be tried.
        return false;
    }
    return false;
}

}  // namespace

// Builds the key one character at a time. Blanks, punctuation and signs below U+0100 match no
// branch and fall away, so "E-Mail-Adresse" becomes "emailadresse" and "Prénom" becomes "prenom".
std::u16string HeaderKey(std::u16string_view header) {
    std::u16string key;
    key.reserve(header.size());
    for (char16_t c : header) {
        if (c >= u'A' && c <= u'Z') {
            key += static_cast<char16_t>(c - u'A' + u'a');
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            key += c;
        } else if (const char16_t base = FoldAccent(c)) {
            key += base;
            // The table can give one letter only, so the second s is added here: "Straße" becomes
            // "strasse".
            if (c == 0xDF) key += u's';  // ß reads as ss
        } else if (c >= 0x100 && c != 0xFEFF) {
            // U+FEFF is the byte order mark; left in the key, it would keep the first header of a
            // file from matching.
            key += c;  // letters of other scripts stand for themselves
        }
    }
    return key;
}

Column ColumnOfHeader(std::u16string_view header, const std::vector<std::u16string>& ownNames) {
    const std::u16string key = HeaderKey(header);
    Column column;
    // A header of blanks or punctuation, such as "---", has nothing to compare and stays Skip.
    if (key.empty()) return column;
    // The program's own names first: its export reads back whatever the
    // user's language calls the fields.
    static const Target kOwn[] = {Target::Name,         Target::FirstName, Target::LastName, Target::Fax,
                                  Target::Organisation, Target::Phone,     Target::Email,    Target::Mailbox};
    // The position in ownNames picks the target, so both lists must follow the order of Field. A
    // shorter list, or an empty name in it, just leaves those fields to the known names below.
    for (std::size_t i = 0; i < ownNames.size() && i < std::size(kOwn); ++i) {
        if (!ownNames[i].empty() && HeaderKey(ownNames[i]) == key) {
            column.target = kOwn[i];
            return column;
        }
    }
    for (const Known& k : kKnown) {
        // The whole key must match, not a part of it: "Fax number 2" gives "faxnumber2" and is not
        // taken for a fax column.
        if (key == k.key) {
            column.target = k.target;
            return column;
        }
    }
    // The result can be ignored, as PairOf sets a target only when it returns true; otherwise the
    // column is still Skip.
    PairOf(key, column);
    return column;
}

HeaderMapping MapHeader(const std::vector<std::u16string>& values, const std::vector<std::u16string>& ownNames) {
    HeaderMapping mapping;
    mapping.columns.reserve(values.size());
    bool first = false, last = false, name = false, digits = false, number = false;
    for (const std::u16string& value : values) {
        const Column column = ColumnOfHeader(value, ownNames);
        mapping.columns.push_back(column);
        // A pair's label feeds no field by itself, so it does not count as recognised and its
        // digits are looked at like those of an unknown column.
        if (column.target == Target::Skip || column.target == Target::PairLabel) {
            // Data rows are full of digits; header rows seldom hold any
            // outside the numbered pairs, and never a value that is mostly
            // digits (a fax number, a postcode), whatever names stand
            // beside it ("Street 2" is a header, "+49 30 555 0100" is not).
            int count = 0, letters = 0;
            for (char16_t c : value) {
                if (c >= u'0' && c <= u'9')
                    ++count;
                else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0)
                    ++letters;
            }
            digits |= count > 0;
            // "+49 30 555 0100" has 11 digits and no letters, so it counts as a number. "Street 2"
            // has one digit against six letters and sets only the weaker flag above.
            number |= count >= 3 && count > letters;
            continue;
        }
        ++mapping.recognised;
        first |= column.target == Target::FirstName;
        last |= column.target == Target::LastName;
        name |= column.target == Target::Name;
    }
    // Two known names make a header; one only in a row without digits (a
    // contact named "Fax" beside its number stays a contact); none in a row
    // with a number (`Fax,+49 30 555 0100,Firma` is a contact).
    mapping.isHeader = !number && (mapping.recognised >= 2 || (mapping.recognised == 1 && !digits));
    // True when just one of the two kinds is present and no column holds the whole name. With both
    // kinds the targets stay, and AssembleContact joins them when the whole name is blank.
    if (!name && first != last) {
        for (Column& c : mapping.columns) {
            if (c.target == Target::FirstName || c.target == Target::LastName) c.target = Target::Name;
        }
    }
    return mapping;
}

std::vector<Column> ColumnsOfFields(const std::vector<Field>& ticked) {
    std::vector<Column> columns;
    columns.reserve(ticked.size());
    for (Field f : ticked) {
        Column c;
        switch (f) {
        case Field::Name: c.target = Target::Name; break;
        case Field::FirstName: c.target = Target::FirstName; break;
        case Field::LastName: c.target = Target::LastName; break;
        case Field::Fax: c.target = Target::Fax; break;
        case Field::Organisation: c.target = Target::Organisation; break;
        case Field::Phone: c.target = Target::Phone; break;
        case Field::Email: c.target = Target::Email; break;
        case Field::Mailbox: c.target = Target::Mailbox; break;
        // The column is still added, as Skip, so the fields after it keep their places in the
        // record.
        case Field::Unknown: break;
        }
        columns.push_back(c);
    }
    return columns;
}

std::vector<std::u16string> CutAllValues(std::u16string_view record, const TextFormat& format) {
    std::vector<std::u16string> values;
    ValueCutter cutter(record, format);
    for (;;) {
        // The slot is added before the cut and kept when Next returns false, so the last value is
        // not lost: with ";" as the delimiter, "a;b;c" gives three values.
        values.emplace_back();
        if (!cutter.Next(values.back())) break;
    }
    return values;
}

}  // namespace textcore
