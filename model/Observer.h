// An observer of a subject: a window that wants to hear when the user did
// something in one of its list controls.
#pragma once

#include <cstdint>

class Observer {
public:
    virtual ~Observer() = default;

    // Called once per notification with the notifying subject's id; the
    // observer compares it with the ids of its own lists and asks the list
    // which event happened.
    virtual void SubjectChanged(int32_t subjectId) = 0;
};
