// The settings store: persistence across reopen, key semantics, failed and rejected writes,
// damaged files moved aside intact, unusable files left alone, and where the file lives.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/settings_store.h"

namespace cb {
namespace {

namespace fs = std::filesystem;
using Value = SettingsStore::Value;

// Returns the whole file unchanged, zero bytes and line ends included. A file that cannot be
// opened reads as an empty string, the same as an empty file.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // store opened next sees all the bytes.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Floats compare bit for bit, so a value that comes back changed in any way fails.
bool sameEntries(const std::vector<std::pair<std::string, Value>>& a,
                 const std::vector<std::pair<std::string, Value>>& b) {
    if (a.size() != b.size())
        return false;
    // Order matters: the lists must hold the same keys at the same places. The index comparison
    // tells kinds apart, so an int 3 does not equal a float 3, and it also guarantees that the
    // std::get calls below find the type they ask for.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || a[i].second.index() != b[i].second.index())
            return false;
        if (const int* v = std::get_if<int>(&a[i].second)) {
            if (*v != std::get<int>(b[i].second))
                return false;
        } else if (std::bit_cast<std::uint32_t>(std::get<float>(a[i].second)) !=
                   std::bit_cast<std::uint32_t>(std::get<float>(b[i].second))) {
            return false;
        }
    }
    return true;
}

// The ASSERT ends only this helper, so a caller carries on after a failed statement. Rows are
// dropped, since no callback is given.
void execSql(sqlite3* db, const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// The time in a "<path>.broken-<time>[-n]" name, or nothing when the name has another form.
std::optional<std::time_t> brokenTime(const std::string& name) {
    // The whole name must match, so a "-wal" or "-shm" file has no time. The first group is the
    // time without the counter, which lets a name ending in "-2" give the same time as one without
    // it.
    static const std::regex form(R"(settings\.db\.broken-(\d{8}T\d{6})(-[0-9]+)?)");
    std::smatch m;
    if (!std::regex_match(name, m, form))
        return std::nullopt;
    // Cleared first because strptime fills in only the fields that its format names.
    std::tm local{};
    if (strptime(m[1].str().c_str(), "%Y%m%dT%H%M%S", &local) == nullptr)
        return std::nullopt;
    // A negative value lets mktime work out whether summer time applies. Zero would state that it
    // does not and shift summer times by an hour.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Writes a time the way brokenTime() reads it, in local time and to the second. The text is 15
// characters long and fits the buffer with its closing zero.
std::string timeName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local);
    return text;
}

class StoreTest : public testing::Test {
  protected:
    void SetUp() override {
        // The X characters are replaced in place by mkdtemp, so every test works in a new folder
        // and brokenFiles() finds nothing from another test.
        std::string pattern = (fs::path(testing::TempDir()) / "citybus_store_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "settings.db").string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The renamed database files (without their side files), in no particular order.
    std::vector<fs::path> brokenFiles() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            // A damaged database can be moved together with its side files. Leaving those out
            // makes one damaged store count as one entry, and a folder that was moved aside counts
            // in the same way.
            if (name.starts_with("settings.db.broken-") && !name.ends_with("-wal") &&
                !name.ends_with("-shm")) {
                found.push_back(e.path());
            }
        }
        return found;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(StoreTest, ValuesSurviveReopenExactly) {
    const std::string nested = (dir_ / "a" / "b" / "settings.db").string();
    // The keys are listed in sorted order because entries() returns them sorted and sameEntries()
    // compares place by place. The values are the ends of both ranges, plus a third, which has no
    // exact binary form and shows any rounding on the way.
    const std::vector<std::pair<std::string, Value>> values = {
        {"float.denormal", std::numeric_limits<float>::denorm_min()},
        {"float.inf", -std::numeric_limits<float>::infinity()},
        {"float.max", std::numeric_limits<float>::max()},
        {"float.third", 1.0f / 3.0f},
        {"int.max", std::numeric_limits<int>::max()},
        {"int.min", std::numeric_limits<int>::min()},
        {"int.zero", 0},
    };
    {
        auto store = SettingsStore::open(nested);  // creates the missing folders
        ASSERT_TRUE(store->isPersistent());
        for (const auto& [key, value] : values) {
            if (const int* i = std::get_if<int>(&value)) {
                EXPECT_TRUE(store->setInt(key, *i));
            } else {
                EXPECT_TRUE(store->setFloat(key, std::get<float>(value)));
            }
        }
    }
    // The first store is gone by now, so these values can only have come from the file.
    auto store = SettingsStore::open(nested);
    EXPECT_TRUE(sameEntries(store->entries(), values));
}

TEST_F(StoreTest, KeysAreCaseSensitiveAndKindsShareOneKeySpace) {
    {
        auto store = SettingsStore::open(path_);
        store->setInt("Volume", 3);
        store->setInt("volume", 7);
        store->setFloat("volume", 0.5f);  // replaces the int
        store->setFloat("gain", 2.0f);
        store->setInt("gain", 4);  // replaces the float
    }
    auto store = SettingsStore::open(path_);
    // Keys sort by their bytes, which puts the capital V before both small letters. Three entries
    // remain of the five writes, since a key has one value whatever its kind.
    EXPECT_TRUE(sameEntries(store->entries(), {{"Volume", 3}, {"gain", 4}, {"volume", 0.5f}}));
    EXPECT_EQ(store->getInt("VOLUME", -1), -1);
    EXPECT_EQ(store->getFloat("VOLUME", -1.0f), -1.0f);
    EXPECT_FALSE(store->hasKey("VOLUME"));
    EXPECT_EQ(store->getInt("missing"), 0);
    EXPECT_EQ(store->getFloat("missing"), 0.0f);
}

// A key of the other kind converts; the default is only for missing keys.
TEST_F(StoreTest, ReadingTheOtherKindConverts) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Floats lose their fraction toward zero, so 1.99 gives 1 and -1.99 gives -1. Values beyond
    // int stop at its ends: 3e9 gives 2147483647. The row 2147483520 is the largest float that
    // still fits, and the next one, 2147483648, is already held at the end.
    const struct {
        float stored;
        int asInt;
    } floats[] = {
        {0.5f, 0},
        {1.99f, 1},
        {-1.99f, -1},
        {-0.5f, 0},
        {16777216.0f, 16777216},
        {2147483520.0f, 2147483520},
        {2147483648.0f, kMax},
        {3e9f, kMax},
        {kInf, kMax},
        {-2147483648.0f, kMin},
        {-3e9f, kMin},
        {-kInf, kMin},
    };
    // A float holds whole numbers exactly up to 16777216. The next int, 16777217, lies halfway
    // between two floats and rounds to the even one, 16777216; the largest int rounds up to
    // 2147483648.
    const struct {
        int stored;
        float asFloat;
    } ints[] = {
        {0, 0.0f},
        {-7, -7.0f},
        {16777216, 16777216.0f},
        {16777217, 16777216.0f},
        {kMax, 2147483648.0f},
        {kMin, -2147483648.0f},
    };
    auto store = SettingsStore::openInMemory();
    for (const auto& c : floats) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store->setFloat("k", c.stored));
        // The default is a number that no row expects, so a conversion that wrongly fell back to
        // it would show.
        EXPECT_EQ(store->getInt("k", 12345), c.asInt);
    }
    for (const auto& c : ints) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store->setInt("k", c.stored));
        EXPECT_EQ(store->getFloat("k", 12345.0f), c.asFloat);
    }
}

