// One fax machine is written many ways: "+49 30 5557-1200", "0049 (0)30
// 5557 1200", "030 55571200" and, in Berlin, "5557 1200". Comparing numbers
// goes through one canonical form, "+" and the digits of the international
// number, made for the dialing location the numbers were written in. The
// stored number never changes: the driver dials what the user typed.
// Win32-free, on UTF-16 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace entryrules {

// Where numbers without a country (and without an area) code are dialled
// from. An empty country code means the country is unknown: such numbers
// then keep their digits, without "+", and match only as written.
struct DialingLocation {
    std::u16string countryCode;          // "49"
    std::u16string areaCode;             // "30", without its trunk prefix
    std::u16string internationalPrefix;  // "00"
    std::u16string trunkPrefix;          // "0"; empty where numbering is closed
    unsigned nationalDigits = 0;         // 10 in North America, else 0
};

// The location of a country given as its calling code ("49", "+49") or ISO
// code ("DE"), and an area code (digits and separators; a trunk prefix
// written before it, "030", is dropped). The prefixes come from the calling
// code table; a calling code that is not in it gets ITU-T E.164's "00" and
// "0". Nothing when the country or the area code is not a code at all.
std::optional<DialingLocation> MakeDialingLocation(std::u16string_view country, std::u16string_view area);

// The country of a locale name, POSIX ("de_DE.UTF-8", "sr_RS@latin") or
// BCP 47 ("de-DE", "zh-Hant-TW"), without an area code: the default where
// there are no telephony settings. Nothing for "C", "POSIX" or a name
// without a known country.
std::optional<DialingLocation> DialingLocationOfLocale(std::string_view localeName);

// "+" and the digits, or nothing when the number has no canonical form: it
// holds a letter ("ext. 12", "1-800-FLOWERS"), "*", "#" or "," (service
// codes, pauses), a "+" not at its start, any other character, or no digit.
std::optional<std::u16string> CanonicalFax(std::u16string_view fax, const DialingLocation& location);

// What two fax numbers are compared by: the canonical form, or for a number
// without one the number as stored (marked so that it never equals a
// canonical form).
std::u16string FaxKey(std::u16string_view fax, const DialingLocation& location);

}  // namespace entryrules
