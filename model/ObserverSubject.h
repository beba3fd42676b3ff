// Something observers can watch. A notification carries only the subject's
// id, which is unique within the process.
#pragma once

#include <cstdint>
#include <vector>

class Observer;

class ObserverSubject {
public:
    ObserverSubject();
    virtual ~ObserverSubject();

    ObserverSubject(const ObserverSubject&) = delete;
    ObserverSubject& operator=(const ObserverSubject&) = delete;

    // Appends an observer (not owned). Attaching the same observer twice makes
    // it hear every notification twice; there is no way to detach.
    void AddObserver(Observer* observer);

    // Calls SubjectChanged on every observer, in the order they were attached.
    void NotifyObservers();

    int32_t GetSubjectId() const { return m_subjectId; }

private:
    std::vector<Observer*> m_observers;
    int32_t m_subjectId;
};
