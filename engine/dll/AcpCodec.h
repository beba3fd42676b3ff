// The system's ANSI code page, the encoding of old-format books and of the
// narrow exports' strings.
#pragma once

#include "../core/AnsiCodec.h"

const pbcore::AnsiCodec& SystemAnsiCodec();
