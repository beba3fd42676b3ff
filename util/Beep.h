#pragma once
#include <windows.h>

// Every warning sound of the program goes through SoundBeep, so that tests,
// which cannot hear, can count what the user would have heard.
void SoundBeep(UINT type);

using BeepHook = void (*)(UINT type);
// Replaces the system beep by `hook` (null restores it); returns the previous hook.
BeepHook SetBeepHookForTesting(BeepHook hook);
