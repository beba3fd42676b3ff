/*
 * Holds a fixed, compile-time table of countries with their dialling data and answers lookups in
 * it. A caller can take the whole table with its row count, or ask for one row by two-letter
 * country code or by calling code. Both lookups scan the same rows from the top and hand back a
 * pointer into the table, or null when no row fits. The country lookup folds the case of its input
 * first, while the calling code has to match exactly. Nothing here changes after compilation, so
 * the calls need no set-up and no particular order.
 */
#include "storage/core/CallingCodes.h"

namespace entryrules {

namespace {

// Sources: the list of ITU-T Recommendation E.164 assigned country codes
// (annex to the ITU Operational Bulletin, "Complement to ITU-T Rec. E.164")
// and the ITU's "Dialling procedures (international prefix, national
// (trunk) prefix and national (significant) number)" published with the
// Operational Bulletin, as they stood in 2024. Where a country offers
// several international prefixes (carrier selection), the plain one is
// listed.
#define ROW(iso, code, intl, trunk, digits) \
    { iso, u##code, u##intl, u##trunk, digits }
// Row order matters where countries share a calling code, because the lookup by code returns the
// first match: "1" gives US, "7" gives RU, "39" gives IT and "44" gives GB. Keep those rows ahead
// of the others with the same code when adding or sorting. The country codes must be written in
// capitals, since only the searched text is folded. A country without a trunk prefix has an empty
// string there, and the digit count is 10 in the rows with code "1" and 0 in the rest.
constexpr CountryDialing kCountries[] = {
    // North American Numbering Plan: ten-digit national numbers.
    ROW("US", "1", "011", "1", 10),  ROW("CA", "1", "011", "1", 10),  ROW("PR", "1", "011", "1", 10),
    ROW("DO", "1", "011", "1", 10),  ROW("JM", "1", "011", "1", 10),  ROW("TT", "1", "011", "1", 10),
    ROW("BS", "1", "011", "1", 10),  ROW("BB", "1", "011", "1", 10),  ROW("BM", "1", "011", "1", 10),
    ROW("AG", "1", "011", "1", 10),  ROW("AI", "1", "011", "1", 10),  ROW("VG", "1", "011", "1", 10),
    ROW("KY", "1", "011", "1", 10),  ROW("DM", "1", "011", "1", 10),  ROW("GD", "1", "011", "1", 10),
    ROW("MS", "1", "011", "1", 10),  ROW("KN", "1", "011", "1", 10),  ROW("LC", "1", "011", "1", 10),
    ROW("VC", "1", "011", "1", 10),  ROW("TC", "1", "011", "1", 10),  ROW("VI", "1", "011", "1", 10),
    ROW("GU", "1", "011", "1", 10),  ROW("AS", "1", "011", "1", 10),  ROW("MP", "1", "011", "1", 10),
    ROW("SX", "1", "011", "1", 10),  ROW("RU", "7", "810", "8", 0),   ROW("KZ", "7", "810", "8", 0),
    ROW("EG", "20", "00", "0", 0),   ROW("ZA", "27", "00", "0", 0),   ROW("GR", "30", "00", "", 0),
    ROW("NL", "31", "00", "0", 0),   ROW("BE", "32", "00", "0", 0),   ROW("FR", "33", "00", "0", 0),
    ROW("ES", "34", "00", "", 0),    ROW("HU", "36", "00", "06", 0),  ROW("IT", "39", "00", "", 0),
    ROW("VA", "39", "00", "", 0),    ROW("RO", "40", "00", "0", 0),   ROW("CH", "41", "00", "0", 0),
    ROW("AT", "43", "00", "0", 0),   ROW("GB", "44", "00", "0", 0),   ROW("GG", "44", "00", "0", 0),
    ROW("JE", "44", "00", "0", 0),   ROW("IM", "44", "00", "0", 0),   ROW("DK", "45", "00", "", 0),
    ROW("SE", "46", "00", "0", 0),   ROW("NO", "47", "00", "", 0),    ROW("PL", "48", "00", "", 0),
    ROW("DE", "49", "00", "0", 0),   ROW("PE", "51", "00", "0", 0),   ROW("MX", "52", "00", "", 0),
    ROW("CU", "53", "119", "0", 0),  ROW("AR", "54", "00", "0", 0),   ROW("BR", "55", "00", "0", 0),
    ROW("CL", "56", "00", "", 0),    ROW("CO", "57", "00", "", 0),    ROW("VE", "58", "00", "0", 0),
    ROW("MY", "60", "00", "0", 0),   ROW("AU", "61", "0011", "0", 0), ROW("ID", "62", "001", "0", 0),
    ROW("PH", "63", "00", "0", 0),   ROW("NZ", "64", "00", "0", 0),   ROW("SG", "65", "000", "", 0),
    ROW("TH", "66", "001", "0", 0),  ROW("JP", "81", "010", "0", 0),  ROW("KR", "82", "001", "0", 0),
    ROW("VN", "84", "00", "0", 0),   ROW("CN", "86", "00", "0", 0),   ROW("TR", "90", "00", "0", 0),
    ROW("IN", "91", "00", "0", 0),   ROW("PK", "92", "00", "0", 0),   ROW("AF", "93", "00", "0", 0),
    ROW("LK", "94", "00", "0", 0),   ROW("MM", "95", "00", "0", 0),   ROW("IR", "98", "00", "0", 0),
    ROW("MA", "212", "00", "0", 0),  ROW("DZ", "213", "00", "0", 0),  ROW("TN", "216", "00", "", 0),
    ROW("LY", "218", "00", "0", 0),  ROW("GM", "220", "00", "", 0),   ROW("SN", "221", "00", "", 0),
    ROW("CI", "225", "00", "", 0),   ROW("MU", "230", "020", "", 0),  ROW("GH", "233", "00", "0", 0),
    ROW("NG", "234", "009", "0", 0), ROW("CM", "237", "00", "", 0),   ROW("AO", "244", "00", "", 0),
    ROW("ET", "251", "00", "0", 0),  ROW("KE", "254", "000", "0", 0), ROW("TZ", "255", "000", "0", 0),
    ROW("UG", "256", "000", "0", 0), ROW("ZM", "260", "00", "0", 0),  ROW("ZW", "263", "00", "0", 0),
    ROW("PT", "351", "00", "", 0),   ROW("LU", "352", "00", "", 0),   ROW("IE", "353", "00", "0", 0),
    ROW("IS", "354", "00", "", 0),   ROW("AL", "355", "00", "0", 0),  ROW("MT", "356", "00", "", 0),
    ROW("CY", "357", "00", "", 0),   ROW("FI", "358", "00", "0", 0),  ROW("BG", "359", "00", "0", 0),
    ROW("LT", "370", "00", "8", 0),  ROW("LV", "371", "00", "", 0),   ROW("EE", "372", "00", "", 0),
    ROW("MD", "373", "00", "0", 0),  ROW("AM", "374", "00", "0", 0),  ROW("BY", "375", "810", "8", 0),
    ROW("AD", "376", "00", "", 0),   ROW("MC", "377", "00", "", 0),   ROW("SM", "378", "00", "", 0),
    ROW("UA", "380", "00", "0", 0),  ROW("RS", "381", "00", "0", 0),  ROW("ME", "382", "00", "0", 0),
    ROW("HR", "385", "00", "0", 0),  ROW("SI", "386", "00", "0", 0),  ROW("BA", "387", "00", "0", 0),
    ROW("MK", "389", "00", "0", 0),  ROW("CZ", "420", "00", "", 0),   ROW("SK", "421", "00", "0", 0),
    ROW("LI", "423", "00", "", 0),   ROW("BZ", "501", "00", "", 0),   ROW("GT", "502", "00", "", 0),
    ROW("SV", "503", "00", "", 0),   ROW("HN", "504", "00", "", 0),   ROW("NI", "505", "00", "", 0),
    ROW("CR", "506", "00", "", 0),   ROW("PA", "507", "00", "", 0),   ROW("BO", "591", "00", "0", 0),
    ROW("EC", "593", "00", "0", 0),  ROW("PY", "595", "00", "0", 0),  ROW("UY", "598", "00", "", 0),
    ROW("BN", "673", "00", "", 0),   ROW("PG", "675", "00", "", 0),   ROW("FJ", "679", "00", "", 0),
    ROW("HK", "852", "001", "", 0),  ROW("MO", "853", "00", "", 0),   ROW("KH", "855", "001", "0", 0),
    ROW("LA", "856", "00", "0", 0),  ROW("BD", "880", "00", "0", 0),  ROW("TW", "886", "002", "0", 0),
    ROW("MV", "960", "00", "", 0),   ROW("LB", "961", "00", "0", 0),  ROW("JO", "962", "00", "0", 0),
    ROW("SY", "963", "00", "0", 0),  ROW("IQ", "964", "00", "0", 0),  ROW("KW", "965", "00", "", 0),
    ROW("SA", "966", "00", "0", 0),  ROW("YE", "967", "00", "0", 0),  ROW("OM", "968", "00", "", 0),
    ROW("PS", "970", "00", "0", 0),  ROW("AE", "971", "00", "0", 0),  ROW("IL", "972", "00", "0", 0),
    ROW("BH", "973", "00", "", 0),   ROW("QA", "974", "00", "", 0),   ROW("BT", "975", "00", "", 0),
    ROW("MN", "976", "001", "0", 0), ROW("NP", "977", "00", "0", 0),  ROW("TJ", "992", "810", "8", 0),
    ROW("TM", "993", "810", "8", 0), ROW("AZ", "994", "00", "0", 0),  ROW("GE", "995", "00", "0", 0),
    ROW("KG", "996", "00", "0", 0),  ROW("UZ", "998", "810", "8", 0),
};
#undef ROW

// Folds ASCII letters only and does not depend on the locale, so an accented or full-width letter
// stays as it is and cannot match a country code in the table.
char16_t Upper(char16_t c) {
    // The arithmetic is done in int, hence the cast back. For example, u'g' is 0x67, less 0x61
    // plus 0x41 gives 0x47, u'G'.
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

// The pointer refers to static, constant storage: it stays valid for the whole run and must not be
// freed. The rows are not ended by a marker, so a caller has to stop at count.
const CountryDialing* CountryTable(std::size_t& count) {
    // Follows the table by itself when rows are added, which works only because the array's full
    // type is visible here.
    count = sizeof kCountries / sizeof kCountries[0];
    return kCountries;
}

// Accepts either case, so u"gb", u"Gb" and u"GB" all find the same row.
const CountryDialing* FindCountryByIso(std::u16string_view iso) {
    // Must come before the loop, which reads iso[0] and iso[1] unchecked; an empty or one-letter
    // text ends here, and so does a three-letter code.
    if (iso.size() != 2) return nullptr;
    // The table's letters go through unsigned char so that they widen to char16_t values without a
    // sign.
    for (const CountryDialing& row : kCountries)
        if (Upper(iso[0]) == static_cast<unsigned char>(row.iso[0]) &&
            Upper(iso[1]) == static_cast<unsigned char>(row.iso[1]))
            return &row;
    return nullptr;
}

// Several countries can stand behind one code, so the row tells the dialling rules of the first
// one listed, not which country a number belongs to: u"1" gives the US row for a Canadian number
// too.
const CountryDialing* FindCountryByCallingCode(std::u16string_view code) {
    // The whole text is compared, not a prefix: u"44" matches, but u"+44", u"0044" or a full
    // number such as u"4420" does not, so the caller has to cut the code out first.
    for (const CountryDialing& row : kCountries)
        if (code == row.callingCode) return &row;
    // An empty code also ends here, as no row has an empty calling code.
    return nullptr;
}

}  // namespace entryrules
