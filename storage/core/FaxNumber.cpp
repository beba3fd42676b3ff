#include "storage/core/FaxNumber.h"

#include "storage/core/CallingCodes.h"

namespace entryrules {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// What people put between the groups of a number: blanks (also the
// no-break and thin ones word processors insert), hyphens and dashes, dots,
// slashes and brackets.
bool IsSeparator(char16_t c) {
    switch (c) {
    case u' ':
    case u'\t':
    case u'\u00A0':
    case u'\u2007':
    case u'\u2009':
    case u'\u202F':
    case u'-':
    case u'\u2010':
    case u'\u2011':
    case u'\u2012':
    case u'\u2013':
    case u'\u2014':
    case u'\u2212':
    case u'.':
    case u'/':
    case u'(':
    case u')':
    case u'[':
    case u']': return true;
    default: return false;
    }
}

bool StartsWith(std::u16string_view text, std::u16string_view start) {
    return !start.empty() && text.size() > start.size() && text.substr(0, start.size()) == start;
}

// Where a bracket opened at `open` holds nothing but blanks and one "0",
// the index just past its closing bracket; else 0.
std::size_t BracketedZeroEnd(std::u16string_view fax, std::size_t open) {
    const char16_t close = fax[open] == u'(' ? u')' : u']';
    bool zero = false;
    for (std::size_t i = open + 1; i < fax.size(); ++i) {
        const char16_t c = fax[i];
        if (c == close) return zero ? i + 1 : 0;
        if (c == u'0' && !zero)
            zero = true;
        else if (c != u' ' && c != u'\u00A0')
            return 0;
    }
    return 0;
}

std::u16string DigitsOf(std::u16string_view text, bool& onlyDigitsAndSeparators) {
    std::u16string digits;
    onlyDigitsAndSeparators = true;
    for (char16_t c : text) {
        if (IsDigit(c))
            digits += c;
        else if (!IsSeparator(c))
            onlyDigitsAndSeparators = false;
    }
    return digits;
}

}  // namespace

std::optional<DialingLocation> MakeDialingLocation(std::u16string_view country, std::u16string_view area) {
    DialingLocation location;
    const CountryDialing* row = nullptr;
    if (!country.empty() && country[0] == u'+') country.remove_prefix(1);
    if (country.empty()) return std::nullopt;
    if (IsDigit(country[0])) {
        for (char16_t c : country)
            if (!IsDigit(c)) return std::nullopt;
        // E.164 country codes have one to three digits.
        if (country.size() > 3 || country[0] == u'0') return std::nullopt;
        row = FindCountryByCallingCode(country);
        location.countryCode = std::u16string(country);
    } else {
        row = FindCountryByIso(country);
        if (!row) return std::nullopt;
        location.countryCode = row->callingCode;
    }
    location.internationalPrefix = row ? row->internationalPrefix : kDefaultInternationalPrefix;
    location.trunkPrefix = row ? row->trunkPrefix : kDefaultTrunkPrefix;
    location.nationalDigits = row ? row->nationalDigits : 0;
    bool plain = true;
    location.areaCode = DigitsOf(area, plain);
    if (!plain) return std::nullopt;
    if (StartsWith(location.areaCode, location.trunkPrefix)) location.areaCode.erase(0, location.trunkPrefix.size());
    return location;
}

std::optional<DialingLocation> DialingLocationOfLocale(std::string_view localeName) {
    localeName = localeName.substr(0, localeName.find_first_of(".@"));
    // The region is the first subtag after the language of two letters.
    std::size_t start = localeName.find_first_of("_-");
    while (start != std::string_view::npos) {
        const std::size_t end = localeName.find_first_of("_-", start + 1);
        const std::string_view part =
            localeName.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        if (part.size() == 2) return MakeDialingLocation(std::u16string(part.begin(), part.end()), u"");
        start = end;
    }
    return std::nullopt;
}

std::optional<std::u16string> CanonicalFax(std::u16string_view fax, const DialingLocation& location) {
    std::u16string digits;
    bool plus = false;
    for (std::size_t i = 0; i < fax.size(); ++i) {
        const char16_t c = fax[i];
        if (IsDigit(c)) {
            digits += c;
        } else if (c == u'+') {
            if (plus || !digits.empty()) return std::nullopt;
            plus = true;
        } else if (IsSeparator(c)) {
            // "+49 (0)30 …": the trunk prefix a caller from inside the
            // country would dial, written after the country code. Only
            // after a country code, where it cannot be part of the number.
            const bool international =
                (plus && !digits.empty()) || (StartsWith(digits, location.internationalPrefix) &&
                                              digits.size() > location.internationalPrefix.size());
            if ((c == u'(' || c == u'[') && international) {
                if (const std::size_t end = BracketedZeroEnd(fax, i)) i = end - 1;
            }
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty()) return std::nullopt;
    if (plus) return u"+" + digits;
    if (StartsWith(digits, location.internationalPrefix))
        return u"+" + digits.substr(location.internationalPrefix.size());
    // Without a country nothing more can be told; the digits alone still
    // match the same number written with other separators.
    if (location.countryCode.empty()) return digits;
    if (StartsWith(digits, location.trunkPrefix))
        return u"+" + location.countryCode + digits.substr(location.trunkPrefix.size());
    if (location.trunkPrefix.empty() || (location.nationalDigits && digits.size() == location.nationalDigits))
        return u"+" + location.countryCode + digits;
    return u"+" + location.countryCode + location.areaCode + digits;
}

std::u16string FaxKey(std::u16string_view fax, const DialingLocation& location) {
    if (std::optional<std::u16string> canonical = CanonicalFax(fax, location)) return *canonical;
    // A canonical form holds only "+" and digits; "=" starts none.
    return u"=" + std::u16string(fax);
}

}  // namespace entryrules
