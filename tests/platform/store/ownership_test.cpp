// Who may use a store file, and what happens to the progress in it: one owner at a time,
// a header no game writes counts as damage, a read-only file is loaded but not written,
// and failed writes are counted for the front-end to act on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/core/log.h"
#include "platform/store/settings_store.h"

namespace cb {
namespace {

namespace fs = std::filesystem;

class StoreOwnership : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters in place, so it needs a
        // writable string and cannot take a literal. Each test gets a folder of its own.
        std::string pattern = (fs::path(testing::TempDir()) / "citybus_owner_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "settings.db").string();
    }
    void TearDown() override {
        if (immutable_)
            setImmutable(path_, false);
        // The error_code overloads report a failed removal through ec instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs statements on path_ through a plain SQLite connection, past the store's own checks. The
    // ASSERT returns from this helper only; the calling test goes on after a failure.
    void sql(const char* text) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        // SQLite allocates the message, so it is freed here, after the expectation has printed it.
        // Freeing a null pointer does nothing.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Read-only for everyone, root included: the immutable flag when running as root,
    // plain permissions otherwise. False when neither can be had here.
    bool makeReadOnly() {
        // Permission bits do not hold root back, so mode 0444 makes the file read-only only for
        // other users.
        if (::geteuid() != 0)
            return ::chmod(path_.c_str(), 0444) == 0;
        // Remembered in the member because even root cannot delete an immutable file: TearDown
        // must clear the flag before it removes the folder.
        immutable_ = setImmutable(path_, true);
        return immutable_;
    }
    static bool setImmutable(const std::string& file, bool on) {
        // Opening for reading is enough to change the flags, and it still works when the file is
        // already immutable and refuses to be opened for writing.
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // The new flags are the ones just read with a single bit changed, so the file's other
        // flags survive. When the read failed there is nothing to build on, and the write is
        // skipped.
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    fs::path dir_;
    std::string path_;
    bool immutable_ = false;
};

TEST_F(StoreOwnership, ASecondGameGetsNothingAndTakesNothing) {
    auto first = SettingsStore::open(path_);
    ASSERT_TRUE(first->isPersistent());
    ASSERT_TRUE(first->setInt("LevelsUnlocked", 5));
    {
        // The capture and the second store live only in this block, while the first store stays
        // open around it. The second one must fail to get the file and still answer calls.
        LogCapture cap;
        auto second = SettingsStore::open(path_);
        EXPECT_TRUE(second->inUse());
        EXPECT_FALSE(second->isPersistent());
        EXPECT_EQ(second->requestedPath(), path_);
        EXPECT_FALSE(second->hasKey("LevelsUnlocked"));
        EXPECT_TRUE(second->setInt("LevelsUnlocked", 12));  // kept in memory only
        EXPECT_TRUE(cap.contains(LogLevel::Error, path_ + " is in use by another running game"));
    }
    // The owner's progress is whole, and goes on being saved.
    EXPECT_TRUE(first->setInt("PlayerCash", 7000));
    // The owner has to be destroyed before the next open, or that open would find the file in use
    // just as the second store did.
    first.reset();
    auto later = SettingsStore::open(path_);
    EXPECT_FALSE(later->inUse());
    EXPECT_EQ(later->getInt("LevelsUnlocked"), 5);
    EXPECT_EQ(later->getInt("PlayerCash"), 7000);
}

TEST_F(StoreOwnership, ANegativeSchemaVersionIsDamageAndTheProgressIsMovedAside) {
    // The temporary store is destroyed at the end of this statement, so the file is closed before
    // sql() changes its header.
    SettingsStore::open(path_)->setInt("LevelsUnlocked", 9);
    sql("PRAGMA user_version=-1");
    LogCapture cap;
    auto store = SettingsStore::open(path_);
    ASSERT_TRUE(store->isPersistent());
    EXPECT_EQ(store->size(), 0u);
    EXPECT_TRUE(cap.contains(LogLevel::Warning, path_ + " is damaged (schema version -1"));
    // The old file is beside the new one, its progress intact.
    std::string moved;
    // A moved database may have -wal and -shm files beside it whose names also contain ".broken-".
    // They are passed over so that the database itself is opened below.
    for (const auto& e : fs::directory_iterator(dir_)) {
        const std::string name = e.path().filename().string();
        if (name.find(".broken-") != std::string::npos && !name.ends_with("-wal") &&
            !name.ends_with("-shm")) {
            moved = e.path().string();
        }
    }
    ASSERT_FALSE(moved.empty());
    sqlite3* db = nullptr;
    // The moved file is read with SQLite directly and opened read-only, so looking at it cannot
    // change it.
    ASSERT_EQ(sqlite3_open_v2(moved.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ival FROM settings WHERE key = 'LevelsUnlocked'", -1,
                                 &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 9);
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(StoreOwnership, AReadOnlyStoreIsLoadedAndNotWritten) {
    {
        // This block closes the store before the file is made read-only, so both values are
        // already saved when it is opened again.
        auto store = SettingsStore::open(path_);
        store->setInt("LevelsUnlocked", 4);
        store->setFloat("SoundVolume", 0.5f);
    }
    if (!makeReadOnly())
        GTEST_SKIP() << "cannot make a file read-only here";
    LogCapture cap;
    auto store = SettingsStore::open(path_);
    EXPECT_TRUE(store->isReadOnly());
    EXPECT_FALSE(store->isPersistent());
    EXPECT_EQ(store->getInt("LevelsUnlocked"), 4);
    EXPECT_EQ(store->getFloat("SoundVolume"), 0.5f);
    EXPECT_TRUE(cap.contains(LogLevel::Warning, "progress will not be saved"));
    // The write counts as a success because it reaches the copy in memory. It is not a failed
    // write either, so failedWrites() stays 0 and the file keeps 4, as the last line checks.
    EXPECT_TRUE(store->setInt("LevelsUnlocked", 5));
    EXPECT_EQ(store->getInt("LevelsUnlocked"), 5);
    EXPECT_EQ(store->failedWrites(), 0);
    store.reset();
    // When the flag is cleared, immutable_ becomes false. When clearing fails it stays true, and
    // TearDown tries once more.
    if (immutable_)
        immutable_ = !setImmutable(path_, false);
    else
        ::chmod(path_.c_str(), 0644);
    EXPECT_EQ(SettingsStore::open(path_)->getInt("LevelsUnlocked"), 4);
}

TEST_F(StoreOwnership, FailedWritesAreCounted) {
    auto store = SettingsStore::open(path_);
    ASSERT_TRUE(store->setInt("a", 1));
    EXPECT_EQ(store->failedWrites(), 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and keeps it until the ROLLBACK, so the
    // store's writes in between fail.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture cap;
    EXPECT_FALSE(store->setInt("a", 2));
    EXPECT_FALSE(store->deleteAll());
    // One for setInt and one for deleteAll. The text of lastFailure() is then about the later of
    // the two.
    EXPECT_EQ(store->failedWrites(), 2);
    EXPECT_NE(store->lastFailure().find("could not delete all settings"), std::string::npos);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST(ScratchStorePath, OnlyAnExplicitChoiceReachesAFile) {
    const std::map<std::string, std::string> withStore = {{"CITYBUS_STORE", "/e/s.db"},
                                                          {"HOME", "/h"}};
    const std::map<std::string, std::string> homeOnly = {{"HOME", "/h"},
                                                         {"XDG_DATA_HOME", "/x"}};
    // The flag wins over CITYBUS_STORE, and without either the answer is ":memory:". HOME and
    // XDG_DATA_HOME are set in homeOnly to show that they are not followed to a player's real
    // file.
    const struct {
        std::optional<std::string> flag;
        const std::map<std::string, std::string>* env;
        std::string expected;
    } cases[] = {
        {"/f/s.db", &withStore, "/f/s.db"},
        {std::nullopt, &withStore, "/e/s.db"},
        {std::nullopt, &homeOnly, ":memory:"},
        {"", &homeOnly, ":memory:"},
    };
    for (const auto& c : cases) {
        auto lookup = [&](const char* name) -> std::optional<std::string> {
            const auto it = c.env->find(name);
            return it != c.env->end() ? std::optional(it->second) : std::nullopt;
        };
        EXPECT_EQ(resolveScratchStorePath(c.flag, lookup), c.expected);
    }
}

}  // namespace
}  // namespace cb
