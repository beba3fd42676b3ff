// The core on real files: the system flushes behind each change, two
// processes adding at once, and the lock between two descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "PosixFileIo.h"
#include "CoreTestSupport.h"

// The test executable is linked with --wrap for the system's flush calls, so
// every call the file layer makes passes through here and is counted before
// it reaches the system.
namespace {
std::atomic<int> g_systemFlushes{0};
std::atomic<int> g_flushedFd{-1};
}  // namespace

extern "C" int __real_fdatasync(int fd);
extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fdatasync(int fd) {
    ++g_systemFlushes;
    g_flushedFd = fd;
    return __real_fdatasync(fd);
}
extern "C" int __wrap_fsync(int fd) {
    ++g_systemFlushes;
    g_flushedFd = fd;
    return __real_fsync(fd);
}

namespace coretest {
namespace {

std::string TempPath(const char* name) {
    return "/tmp/nvpb-core-" + std::to_string(getpid()) + "-" + name;
}

// Adds count entries named prefix + number; exits with the number of
// failures.
int AddMany(const std::string& path, char16_t prefix, int count) {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return 100;
    pbcore::PosixFileIo io(fd);
    BookStore store(io, Codec(), false);
    BookPtr book;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        std::u16string name(1, prefix);
        name.append(n.begin(), n.end());
        uint16_t id;
        if (store.Add(&book, Entry(name, u"1"), &id) != Status::Ok) ++failures;
    }
    close(fd);
    return failures;
}

// Durability rests on the system's flush: each committed change must reach
// it exactly once (compacting changes and growth steps included), and a
// change that writes nothing must not.
TEST(PosixStore, EveryCommittedChangeFlushesTheFileOnceThroughTheSystem) {
    std::string path = TempPath("flush.xpb");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    pbcore::PosixFileIo io(fd);
    BookStore store(io, Codec(), false);
    BookPtr book;
    int before = g_systemFlushes;
    ASSERT_EQ(Status::Ok, store.Create(Format::Wide, &book));
    EXPECT_EQ(before + 1, g_systemFlushes) << "create";
    EXPECT_EQ(fd, g_flushedFd);

    uint16_t anna = 0, team = 0, id = 0;
    ASSERT_EQ(Status::Ok, store.Add(&book, Entry(u"Anna", u"1"), &anna));
    ASSERT_EQ(Status::Ok, store.Add(&book, Group(u"Team"), &team));
    ASSERT_EQ(Status::Ok, store.AddMember(&book, team, anna));
    ASSERT_EQ(Status::Ok, store.RemoveMember(&book, team, anna));
    ASSERT_EQ(Status::Ok, store.Modify(&book, anna, Entry(u"Anna Lee", u"1")));
    ASSERT_EQ(Status::Ok, store.Remove(&book, team));
    EXPECT_EQ(before + 7, g_systemFlushes) << "six changes after the create";

    // Refused and empty changes write nothing and flush nothing.
    ASSERT_EQ(Status::NameExists, store.Add(&book, Entry(u"ANNA LEE", u"1"), &id));
    ASSERT_EQ(Status::Ok, store.Modify(&book, anna, Entry(u"Anna Lee", u"1")));
    ASSERT_EQ(Status::NotFound, store.Remove(&book, team));
    EXPECT_EQ(before + 7, g_systemFlushes) << "changes that wrote nothing";

    // Enough changes to grow the file and compact the log twice.
    uint64_t size0 = 0, size1 = 0;
    ASSERT_TRUE(io.Size(&size0));
    int compactions = 0, changes = 0;
    for (int i = 0; compactions < 2 && i < 5000; ++i, ++changes) {
        uint64_t start = book->meta.logStart;
        std::u16string org(50, char16_t(u'a' + i % 2));
        ASSERT_EQ(Status::Ok, store.Modify(&book, anna, Entry(u"Anna Lee", u"1", org)));
        if (book->meta.logStart != start) ++compactions;
    }
    ASSERT_EQ(2, compactions);
    ASSERT_TRUE(io.Size(&size1));
    EXPECT_GT(size1, size0) << "the file grew on the way";
    EXPECT_EQ(before + 7 + changes, g_systemFlushes);
    close(fd);
    unlink(path.c_str());
}

TEST(PosixStore, TwoProcessesAddingAtOnceLoseNothing) {
    std::string path = TempPath("two.xpb");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
        pbcore::PosixFileIo io(fd);
        BookStore store(io, Codec(), false);
        BookPtr book;
        ASSERT_EQ(Status::Ok, store.Create(Format::Wide, &book));
    }
    close(fd);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) _exit(AddMany(path, c == 0 ? u'A' : u'B', 200));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "failed adds in a child";
    }
    fd = open(path.c_str(), O_RDONLY);
    pbcore::PosixFileIo io(fd);
    BookStore store(io, Codec(), true);
    BookPtr book;
    ASSERT_EQ(Status::Ok, store.Load(&book));
    EXPECT_EQ(400u, book->records.size());
    close(fd);
    unlink(path.c_str());
}

TEST(PosixStore, AHeldLockMakesAChangeBusyAfterABoundedWait) {
    std::string path = TempPath("lock.xpb");
    int fd1 = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    int fd2 = open(path.c_str(), O_RDWR);
    pbcore::PosixFileIo io1(fd1), io2(fd2);
    BookStore s1(io1, Codec(), false), s2(io2, Codec(), false);
    BookPtr b1, b2;
    ASSERT_EQ(Status::Ok, s1.Create(Format::Wide, &b1));
    ASSERT_TRUE(io1.Lock(pbcore::LockMode::Shared));
    EXPECT_EQ(Status::Ok, s2.Load(&b2)) << "readers share the lock";
    auto start = std::chrono::steady_clock::now();
    uint16_t id;
    EXPECT_EQ(Status::Busy, s2.Add(&b2, Entry(u"A", u"1"), &id));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(10));
    io1.Unlock();
    EXPECT_EQ(Status::Ok, s2.Add(&b2, Entry(u"A", u"1"), &id));
    close(fd1);
    close(fd2);
    unlink(path.c_str());
}

}  // namespace
}  // namespace coretest
