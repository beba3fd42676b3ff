// The version the About box and nvpb --version tell: one number for the
// editor, its engine and the command-line program, which ship together.
#pragma once

#define NV_PROGRAM_VERSION "5.0.0"
