// Our writers beside OpenWrt's own (libuci), which commit a package by
// locking the package file itself, reading it, writing a temporary file and
// renaming it over the path. A model of that commit stands in for libuci.
#include "platform/uci_store.h"
#include "platform/zkuci.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/flock_waiters.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/small_fs.h"

using platform::uci::Err;
using platform::uci::Package;

namespace {

// libuci's commit (uci_file_commit), step by step. libuci unlocks the
// package file before it renames its new file over it; a committer that
// renames first must be just as safe beside us.
enum class Order { unlock_then_rename, rename_then_unlock };

class LibuciCommit {
public:
    LibuciCommit(std::string dir, std::string pkg) : dir_(std::move(dir)), pkg_(std::move(pkg)) {}
    ~LibuciCommit()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    LibuciCommit(const LibuciCommit &) = delete;
    LibuciCommit &operator=(const LibuciCommit &) = delete;

    std::string path() const { return dir_ + "/" + pkg_; }
    bool open()
    {
        fd_ = ::open(path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    bool lock() { return ::flock(fd_, LOCK_EX) == 0; }
    // Reads through the locked descriptor, as libuci re-imports the file.
    bool read(std::string *text)
    {
        text->clear();
        char buf[4096];
        ssize_t n;
        while ((n = ::pread(fd_, buf, sizeof buf, static_cast<off_t>(text->size()))) > 0)
            text->append(buf, static_cast<std::size_t>(n));
        return n == 0;
    }
    // Sets the option on what it read and writes the temporary file.
    bool change_and_write(const char *section, const char *option, const char *value)
    {
        std::string text;
        Package p;
        if (!read(&text) || platform::uci::parse(text, pkg_, p, nullptr) != Err::ok) return false;
        if (p.set(section, option, value) != Err::ok) return false;
        const std::string out = platform::uci::serialize(p);
        tmp_ = dir_ + "/." + pkg_ + ".uci-XXXXXX";
        const int t = ::mkstemp(tmp_.data());
        if (t < 0) return false;
        const bool ok = ::write(t, out.data(), out.size()) == static_cast<ssize_t>(out.size()) && ::fsync(t) == 0;
        return ::close(t) == 0 && ok;
    }
    bool rename() { return ::rename(tmp_.c_str(), path().c_str()) == 0; }
    void unlock()
    {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
    bool finish(Order order)
    {
        if (order == Order::rename_then_unlock) {
            const bool ok = rename();
            unlock();
            return ok;
        }
        unlock();
        return rename();
    }
    bool commit(Order order, const char *section, const char *option, const char *value)
    {
        return open() && lock() && change_and_write(section, option, value) && finish(order);
    }

private:
    std::string dir_, pkg_, tmp_;
    int fd_ = -1;
};

const char *order_name(Order o) { return o == Order::unlock_then_rename ? "unlock, rename" : "rename, unlock"; }

class UciLibuci : public ::testing::Test {
protected:
    UciLibuci() : scratch_("ucilibuci", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ""), dir_(scratch_.path()) {}
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        ASSERT_TRUE(scratch_.write("p", "\nconfig t 's'\n\n"));
        zkuci_set_config_dir(dir_.c_str());
    }
    void TearDown() override { zkuci_set_config_dir(nullptr); }
    Package load()
    {
        Package p;
        EXPECT_EQ(platform::uci::Store(dir_).load("p", p), Err::ok);
        return p;
    }
    std::string option(const char *name)
    {
        const Package p = load();
        const platform::uci::Option *o = p.sections.empty() ? nullptr : p.sections[0].find(name);
        return o ? o->value : "<absent>";
    }

    rt::ScratchDir scratch_;
    const std::string dir_;
};

}  // namespace

// Each side adds its own options, all at once: several of our writer
// processes and one libuci committer (libuci's commits also lose each
// other's, which is none of our doing). Nobody's write may be lost.
TEST_F(UciLibuci, ConcurrentWritersOnBothSidesKeepEveryWrite)
{
    constexpr int kOurs = 3, kWrites = 150;
    for (Order order : {Order::unlock_then_rename, Order::rename_then_unlock}) {
        ASSERT_TRUE(scratch_.write("p", "\nconfig t 's'\n\n"));
        std::vector<pid_t> kids;
        for (int k = 0; k <= kOurs; ++k) {
            const pid_t kid = ::fork();
            ASSERT_GE(kid, 0);
            if (kid == 0) {
                int failures = 0;
                char opt[32];
                for (int i = 0; i < kWrites; ++i) {
                    std::snprintf(opt, sizeof opt, "%c%d_%d", k == kOurs ? 'b' : 'a', k, i);
                    if (k == kOurs) failures += !LibuciCommit(dir_, "p").commit(order, "s", opt, "v");
                    else failures += zkuci_set("p", "s", opt, "v") != 0;
                }
                ::_exit(failures ? 1 : 0);
            }
            kids.push_back(kid);
        }
        for (pid_t kid : kids) {
            int status = 0;
            ASSERT_EQ(::waitpid(kid, &status, 0), kid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << order_name(order);
        }
        const Package p = load();
        ASSERT_EQ(p.sections.size(), 1u);
        int ours = 0, theirs = 0;
        for (const platform::uci::Option &o : p.sections[0].options) ++(o.name[0] == 'a' ? ours : theirs);
        EXPECT_EQ(ours, kOurs * kWrites) << order_name(order);
        EXPECT_EQ(theirs, kWrites) << order_name(order);
    }
}

// Our writer opened the package and waits for libuci's lock; libuci renames
// its new file in: what we then hold is no longer the package, and writing
// from it would undo libuci's commit.
TEST_F(UciLibuci, WriterBlockedOnAReplacedFileStartsAgainFromTheNewOne)
{
    for (Order order : {Order::unlock_then_rename, Order::rename_then_unlock}) {
        ASSERT_TRUE(scratch_.write("p", "\nconfig t 's'\n\n"));
        LibuciCommit theirs(dir_, "p");
        ASSERT_TRUE(theirs.open() && theirs.lock());
        std::atomic<int> rc{-1};
        std::thread ours([&] { rc = zkuci_set("p", "s", "a", "ours"); });
        ASSERT_TRUE(rt::await_flock_waiters(theirs.path(), 1)) << "no lock listing in /proc";
        EXPECT_TRUE(theirs.change_and_write("s", "b", "theirs") && theirs.finish(order));
        ours.join();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(option("a"), "ours") << order_name(order);
        EXPECT_EQ(option("b"), "theirs") << order_name(order);
    }
}

// A libuci commit of option b that opens the package while our write of
// `option` holds it, and blocks on its lock; it pauses `pause_ms` between
// reading and writing, so that a write of ours that does not wait for it
// lands in between.
class BlockedCommit {
public:
    explicit BlockedCommit(const std::string &dir) : dir_(dir), commit_(dir, "p") {}
    ~BlockedCommit()
    {
        if (thread_.joinable()) thread_.join();
    }
    Err ours(Order order, const char *option, const std::string &value, int pause_ms)
    {
        return platform::uci::Store(dir_).update("p", false, [&](Package &p) {
            if (!thread_.joinable()) {
                thread_ = std::thread([this, order, pause_ms] {
                    if (!commit_.open() || !commit_.lock() || !commit_.read(&seen_)) return;
                    ::usleep(static_cast<useconds_t>(pause_ms) * 1000);
                    ok_ = commit_.change_and_write("s", "b", "theirs") && commit_.finish(order);
                });
                EXPECT_TRUE(rt::await_flock_waiters(dir_ + "/p", 1)) << "no lock listing in /proc";
            }
            return p.set("s", option, value);
        });
    }
    // Waits for the commit; whether it succeeded, and what it read.
    bool done(std::string *seen = nullptr)
    {
        thread_.join();
        if (seen) *seen = seen_;
        return ok_;
    }

private:
    std::string dir_;
    LibuciCommit commit_;
    std::thread thread_;
    std::string seen_;
    std::atomic<bool> ok_{false};
};

// It locks and reads the file we replaced, which must hold what the path
// now holds.
TEST_F(UciLibuci, CommitBlockedOnTheReplacedFileReadsTheNewText)
{
    BlockedCommit theirs(dir_);
    EXPECT_EQ(theirs.ours(Order::unlock_then_rename, "a", "ours", 0), Err::ok);
    std::string seen;
    EXPECT_TRUE(theirs.done(&seen));
    EXPECT_EQ(seen, "\nconfig t 's'\n\toption a 'ours'\n\n");
    EXPECT_EQ(option("a"), "ours");
    EXPECT_EQ(option("b"), "theirs");
}

// It commits from the replaced file while the path names the new one: our
// next write must wait until it is done, or the slower undoes the other.
TEST_F(UciLibuci, NextWriteWaitsForTheCommitBlockedOnTheReplacedFile)
{
    for (Order order : {Order::unlock_then_rename, Order::rename_then_unlock}) {
        ASSERT_TRUE(scratch_.write("p", "\nconfig t 's'\n\n"));
        BlockedCommit theirs(dir_);
        EXPECT_EQ(theirs.ours(order, "a1", "ours", 200), Err::ok);
        EXPECT_EQ(zkuci_set("p", "s", "a2", "ours"), 0);
        EXPECT_TRUE(theirs.done());
        EXPECT_EQ(option("a1"), "ours") << order_name(order);
        EXPECT_EQ(option("a2"), "ours") << order_name(order);
        EXPECT_EQ(option("b"), "theirs") << order_name(order);
    }
}

// With no room to finish the refill, the replaced file must not read as a
// configuration: a libuci commit from a cut-off text would write it back.
TEST_F(UciLibuci, RefillCutShortIsNoConfiguration)
{
    std::string why;
    const auto result = rt::on_small_tmpfs(
        dir_, 64 * 1024,
        [&] {
            if (!scratch_.write("p", "\nconfig t 's'\n\n") || !rt::fill_up(dir_))
                return std::string("cannot fill the disk");
            // Room for the new file (two pages), none for the replaced
            // file to grow into its second. The first page ends with a whole
            // line, so a refill cut there would read as a package.
            const std::string filler = dir_ + "/filler";
            struct stat st {};
            if (::stat(filler.c_str(), &st) != 0 || ::truncate(filler.c_str(), st.st_size - 8192) != 0)
                return std::string("cannot make room");
            const std::string value(4096 - std::strlen("\nconfig t 's'\n\toption a '") - 2, 'v');
            std::string bad, seen;
            BlockedCommit theirs(dir_);
            if (theirs.ours(Order::unlock_then_rename, "a", value, 0) != Err::ok) bad += "the write failed; ";
            if (option("a") != value) bad += "the package lacks the write; ";
            if (theirs.done(&seen)) bad += "the commit from a cut-off refill succeeded; ";
            Package p;
            if (platform::uci::parse(seen, "p", p, nullptr) == Err::ok)
                bad += "the cut-off refill parses: " + seen.substr(0, 40);
            return bad;
        },
        &why);
    if (!result) GTEST_SKIP() << "no private tmpfs here (" << why << ")";
    EXPECT_EQ(*result, "");
}
