/*
 * Checks that subjects get consecutive ids starting at 1 and that a notification reaches the
 * attached observers in the order they were added. Each observer appends its tag and the subject's
 * id to a log vector owned by the test, so one comparison shows who was called, for which subject
 * and in what sequence.
 */
#include "model/Observer.h"
#include "model/ObserverSubject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Made before any test runs: the first subject of the process.
ObserverSubject g_firstSubject;

struct RecordingObserver : Observer {
    explicit RecordingObserver(std::vector<std::pair<int, int32_t>>* log, int tag) : log(log), tag(tag) {}
    void SubjectChanged(int32_t subjectId) override { log->push_back({tag, subjectId}); }
    std::vector<std::pair<int, int32_t>>* log;
    int tag;
};

}  // namespace

TEST(ObserverSubject, IdsCountUpFromOne) {
    // Holds only while no other static object in the process constructs a subject before
    // g_firstSubject.
    EXPECT_EQ(1, g_firstSubject.GetSubjectId());
    ObserverSubject a;
    ObserverSubject b;
    // Compared with each other, not with fixed numbers, because subjects of other tests may
    // already have used up some ids.
    EXPECT_EQ(a.GetSubjectId() + 1, b.GetSubjectId());
    EXPECT_GT(a.GetSubjectId(), 1);
}

TEST(ObserverSubject, NotifiesEveryAttachmentInOrder) {
    std::vector<std::pair<int, int32_t>> log;
    RecordingObserver first(&log, 1);
    RecordingObserver second(&log, 2);
    ObserverSubject subject;

    subject.NotifyObservers();  // nobody attached yet
    EXPECT_TRUE(log.empty());

    subject.AddObserver(&first);
    subject.NotifyObservers();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(std::make_pair(1, subject.GetSubjectId()), log[0]);

    // The same observer twice hears each notification twice.
    log.clear();
    subject.AddObserver(&second);
    subject.AddObserver(&first);
    subject.NotifyObservers();
    std::vector<std::pair<int, int32_t>> expected = {
        {1, subject.GetSubjectId()}, {2, subject.GetSubjectId()}, {1, subject.GetSubjectId()}};
    EXPECT_EQ(expected, log);
}
