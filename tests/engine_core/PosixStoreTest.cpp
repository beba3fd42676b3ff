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

// Adds count entries named prefix + number once `start` can be read (the
// parent closes it), and makes sure the writers overlap: after half of its
// adds each waits, a bounded time, until the book shows an entry of the
// other. Exits with the number of failures.
int AddMany(const std::string& path, int start, char16_t prefix, char16_t other, int count) {
    char go;
    if (read(start, &go, 1) != 0) return 100;
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return 100;
    pbcore::PosixFileIo io(fd);
    BookStore store(io, Codec(), false);
    BookPtr book;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        if (i == count / 2) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            auto seen = [&] {
                for (const auto& r : book->records)
                    if (r->Text(pbcore::kName)[0] == other) return true;
                return false;
            };
            while (store.Load(&book) == Status::Ok && !seen()) {
                if (std::chrono::steady_clock::now() > deadline) return 101;
                usleep(1000);
            }
        }
        std::string n = std::to_string(i);
        std::u16string name(1, prefix);
        name.append(n.begin(), n.end());
        uint16_t id;
        if (store.Add(&book, Entry(name, u"1"), &id) != Status::Ok) ++failures;
    }
    close(fd);
    return failures;
}

// The names' first letters in the book's order, one letter per run.
std::string Runs(const Book& book) {
    std::string runs;
    for (const auto& r : book.records) {
        char c = char(r->Text(pbcore::kName)[0]);
        if (runs.empty() || runs.back() != c) runs.push_back(c);
    }
    return runs;
}

// Two processes adding at once: the lock serialises their changes and each
// starts from the other's latest state, so nothing is lost and the records
// interleave in the book's order (a sign the writers really overlapped).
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
    int start[2];
    ASSERT_EQ(0, pipe(start));
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            close(start[1]);
            _exit(AddMany(path, start[0], c == 0 ? u'A' : u'B', c == 0 ? u'B' : u'A', 200));
        }
    }
    close(start[0]);
    close(start[1]);  // both go
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "failed adds in a child (101: it never saw the other's entries)";
    }
    fd = open(path.c_str(), O_RDONLY);
    pbcore::PosixFileIo io(fd);
    BookStore store(io, Codec(), true);
    BookPtr book;
    ASSERT_EQ(Status::Ok, store.Load(&book));
    EXPECT_EQ(400u, book->records.size());
    std::string runs = Runs(*book);
    EXPECT_GE(runs.size(), 3u) << "the writers' entries do not interleave: " << runs;
    // Each writer's own entries keep their order.
    int next[2] = {0, 0};
    for (const auto& r : book->records) {
        std::u16string_view name = r->Text(pbcore::kName);
        int c = name[0] == u'A' ? 0 : 1;
        std::string n(name.begin() + 1, name.end());
        EXPECT_EQ(next[c]++, std::stoi(n));
    }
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
