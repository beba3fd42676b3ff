// The system's own wording for an error code, for every message that names
// why a file could not be opened, read or written, in both Windows programs.
#pragma once

#include <windows.h>

#include "util/CNvString.h"

// The system's sentence for the code, without the line break it ends in;
// for a code the system has no text for, the fallback when given, else
// "system error N".
CNvString SystemErrorText(DWORD error, const wchar_t* fallback = nullptr);
