/*
 * Passes a warning sound to the installed hook, or to MessageBeep without one.
 */
#include "util/Beep.h"

#include <atomic>

namespace {
std::atomic<BeepHook> g_beepHook{nullptr};
}

void SoundBeep(UINT type) {
    if (BeepHook hook = g_beepHook.load())
        hook(type);
    else
        MessageBeep(type);
}

BeepHook SetBeepHookForTesting(BeepHook hook) {
    return g_beepHook.exchange(hook);
}