// Keys reach SQLite only as bound parameters: quotes, SQL and any bytes are just keys.
TEST_F(StoreTest, KeysWithQuotesAndOddBytesAreStoredAsGiven) {
    using namespace std::string_literals;
    // The s suffix keeps zero bytes inside a key, where a plain literal would end at the first
    // one. Three keys begin with "a" and differ only from the zero byte on, so a store that cut
    // keys there would merge them. The last key has the greatest allowed length.
    const std::vector<std::string> keys = {
        "it's",
        "\"quoted\"",
        "'); DROP TABLE settings; --",
        "x' OR '1'='1",
        "%_*?",
        " padded ",
        "a",
        "a\0b"s,
        "a\0"s,
        "\xff\xfe\x80 not utf-8",
        "\xe8\xbd\xa6 bus",
        "line\nbreak\ttab",
        std::string(SettingsStore::kMaxKeyLength, 'k'),
    };
    {
        auto store = SettingsStore::open(path_);
        ASSERT_TRUE(store->isPersistent());
        // Values start at 1, because getInt answers 0 for a missing key and a lost first key would
        // otherwise look right.
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_TRUE(store->setInt(keys[i], static_cast<int>(i) + 1)) << i;
    }
    auto store = SettingsStore::open(path_);
    // An equal count shows that no two keys were merged into one.
    EXPECT_EQ(store->size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(store->getInt(keys[i]), static_cast<int>(i) + 1) << i;
    EXPECT_FALSE(store->hasKey("it"));
    const auto entries = store->entries();
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    // Deleting the key with the zero byte at its end must leave its two near neighbours, "a" and
    // the longer one, in place.
    EXPECT_TRUE(store->deleteKey("a\0"s));
    EXPECT_TRUE(store->hasKey("a"));
    EXPECT_TRUE(store->hasKey("a\0b"s));
}

TEST_F(StoreTest, DeletesPersist) {
    {
        auto store = SettingsStore::open(path_);
        store->setInt("a", 1);
        store->setInt("b", 2);
        store->setFloat("c", 3.0f);
        EXPECT_TRUE(store->deleteKey("b"));
        // Deleting a key that is not there is a success, since the wanted state already holds.
        EXPECT_TRUE(store->deleteKey("absent"));
    }
    {
        auto store = SettingsStore::open(path_);
        EXPECT_TRUE(store->hasKey("a"));
        EXPECT_FALSE(store->hasKey("b"));
        EXPECT_TRUE(store->hasKey("c"));
        EXPECT_TRUE(store->deleteAll());
        EXPECT_EQ(store->size(), 0u);
    }
    // A third open checks that the emptied state was saved and not only shown by the store that
    // did the deleting.
    EXPECT_EQ(SettingsStore::open(path_)->size(), 0u);
}

TEST_F(StoreTest, BadInputIsRejectedAndKeepsTheOldValue) {
    auto store = SettingsStore::openInMemory();
    store->setFloat("x", 1.0f);
    // One character over the limit. A key of exactly kMaxKeyLength is accepted in the test of odd
    // keys.
    const std::string longKey(SettingsStore::kMaxKeyLength + 1, 'k');
    LogCapture cap;
    EXPECT_FALSE(store->setFloat("x", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(store->setInt("", 1));
    EXPECT_FALSE(store->setInt(longKey, 1));
    EXPECT_FALSE(store->deleteKey(""));
    // Each of the four rejected calls logs exactly one error. The capture starts after the good
    // write, so nothing else is counted.
    EXPECT_EQ(cap.count(LogLevel::Error), 4);
    EXPECT_TRUE(sameEntries(store->entries(), {{"x", 1.0f}}));
}

TEST_F(StoreTest, FailedWriteReportsAndChangesNothing) {
    auto store = SettingsStore::open(path_);
    ASSERT_TRUE(store->setInt("lives", 3));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // SQLite allows one writer at a time, and IMMEDIATE takes that place now instead of at the
    // first change. The store can then not commit anything until the ROLLBACK below.
    execSql(other, "BEGIN IMMEDIATE");  // holds the write lock
    {
        LogCapture cap;
        EXPECT_FALSE(store->setInt("lives", 4));
        EXPECT_FALSE(store->setInt("new", 1));
        EXPECT_TRUE(cap.contains(LogLevel::Error, "could not save 'lives'"));
    }
    // Memory must agree with the file after a failed write: the old value stays and the new key
    // does not appear. Otherwise the game would show progress that is gone at the next start.
    EXPECT_EQ(store->getInt("lives"), 3);
    EXPECT_FALSE(store->hasKey("new"));
    execSql(other, "ROLLBACK");
    sqlite3_close(other);
    // Closed before the file is opened again, since a file has one owner at a time. The reopened
    // store then shows that neither failed write reached the disk.
    store.reset();
    EXPECT_TRUE(sameEntries(SettingsStore::open(path_)->entries(), {{"lives", 3}}));
}

// Reads are served from memory: a change made behind the store's back is not seen.
TEST_F(StoreTest, ReadsDoNotGoToTheFile) {
    auto store = SettingsStore::open(path_);
    ASSERT_TRUE(store->setInt("lives", 3));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // The inserted row gives key, kind, ival and rval in that order; kind 1 marks an int, whose
    // value is in ival. The statement succeeds beside the open store, which therefore holds no
    // write lock between its calls.
    execSql(other, "UPDATE settings SET ival = 9; INSERT INTO settings VALUES('new', 1, 1, NULL)");
    sqlite3_close(other);
    EXPECT_EQ(store->getInt("lives"), 3);
    EXPECT_FALSE(store->hasKey("new"));
}

// Counts the syncs that reach the disk, by putting a file system in front of SQLite's own
// for as long as it lives. Every call goes through to the real one.
class SyncCounter {
  public:
    SyncCounter() {
        real_ = sqlite3_vfs_find(nullptr);
        // A copy of the default file system keeps all its functions. Only the name, the size of a
        // file object and the open call are replaced, so files opened through it get the counting
        // methods.
        vfs_ = *real_;
        vfs_.zName = "citybus-sync-counter";
        // SQLite allocates this many bytes for each open file, so the size must cover our header
        // and the real file object that follows it.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = &openFile;
        syncs_ = 0;
        // The 1 makes this the default, used by every connection opened from now on without a
        // named file system. The counter must therefore exist before the store is opened.
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Puts the real file system back as the default. Connections opened through the counter must
    // be closed before this, because SQLite goes on using vfs_ for as long as they live.
    ~SyncCounter() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    // SQLite keeps the address of vfs_ while it is registered, so the object must stay where it
    // is.
    SyncCounter(const SyncCounter&) = delete;
    SyncCounter& operator=(const SyncCounter&) = delete;

    // The count is static because SQLite passes the file methods only a file pointer, with no way
    // back to a counter object. For the same reason only one counter can be in use at a time.
    static int syncs() { return syncs_; }
    static void reset() { syncs_ = 0; }

  private:
    // Our header, followed by the real file in the same block.
    struct File {
        // This must stay the first member: SQLite holds a sqlite3_file pointer, and the casts
        // between it and File rely on both having the same address.
        sqlite3_file base;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

    static int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                        int* outFlags) {
        File* f = reinterpret_cast<File*>(file);
        // A null method table tells SQLite that there is nothing to close, which is the right
        // answer when the real open fails early.
        f->base.pMethods = nullptr;
        const int rc = real_->xOpen(real_, name, f->real(), flags, outFlags);
        // SQLite calls xClose whenever the table is set, even after a failed open. Ours is set
        // exactly when the real one is, so the real file is closed in the same cases.
        if (f->real()->pMethods != nullptr)
            f->base.pMethods = &kMethods;
        return rc;
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline int syncs_ = 0;
    static const sqlite3_io_methods kMethods;
    sqlite3_vfs vfs_{};
};

// The entries follow the field order of sqlite3_io_methods, and moving one would connect a call to
// the wrong function. Version 3 announces the shared-memory entries, which WAL mode uses, and the
// two fetch entries at the end.
const sqlite3_io_methods SyncCounter::kMethods = {
    3,
    [](sqlite3_file* f) {
        // The real file is closed first, while its methods can still be reached, and only then is
        // our header marked as closed.
        const int rc = real(f)->pMethods->xClose(real(f));
        f->pMethods = nullptr;
        return rc;
    },
    [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xRead(real(f), p, n, at);
    },
    [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xWrite(real(f), p, n, at);
    },
    [](sqlite3_file* f, sqlite3_int64 size) {
        return real(f)->pMethods->xTruncate(real(f), size);
    },
    [](sqlite3_file* f, int flags) {
        // The only entry that does more than pass the call on. It counts the request before the
        // real sync, so a sync that fails is counted too.
        ++syncs_;
        return real(f)->pMethods->xSync(real(f), flags);
    },
    [](sqlite3_file* f, sqlite3_int64* size) {
        return real(f)->pMethods->xFileSize(real(f), size);
    },
    [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); },
    [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); },
    [](sqlite3_file* f, int* out) {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    },
    [](sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    },
    [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int deleteFlag) {
        return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
    },
    [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return real(f)->pMethods->xFetch(real(f), at, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 at, void* p) {
        return real(f)->pMethods->xUnfetch(real(f), at, p);
    },
};

// A committed write reaches the WAL without a sync; a synced one is flushed at every
// commit. Both keep what was written.
TEST_F(StoreTest, SyncedStoresFlushEveryWriteAndCommittedOnesDoNot) {
    using Durability = SettingsStore::Durability;
    const struct {
        Durability durability;
        bool syncsEachWrite;
    } cases[] = {{Durability::Committed, false}, {Durability::Synced, true}};
    constexpr int kWrites = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syncsEachWrite ? "synced" : "committed");
        std::error_code ec;
        // Each case starts without a file, so the second cannot find the value that the first one
        // left behind.
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
        {
            // The order of the two declarations matters. The store opens through the counter, and
            // being declared later it is destroyed first, while the counting file system is still
            // registered.
            SyncCounter counter;
            auto store = SettingsStore::open(path_, c.durability);
            ASSERT_TRUE(store->isPersistent());
            EXPECT_EQ(store->durability(), c.durability);
            // Opening may sync while it sets up the new database, so the count starts again here
            // and covers the writes alone.
            SyncCounter::reset();
            for (int i = 1; i <= kWrites; ++i)
                ASSERT_TRUE(store->setInt("PlayerCash", i));
            if (c.syncsEachWrite) {
                // At least one sync for each write, not exactly one, as a commit may flush more
                // than one file. The count is read before the store closes, so syncs made on
                // closing do not enter either case.
                EXPECT_GE(SyncCounter::syncs(), kWrites);
            } else {
                EXPECT_EQ(SyncCounter::syncs(), 0);
            }
        }
        // By now the counter is gone and the file is read through the real file system. The last
        // of the ten writes must be there in both modes.
        EXPECT_EQ(SettingsStore::open(path_)->getInt("PlayerCash"), kWrites);
    }
}

TEST_F(StoreTest, MemoryStoresKeepNoFile) {
    const fs::path before = fs::current_path();
    // A store that took ":memory:" for a file name would create that file in the working folder.
    // Working in the empty test folder makes it show up in the is_empty check at the end.
    fs::current_path(dir_);
    // The elements of an initializer list are const, so a unique_ptr could not be moved out of it.
    // The raw pointers are owned again in the first line of the loop. The loop uses EXPECT only:
    // returning early would leave the second store unowned and the working folder changed.
    for (auto* store :
         {SettingsStore::open(":memory:").release(), SettingsStore::openInMemory().release()}) {
        std::unique_ptr<SettingsStore> owned(store);
        EXPECT_FALSE(owned->isPersistent());
        EXPECT_EQ(owned->path(), ":memory:");
        EXPECT_TRUE(owned->setFloat("x", 2.5f));
        EXPECT_EQ(owned->getFloat("x"), 2.5f);
        EXPECT_TRUE(owned->deleteAll());
        EXPECT_FALSE(owned->hasKey("x"));
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(StoreTest, FileIsAnSqliteDatabaseInWalMode) {
    SettingsStore::open(path_)->setFloat("speed", 1.5f);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    // SQLite calls this once for each row of every statement. It captures nothing, so it can be
    // passed as a plain function pointer, and it reaches the list through the first argument,
    // &rows.
    auto collect = [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i)
            row += cat(i ? "|" : "", values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        // Any other value would make sqlite3_exec stop with an error.
        return 0;
    };
    const char* sql =
        "SELECT name FROM sqlite_schema WHERE type = 'table';"
        "PRAGMA user_version; PRAGMA journal_mode;"
        "SELECT key, kind, ival, rval FROM settings;";
    EXPECT_EQ(sqlite3_exec(db, sql, collect, &rows, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    // One row from each of the four statements: the only table, schema version 1, WAL mode and the
    // saved value. Kind 2 marks a float, which is kept in rval while ival stays NULL.
    EXPECT_EQ(rows, (std::vector<std::string>{"settings", "1", "wal", "speed|2|NULL|1.5"}));
}

// A damaged store is renamed, byte for byte, with its WAL; a fresh store takes its place.
TEST_F(StoreTest, DamagedFilesAreMovedAsideIntact) {
    // Each damage function gets the path in an empty folder and leaves something unusable there.
    // hasWal says that a WAL is left as well and must be moved along with the file.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> damage;
        bool hasWal;
    };
    const std::vector<Case> cases = {
        {"garbage", [](const std::string& p) { writeBytes(p, std::string(5000, '\x5a')); }, false},
        {"truncated",
         [](const std::string& p) {
             {
                 // The inner block closes the store, so the file is complete when it is read and
                 // cut in half. The 2000 keys make it large enough that the half that is kept
                 // still begins like a real database but lacks pages it refers to.
                 auto store = SettingsStore::open(p);
                 for (int i = 0; i < 2000; ++i)
                     store->setInt(cat("key.number.", i), i);
             }
             const std::string bytes = readBytes(p);
             writeBytes(p, bytes.substr(0, bytes.size() / 2));
         },
         false},
        // The file is sound; the schema committed to its WAL (left by a crash) is not.
        {"damaged WAL",
         [](const std::string& p) {
             SettingsStore::open(p)->setInt("a", 1);
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             // With automatic checkpoints off, the change stays in the WAL and the main file
             // remains sound. The new schema text breaks off after the opening bracket, so SQLite
             // cannot parse it.
             execSql(db,
                     "PRAGMA wal_autocheckpoint=0; PRAGMA writable_schema=ON;"
                     "UPDATE sqlite_schema SET sql = 'CREATE TABLE settings(' "
                     "WHERE name = 'settings';");
             // The copies are made while the connection is open. Closing the last connection would
             // write the WAL back into the file and delete it, and the state that a crash leaves
             // would be lost.
             const std::string crashed = p + ".crashed";
             fs::copy_file(p, crashed);
             fs::copy_file(p + "-wal", crashed + "-wal");
             sqlite3_close(db);
             fs::remove(p);
             fs::rename(crashed, p);
             // SQLite finds a WAL by the database's name with "-wal" added, so both copies are
             // renamed to match again.
             fs::rename(crashed + "-wal", p + "-wal");
         },
         true},
        {"folder at the path",
         [](const std::string& p) {
             fs::create_directories(p);
             writeBytes(fs::path(p) / "inside", "kept");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.damage(path_);
        // What is on disk is recorded before the open, as the open moves it. A folder has no bytes
        // of its own to read, so its one file is compared instead.
        const bool folder = fs::is_directory(path_);
        const std::string bytes = folder ? "" : readBytes(path_);
        const std::string walBytes = c.hasWal ? readBytes(path_ + "-wal") : "";

        LogCapture cap;
        const std::time_t before = std::time(nullptr);
        auto store = SettingsStore::open(path_);
        const std::time_t after = std::time(nullptr);
        ASSERT_TRUE(store->isPersistent());
        EXPECT_EQ(store->size(), 0u);
        EXPECT_TRUE(store->setInt("fresh", 1));
        const auto broken = brokenFiles();
        ASSERT_EQ(broken.size(), 1u);
        const std::optional<std::time_t> stamp = brokenTime(broken[0].filename().string());
        ASSERT_TRUE(stamp) << broken[0];
        // File names carry whole seconds, so the stamp is checked against the times around the
        // open with a second to spare on either side.
        EXPECT_GE(*stamp, before - 1);
        EXPECT_LE(*stamp, after + 1);
        if (folder) {
            EXPECT_EQ(readBytes(broken[0] / "inside"), "kept");
        } else {
            EXPECT_EQ(readBytes(broken[0]), bytes);
        }
        if (c.hasWal) {
            // Equal bytes show that the open neither wrote the WAL back into the file nor cut it
            // before moving it.
            EXPECT_EQ(readBytes(broken[0].string() + "-wal"), walBytes);
        }
        EXPECT_TRUE(cap.contains(LogLevel::Warning, path_ + " is damaged"));
        EXPECT_TRUE(cap.contains(LogLevel::Warning, broken[0].string()));
        // The new store is closed and opened again to show that it took the old one's place on
        // disk and not only in memory.
        store.reset();
        EXPECT_EQ(SettingsStore::open(path_)->getInt("fresh"), 1);
    }
}

TEST_F(StoreTest, RepeatedDamageNeverOverwritesAnEarlierBrokenFile) {
    LogCapture cap;
    // Both rounds usually fall within one second and would then ask for the same broken name, so
    // the second move has to find another one.
    writeBytes(path_, "first garbage");
    SettingsStore::open(path_).reset();
    writeBytes(path_, "second garbage");
    SettingsStore::open(path_).reset();
    std::vector<std::string> contents;
    for (const auto& file : brokenFiles())
        contents.push_back(readBytes(file).substr(0, 6));
    // A folder is listed in no fixed order, so the contents are sorted before they are compared.
    // Their first six characters are enough to tell them apart.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first ", "second"}));
    EXPECT_EQ(cap.count(LogLevel::Warning), 2);
}

// The names for this second and the next ones are taken, so a counter must be added.
TEST_F(StoreTest, TakenBrokenNamesGetACounter) {
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    // Takes four names, from this second to three seconds later, so the open below meets a taken
    // name even if the clock moves on a little.
    for (std::time_t t = now; t <= now + 3; ++t) {
        taken.push_back(cat(path_, ".broken-", timeName(t)));
        writeBytes(taken.back(), "older");
    }
    writeBytes(path_, "garbage, not a database");
    LogCapture cap;
    ASSERT_TRUE(SettingsStore::open(path_)->isPersistent());
    for (const std::string& file : taken)
        EXPECT_EQ(readBytes(file), "older") << file;
    std::vector<std::string> counted;
    for (const auto& file : brokenFiles()) {
        // The older files have broken names too, so they are filtered out. Exactly one new file
        // must remain.
        if (std::find(taken.begin(), taken.end(), file.string()) == taken.end())
            counted.push_back(file.string());
    }
    ASSERT_EQ(counted.size(), 1u);
    // The first name has no counter, so the second file for the same second gets 2. The name must
    // still have the form that brokenTime() reads.
    EXPECT_TRUE(counted[0].ends_with("-2")) << counted[0];
    EXPECT_TRUE(brokenTime(fs::path(counted[0]).filename().string()));
    EXPECT_EQ(readBytes(counted[0]), "garbage, not a database");
    EXPECT_TRUE(cap.contains(LogLevel::Warning, counted[0]));
}

// Files that are not damaged but not usable stay exactly as they are; the game runs on.
TEST_F(StoreTest, UnusableFilesAreLeftAloneAndTheStoreRunsInMemory) {
    // The first file carries schema version 2, while the store writes version 1. The second is a
    // sound database with a table the store does not know. Both may hold someone's data, so
    // neither is treated as damage.
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"newer version", "CREATE TABLE settings(key TEXT PRIMARY KEY); PRAGMA user_version=2;"},
        {"other program", "CREATE TABLE scores(name TEXT, points INTEGER);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        execSql(db, c.sql);
        sqlite3_close(db);
        // Taken after SQLite has closed the file, so the bytes are final and a later difference
        // can only come from the store.
        const std::string bytes = readBytes(path_);

        LogCapture cap;
        auto store = SettingsStore::open(path_);
        EXPECT_FALSE(store->isPersistent());
        EXPECT_TRUE(store->setInt("a", 1));
        EXPECT_EQ(store->getInt("a"), 1);
        EXPECT_TRUE(cap.contains(LogLevel::Error, path_ + " cannot be used"));
        // Closing could write as well, so the store is gone before the bytes are compared.
        store.reset();
        EXPECT_EQ(readBytes(path_), bytes);
        EXPECT_TRUE(brokenFiles().empty());
    }

    {
        // Reading a pipe would block; it is neither opened nor moved.
        SCOPED_TRACE("pipe");
        fs::remove(path_);
        ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
        LogCapture cap;
        auto store = SettingsStore::open(path_);
        EXPECT_FALSE(store->isPersistent());
        EXPECT_TRUE(cap.contains(LogLevel::Error, path_ + " cannot be used"));
        // The pipe must still be a pipe at the same path, neither replaced by a database nor
        // renamed.
        EXPECT_TRUE(fs::is_fifo(path_));
        EXPECT_TRUE(brokenFiles().empty());
        fs::remove(path_);
    }

    // A plain file stands where a folder is needed, so the folder for settings.db cannot be
    // created. The store reports that and runs in memory.
    const fs::path blocker = dir_ / "file";
    writeBytes(blocker, "x");
    LogCapture cap;
    auto store = SettingsStore::open((blocker / "settings.db").string());
    EXPECT_FALSE(store->isPersistent());
    EXPECT_TRUE(cap.contains(LogLevel::Error, "cannot create folder"));
    EXPECT_TRUE(store->setInt("a", 1));
}

TEST(StorePathTest, PrecedenceFlagEnvXdgHome) {
    // The flag comes first, then CITYBUS_STORE, then XDG_DATA_HOME with /citybus/settings.db
    // added, then HOME with .local/share before that. A null pointer means that the variable is
    // unset. A relative flag is used as given, while a relative XDG_DATA_HOME is passed over in
    // favour of HOME.
    const struct {
        std::optional<std::string> flag;
        const char* store;
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/f/s.db", "/e/s.db", "/x", "/h", "/f/s.db"},
        {"rel/s.db", "/e/s.db", "/x", "/h", "rel/s.db"},
        {"", "/e/s.db", "/x", "/h", "/e/s.db"},
        {std::nullopt, "/e/s.db", "/x", "/h", "/e/s.db"},
        {std::nullopt, "", "/x", "/h", "/x/citybus/settings.db"},
        {std::nullopt, nullptr, "/x", "/h", "/x/citybus/settings.db"},
        {std::nullopt, nullptr, "", "/h", "/h/.local/share/citybus/settings.db"},
        {std::nullopt, nullptr, nullptr, "/h", "/h/.local/share/citybus/settings.db"},
        {std::nullopt, nullptr, "relative", "/h", "/h/.local/share/citybus/settings.db"},
        {std::nullopt, nullptr, nullptr, "", ""},
        {std::nullopt, nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(cat(c.flag.value_or("(none)"), " ", c.store ? c.store : "(unset)", " ",
                         c.xdg ? c.xdg : "(unset)", " ", c.home ? c.home : "(unset)"));
        std::map<std::string, std::string> env;
        if (c.store)
            env["CITYBUS_STORE"] = c.store;
        if (c.xdg)
            env["XDG_DATA_HOME"] = c.xdg;
        if (c.home)
            env["HOME"] = c.home;
        // Every name that is looked up is recorded, so the check at the end of the loop catches a
        // variable that should have no influence.
        std::vector<std::string> asked;
        auto lookup = [&](const char* name) -> std::optional<std::string> {
            asked.push_back(name);
            const auto it = env.find(name);
            return it != env.end() ? std::optional(it->second) : std::nullopt;
        };
        LogCapture cap;
        EXPECT_EQ(resolveStorePath(c.flag, lookup), c.expected);
        // Having no place for the file is the only outcome that logs, and it logs one error.
        // Falling through to a later source is silent.
        EXPECT_EQ(cap.count(LogLevel::Error), c.expected.empty() ? 1 : 0);
        // Only these three are read.
        for (const std::string& name : asked)
            EXPECT_TRUE(name == "CITYBUS_STORE" || name == "XDG_DATA_HOME" || name == "HOME");
    }
}

TEST(StorePathTest, DefaultLookupReadsTheProcessEnvironment) {
    const char* path = std::getenv("PATH");
    // Checked first, since building the expected string from a null pointer is undefined. It must
    // be an ASSERT so that the next line is not reached.
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(processEnv("PATH"), std::optional<std::string>(path));
    EXPECT_EQ(processEnv("CITYBUS_STORE_TEST_SURELY_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace cb
