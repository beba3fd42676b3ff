#include "model/ObserverSubject.h"

#include "model/Observer.h"

#include <windows.h>

namespace {
// Hands out subject ids; the first subject gets 1. Incremented atomically so
// ids stay unique whichever thread makes a subject.
volatile LONG g_subjectCounter = 0;
}  // namespace

ObserverSubject::ObserverSubject() : m_subjectId(static_cast<int32_t>(InterlockedIncrement(&g_subjectCounter))) {}

ObserverSubject::~ObserverSubject() = default;

void ObserverSubject::AddObserver(Observer* observer) {
    if (observer) m_observers.push_back(observer);
}

void ObserverSubject::NotifyObservers() {
    // By index: an observer may attach another observer while it is told.
    for (size_t i = 0; i < m_observers.size(); ++i) m_observers[i]->SubjectChanged(m_subjectId);
}
