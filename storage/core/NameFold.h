// Two names are one person's when they differ only in case, accents,
// spacing and punctuation: "Müller, Anna" and "MULLER ANNA", "O'Brien" and
// "OBrien", "Jean-Luc Picard" and "jean luc picard". The fold keeps the
// letters and digits of a name, lower case and without their accents, and
// drops everything else. Win32-free.
#pragma once

#include <string>
#include <string_view>

namespace entryrules {

// The folded name, as code points in UTF-32: lower case; the letters of
// Latin-1 Supplement and Latin Extended-A (and Romanian "ș", "ț") as their
// base letters, "ß", "æ", "œ", "ĳ", "þ" as two; Greek and Cyrillic in lower
// case without their accents, full-width Latin letters and digits as the
// plain ones; combining accents, Hebrew points, direction marks and every
// blank, punctuation mark and symbol dropped. Other scripts' letters stay
// as they are. A malformed UTF-16 unit (an unpaired surrogate) is kept as
// it stands, so two different damaged names never fold alike.
std::u32string FoldName(std::u16string_view name);
// The same for UTF-8 text; a malformed byte b is kept as U+DC00 + b, for
// the same reason.
std::u32string FoldNameUtf8(std::string_view name);

// Whether two names fold alike. Names that fold to nothing (punctuation
// only) are equal only when they are written alike.
bool SameName(std::u16string_view a, std::u16string_view b);

}  // namespace entryrules
