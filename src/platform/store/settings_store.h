// The settings store: small named int and float values that outlive the game (volumes, unlocks,
// cash), kept in one SQLite database file.
//
// Assumes one owning process, used from the main thread only (not thread-safe).
// Reads are served from an in-memory sorted map mirroring the table, so they never touch SQLite.
// Each write runs a statement prepared at open, in autocommit, and updates the map only after
// the commit succeeded; a failed write logs an error, returns false and leaves map and disk as
// they were. A write that does not change the stored value skips the disk.
//
// Durability: WAL journal with synchronous=NORMAL by default (Durability::Committed). A write
// that returned true is committed and survives a crash of the game process; a power loss or OS
// crash may lose the last few commits (the WAL is synced at checkpoints, not at every commit),
// but never damages the file. Durability::Synced (synchronous=FULL) also flushes the WAL to the
// disk at every commit, so a returned write survives a power loss too; it costs a disk flush
// per write, far too slow for values written while a slider is dragged, so the game keeps the
// default. See bench/store_bench.cpp for the figures.
//
// Damage: at open the schema is checked, `PRAGMA quick_check` runs and every row is read. If
// SQLite reports the file (or its WAL) damaged or not a database, or a folder sits where the
// file should be, or the file holds our table under a schema version that no version of the
// game writes (zero or below), it and its -wal/-shm side files are renamed to
// "<path>.broken-<yyyymmddThhmmss>[-n]" (local time; never deleted or overwritten), a warning
// names both paths, and a fresh store is created. A file that cannot be used but is not damaged
// (unwritable folder, a device or pipe, written by a newer version, or another program's
// database) is left untouched; an error is logged and the store runs in memory, so the game
// goes on with nothing saved. A file that can be read but not written is loaded read-only:
// its values are there, a warning says progress will not be saved, and writes stay in memory.
//
// Ownership: one game owns a store at a time. open() takes an advisory lock on
// "<path>.lock" (a file kept beside the store, never removed) before it looks at the store,
// and holds it until the store is destroyed; a second opener gets a store that is inUse(),
// holds nothing and saves nothing, and the caller decides whether to go on unsaved.
//
// Failed writes: each is logged and counted (failedWrites(), lastFailure()), so a front-end
// can stop rather than play on while nothing reaches the disk.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace cb {

class SettingsStore {
  public:
    // A stored value; the alternative held tells whether it was set as int or as float.
    using Value = std::variant<int, float>;

    // Keys longer than this are rejected (as is the empty key).
    static constexpr std::size_t kMaxKeyLength = 1024;

    // How far a write has gone when it returns true.
    enum class Durability {
        Committed,  // in the WAL: survives a crash of the game, not always a power loss
        Synced,     // flushed to the disk as well: survives a power loss
    };

    // Opens or creates the database at `path`, creating parent directories. Never throws and
    // never returns null: see the header comment for damaged and unusable files. ":memory:"
    // gives the same as openInMemory().
    static std::unique_ptr<SettingsStore> open(const std::string& path,
                                               Durability durability = Durability::Committed);
    // A store that keeps nothing after it is destroyed (tests, or when no file can be used):
    // its values live in memory only, with no database behind them.
    static std::unique_ptr<SettingsStore> openInMemory();

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Keys are case-sensitive byte strings. Ints and floats share one key space; `defaultValue`
    // is returned only when the key is missing. A key of the other kind is converted:
    // getFloat of an int is the nearest float (exact up to 2^24), getInt of a float drops the
    // fraction (towards zero, as a cast does) and saturates at the int range, infinities too.
    int getInt(std::string_view key, int defaultValue = 0) const;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const;
    bool hasKey(std::string_view key) const;

    // Each write is committed before it returns; true when it is stored. Setting a key replaces
    // whatever it held, of either kind. An empty or over-long key, or a NaN, is rejected with an
    // error (NaN cannot be stored faithfully); infinities are kept.
    bool setInt(std::string_view key, int value);
    bool setFloat(std::string_view key, float value);
    bool deleteKey(std::string_view key);  // true also when the key was absent
    bool deleteAll();

    // The database file, or ":memory:" when nothing is saved (see isPersistent()).
    const std::string& path() const { return path_; }
    bool isPersistent() const { return persistent_; }
    // As asked of open(); it matters only while the store is persistent.
    Durability durability() const { return durability_; }
    // The file was loaded but cannot be written: values are there, nothing is saved.
    bool isReadOnly() const { return readOnly_; }
    // Another running game holds the store at `requestedPath()`; this one holds nothing.
    bool inUse() const { return inUse_; }
    // The path open() was given, whatever became of it.
    const std::string& requestedPath() const { return requested_; }
    // Writes (and deletes) of a persistent store that did not reach the file.
    int failedWrites() const { return failedWrites_; }
    const std::string& lastFailure() const { return lastFailure_; }
    // All entries sorted by key (byte order), for dumps; the alternative held is the kind.
    std::vector<std::pair<std::string, Value>> entries() const;
    std::size_t size() const { return values_.size(); }

  private:
    enum class Outcome { Ok, Damaged, Unusable, ReadOnly };
    struct Attempt {
        Outcome outcome;
        std::string reason;
    };

    SettingsStore() = default;
    // Whether what sits at `path` may be handed to SQLite at all.
    static Attempt inspect(const std::string& path);
    Attempt attach(const std::string& file);
    Attempt configure(const std::string& file);
    Attempt loadReadOnly(const std::string& file);
    Attempt readRows(const std::string& file);
    struct TableRead {
        int rc;         // SQLITE_OK, or the code of the step that failed
        bool prepared;  // false when the table itself could not be read
    };
    TableRead readTable(const std::string& file);
    void detach();
    bool lock(const std::string& path);
    void failed(std::string what);
    bool write(std::string_view key, const Value& value);
    bool checkKey(std::string_view key, std::string_view action) const;

    sqlite3* db_ = nullptr;  // null when nothing is saved (in memory, or read-only)
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
    std::string path_ = ":memory:";
    std::string requested_ = ":memory:";
    bool persistent_ = false;
    Durability durability_ = Durability::Committed;
    bool readOnly_ = false;
    bool inUse_ = false;
    int lockFd_ = -1;
    int failedWrites_ = 0;
    std::string lastFailure_;
    std::map<std::string, Value, std::less<>> values_;
};

// Looks up an environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment, through getenv.
std::optional<std::string> processEnv(const char* name);

// Where the store lives: `flag` (the --store option) when given, else $CITYBUS_STORE, else
// $XDG_DATA_HOME/citybus/settings.db, else $HOME/.local/share/citybus/settings.db. Empty values
// count as unset, and a relative XDG_DATA_HOME is ignored (XDG allows only absolute ones). With
// none of them an error is logged and the result is empty, which open() turns into an in-memory
// store.
std::string resolveStorePath(const std::optional<std::string>& flag,
                             const EnvLookup& env = processEnv);

// For runs that are not a player's game (`citybus run`, the autopilot): `flag` when given,
// else $CITYBUS_STORE, else ":memory:", a fresh store that keeps nothing. A player's own
// store is reached only when it is asked for.
std::string resolveScratchStorePath(const std::optional<std::string>& flag,
                                    const EnvLookup& env = processEnv);

}  // namespace cb
