// The small notice that the entry dialog shows when a required field is
// empty: an icon, a message and one button, all given by the caller.
#pragma once

#include "util/CNvString.h"

#include <windows.h>

#include <cstdint>

// What the notice shows. A zero member leaves that part of the template as
// it is.
struct NoticeDlgParams {
    uint32_t captionText;  // language text numbers
    uint32_t messageText;
    uint32_t buttonText;
    HICON icon;
};
#ifndef _WIN64
static_assert(sizeof(NoticeDlgParams) == 16, "four 32-bit values in the 32-bit build");
#endif

// Runs the notice modally over `parent`, from the mirrored template when
// `mirrored` is set. Ends with IDCANCEL (its button or Esc).
INT_PTR ShowNotice(HWND parent, const NoticeDlgParams& params, bool mirrored);

// The message as a multi-line edit shows it: every line feed that is not
// already part of a carriage return and line feed pair gets its carriage
// return. The text may be of any length.
CNvString WithEditLineBreaks(const CNvString& text);
