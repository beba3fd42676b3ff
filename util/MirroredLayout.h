#pragma once

#include "util/CNvString.h"

// True when the user interface runs right to left: the language texts name
// Hebrew (text 40586 is "HEB" in any case). Each window asks once, when it
// is made, and opens the mirrored twin of its template.
bool IsMirroredLayout();

// The rule behind IsMirroredLayout, for a layout text already loaded.
bool IsMirroredLayoutName(const CNvString& layout);
