// The countries' telephone calling codes with the prefixes dialled in each:
// what a fax number written the local way ("030 5557 1200", "011 44 …")
// needs to be turned into its international form. Win32-free data.
#pragma once

#include <cstddef>
#include <string_view>

namespace entryrules {

struct CountryDialing {
    char iso[3];                          // ISO 3166-1 alpha-2, upper case
    const char16_t* callingCode;          // E.164 country code, digits only
    const char16_t* internationalPrefix;  // dialled before a foreign country code
    // Dialled before an area code from within the country; empty where the
    // numbering is closed (every number dialled in full, as in Italy or
    // Spain), so no area code is ever added there.
    const char16_t* trunkPrefix;
    // The length of a national number where it is fixed and may be written
    // without its trunk prefix ("212 555 1234" in the United States); 0
    // where numbers vary in length.
    unsigned char nationalDigits;
};

// Every row, ordered by calling code; rows sharing a code (the North
// American plan, +7, +44, +39) have the same prefixes, the first of them
// the country the code is best known for.
const CountryDialing* CountryTable(std::size_t& count);

// By ISO code, either case; null when unknown.
const CountryDialing* FindCountryByIso(std::u16string_view iso);
// The first row of that calling code (digits only); null when unknown.
const CountryDialing* FindCountryByCallingCode(std::u16string_view code);

// What ITU-T E.164 recommends where a country is not in the table.
constexpr char16_t kDefaultInternationalPrefix[] = u"00";
constexpr char16_t kDefaultTrunkPrefix[] = u"0";

}  // namespace entryrules
