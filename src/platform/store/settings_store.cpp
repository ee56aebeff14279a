// Table settings(key TEXT PRIMARY KEY, kind, ival, rval): kind 1 keeps an int in ival, kind 2 a
// float in rval (as a double, which holds every float exactly). PRAGMA user_version is the
// schema version. Open checks the file before changing anything in it, so a damaged or foreign
// file is moved aside or left alone exactly as it was found; for the same reason a connection
// only checkpoints its WAL on close once the file has proved healthy.
#include "platform/store/settings_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/core/log.h"

namespace cb {

namespace {

namespace fs = std::filesystem;

constexpr int kSchemaVersion = 1;
constexpr int kKindInt = 1;
constexpr int kKindFloat = 2;
// Another running copy of the game may hold the write lock for a moment; wait that long, not
// long enough to stall a frame badly.
constexpr int kBusyTimeoutMs = 200;
constexpr const char* kMemoryName = ":memory:";
// Files SQLite keeps next to the database; they belong to it and move with it.
constexpr std::string_view kSideSuffixes[] = {"-wal", "-shm", "-journal"};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Runs `sql` to the end and returns the first column of its first row in `first` (empty when
// there are no rows). Returns the SQLite result code, SQLITE_OK on success.
int query(sqlite3* db, const char* sql, std::string* first) {
    Statement s;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    bool seen = false;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        if (seen || first == nullptr)
            continue;
        seen = true;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
        first->assign(text != nullptr ? text : "");
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

long long toNumber(const std::string& text) {
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The value of one row, or nothing when the row is not one this version can read.
std::optional<SettingsStore::Value> decodeRow(sqlite3_stmt* s) {
    const int keyBytes = sqlite3_column_bytes(s, 0);
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT || keyBytes == 0 ||
        static_cast<std::size_t>(keyBytes) > SettingsStore::kMaxKeyLength) {
        return std::nullopt;
    }
    switch (sqlite3_column_int64(s, 1)) {
        case kKindInt: {
            if (sqlite3_column_type(s, 2) != SQLITE_INTEGER)
                return std::nullopt;
            const sqlite3_int64 v = sqlite3_column_int64(s, 2);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                return std::nullopt;
            }
            return SettingsStore::Value{static_cast<int>(v)};
        }
        case kKindFloat: {
            const int type = sqlite3_column_type(s, 3);
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
                return std::nullopt;
            const double v = sqlite3_column_double(s, 3);
            if (std::isnan(v) ||
                (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())) {
                return std::nullopt;
            }
            return SettingsStore::Value{static_cast<float>(v)};
        }
        default:
            return std::nullopt;
    }
}

bool sameValue(const SettingsStore::Value& a, const SettingsStore::Value& b) {
    if (a.index() != b.index())
        return false;
    if (const int* i = std::get_if<int>(&a))
        return *i == std::get<int>(b);
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) ==
           std::bit_cast<std::uint32_t>(std::get<float>(b));
}

// True unless `file` is known to be absent; a file that cannot be inspected counts as present,
// so it is never overwritten.
bool occupied(const std::string& file) {
    std::error_code ec;
    return fs::symlink_status(file, ec).type() != fs::file_type::not_found;
}

bool nameTaken(const std::string& base) {
    if (occupied(base))
        return true;
    for (std::string_view suffix : kSideSuffixes) {
        if (occupied(cat(base, suffix)))
            return true;
    }
    return false;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        gmtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local);
    return text;
}

// Renames `path` and its side files to a free "<path>.broken-<time>[-n]". On success `moved`
// is the new name; on failure `error` says what happened and what was already moved.
bool moveAside(const std::string& path, std::string& moved, std::string& error) {
    const std::string base = cat(path, ".broken-", timestamp());
    std::string target = base;
    for (int n = 2; nameTaken(target); ++n) {
        if (n > 1000) {
            error = cat("no free name like ", base);
            return false;
        }
        target = cat(base, '-', n);
    }
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        error = cat("cannot rename it to ", target, ": ", ec.message());
        return false;
    }
    moved = target;
    for (std::string_view suffix : kSideSuffixes) {
        const std::string side = cat(path, suffix);
        if (!occupied(side))
            continue;
        fs::rename(side, cat(target, suffix), ec);
        if (ec) {
            error = cat("moved it to ", target, " but cannot move ", side, ": ", ec.message());
            return false;
        }
    }
    return true;
}

// Cross-kind read of a float as an int: the fraction dropped, the int range saturated, so the
// conversion never leaves the range a cast is defined for.
int toInt(float value) {
    if (std::isnan(value))  // never stored; guarded all the same
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace

// Reads are served from the map in any case, and nothing is kept after the store is gone,
// so a database behind the map would only repeat it (at about 0.1 ms per engine made).
std::unique_ptr<SettingsStore> SettingsStore::openInMemory() {
    return std::unique_ptr<SettingsStore>(new SettingsStore());
}

std::unique_ptr<SettingsStore> SettingsStore::open(const std::string& path,
                                                   Durability durability) {
    constexpr const char* kNotSaved = "; settings will not be saved this session";
    if (path == kMemoryName)
        return openInMemory();
    if (path.empty()) {
        logError("settings store: no file given", kNotSaved);
        return openInMemory();
    }
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->requested_ = path;
    store->durability_ = durability;
    // Every way out that saves nothing keeps this object, and with it the lock.
    auto inMemory = [&store]() {
        store->detach();
        return std::move(store);
    };
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ec);
    if (ec) {
        logError("settings store ", path, ": cannot create folder ", parent.string(), ": ",
                 ec.message(), kNotSaved);
        return inMemory();
    }
    // Taken before the file is looked at, so two games never judge, move or create it
    // at the same time.
    if (!store->lock(path)) {
        logError("settings store ", path,
                 " is in use by another running game; it is left to that game", kNotSaved);
        store->inUse_ = true;
        return inMemory();
    }

    Attempt a = inspect(path);
    if (a.outcome == Outcome::Ok)
        a = store->attach(path);
    if (a.outcome == Outcome::Damaged) {
        std::string moved;
        std::string error;
        if (!moveAside(path, moved, error)) {
            logError("settings store ", path, " is damaged (", a.reason,
                     ") and could not be moved aside: ", error, kNotSaved);
            return inMemory();
        }
        logWarning("settings store ", path, " is damaged (", a.reason, "); moved it to ", moved,
                   " and started a fresh store");
        a = store->attach(path);
    }
    if (a.outcome == Outcome::ReadOnly) {
        a = store->loadReadOnly(path);
        if (a.outcome == Outcome::Ok) {
            logWarning("settings store ", path, " is read-only: its settings are loaded, but "
                       "progress will not be saved this session");
            return store;
        }
    }
    if (a.outcome != Outcome::Ok) {
        logError("settings store ", path, " cannot be used (", a.reason,
                 "); the file is left as it is", kNotSaved);
        return inMemory();
    }
    store->path_ = path;
    store->persistent_ = true;
    return store;
}

bool SettingsStore::lock(const std::string& path) {
    const std::string file = cat(path, ".lock");
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // A folder we cannot write to: the store itself will be read-only there, and
        // nothing is saved that another game could lose.
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error != EWOULDBLOCK;
    }
    lockFd_ = fd;
    return true;
}

// The file cannot be written: its rows are read through a read-only connection, which is
// closed again, so the store serves them from memory and writes only there.
SettingsStore::Attempt SettingsStore::loadReadOnly(const std::string& file) {
    detach();
    Attempt a{Outcome::Unusable, "cannot open it read-only"};
    // A plain read-only open needs the WAL index beside the file; where even that cannot
    // be made, the file is read as it stands.
    // In a URI the path's own '%', '?' and '#' must not be read as URI syntax.
    std::string escaped;
    for (const char c : file) {
        if (c == '%' || c == '?' || c == '#')
            escaped += cat('%', "0123456789ABCDEF"[(c >> 4) & 0xf], "0123456789ABCDEF"[c & 0xf]);
        else
            escaped += c;
    }
    const std::string attempts[] = {file, cat("file:", escaped, "?immutable=1")};
    for (const std::string& name : attempts) {
        // The plain name is opened as a name, whatever it looks like; only the second try
        // is a URI.
        const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX |
                          (&name == &attempts[0] ? 0 : SQLITE_OPEN_URI);
        if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) == SQLITE_OK) {
            sqlite3_extended_result_codes(db_, 1);
            sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            a = readRows(file);
        } else {
            a = {Outcome::Unusable, cat("cannot open it read-only: ", sqlite3_errmsg(db_))};
        }
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (a.outcome == Outcome::Ok)
            break;
        values_.clear();
    }
    if (a.outcome != Outcome::Ok)
        return a;
    path_ = file;
    readOnly_ = true;
    persistent_ = false;
    return a;
}

// Checks the open database and reads its rows into the map; nothing is written.
SettingsStore::Attempt SettingsStore::readRows(const std::string& file) {
    auto failed = [&](int code, std::string_view what) {
        return Attempt{isDamage(code) ? Outcome::Damaged : Outcome::Unusable,
                       cat(what, ": ", sqlite3_errmsg(db_))};
    };
    std::string text;
    int rc = query(db_, "PRAGMA quick_check", &text);
    if (rc != SQLITE_OK)
        return failed(rc, "cannot read");
    if (text != "ok")
        return {Outcome::Damaged, cat("integrity check: ", text)};
    if ((rc = query(db_, "PRAGMA user_version", &text)) != SQLITE_OK)
        return failed(rc, "cannot read");
    const long long version = toNumber(text);
    if (version != kSchemaVersion)
        return {Outcome::Unusable, cat("schema version ", version, " is not ", kSchemaVersion)};
    const TableRead table = readTable(file);
    if (table.rc != SQLITE_OK)
        return failed(table.rc, "cannot read the settings");
    return {Outcome::Ok, {}};
}

// Reads every row of the settings table into the map; rows of a kind this version does not
// know are counted and left in the file.
SettingsStore::TableRead SettingsStore::readTable(const std::string& file) {
    Statement all;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, kind, ival, rval FROM settings ORDER BY key",
                                -1, &all.stmt, nullptr);
    if (rc != SQLITE_OK)
        return {rc, false};
    int skipped = 0;
    while ((rc = sqlite3_step(all.stmt)) == SQLITE_ROW) {
        const std::optional<Value> value = decodeRow(all.stmt);
        if (!value) {
            ++skipped;
            continue;
        }
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(all.stmt, 0));
        const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(all.stmt, 0));
        values_.emplace_hint(values_.end(), std::string(key, bytes), *value);
    }
    if (rc != SQLITE_DONE)
        return {rc, true};
    if (skipped > 0) {
        logWarning("settings store ", file, ": ignored ", skipped,
                   " entries this version cannot read (kept in the file)");
    }
    return {SQLITE_OK, true};
}

void SettingsStore::failed(std::string what) {
    ++failedWrites_;
    logError(what);
    lastFailure_ = std::move(what);
}

SettingsStore::Attempt SettingsStore::inspect(const std::string& path) {
    std::error_code ec;
    switch (fs::status(path, ec).type()) {
        case fs::file_type::not_found:
        case fs::file_type::regular:
            return {Outcome::Ok, {}};
        case fs::file_type::directory:
            // Nothing in it is ours to judge; it goes aside whole, like a damaged file.
            return {Outcome::Damaged, "a folder is in the way"};
        case fs::file_type::none:
            return {Outcome::Unusable, cat("cannot inspect it: ", ec.message())};
        default:
            // A device or pipe: not ours to move, and reading a pipe would block the game.
            return {Outcome::Unusable, "it is not a regular file"};
    }
}

SettingsStore::~SettingsStore() {
    detach();
    if (lockFd_ >= 0)
        ::close(lockFd_);  // releases the lock
}

SettingsStore::Attempt SettingsStore::attach(const std::string& file) {
    Attempt a = configure(file);
    if (a.outcome != Outcome::Ok)
        detach();
    return a;
}

SettingsStore::Attempt SettingsStore::configure(const std::string& file) {
    const bool memory = file == kMemoryName;
    int rc =
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto failed = [&](int code, std::string_view what) {
        const char* message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        return Attempt{isDamage(code) ? Outcome::Damaged : Outcome::Unusable,
                       cat(what, ": ", message)};
    };
    if (rc != SQLITE_OK)
        return failed(rc, "cannot open");
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Until the file has proved healthy, closing must not fold a damaged WAL into it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (!memory && sqlite3_db_readonly(db_, "main") == 1) {
        return {Outcome::ReadOnly, "the file is read-only"};
    }

    // Checks first, changes after: nothing below writes until the file is known to be ours.
    std::string text;
    if ((rc = query(db_, "PRAGMA quick_check", &text)) != SQLITE_OK) {
        return failed(rc, "cannot read");
    }
    if (text != "ok")
        return {Outcome::Damaged, cat("integrity check: ", text)};
    if ((rc = query(db_, "PRAGMA user_version", &text)) != SQLITE_OK) {
        return failed(rc, "cannot read");
    }
    const long long version = toNumber(text);
    if ((rc = query(db_, "SELECT count(*) FROM sqlite_schema", &text)) != SQLITE_OK) {
        return failed(rc, "cannot read");
    }
    const long long objects = toNumber(text);
    if (version > kSchemaVersion) {
        return {Outcome::Unusable, cat("written by a newer version of the game, schema ", version)};
    }
    // No version of the game writes such a number: the header is damaged, and reading on
    // as if the file were fresh would overwrite what it holds.
    if (version < 0)
        return {Outcome::Damaged, cat("schema version ", version, ", which no game writes")};
    if (version == 0 && objects > 0)
        return {Outcome::Unusable, "another program's database"};
    // A schema that does not fit the version it claims counts as damage.
    auto badSchema = [&](int code, std::string_view what) {
        Attempt a = failed(code, what);
        if ((code & 0xff) == SQLITE_ERROR)
            a.outcome = Outcome::Damaged;
        return a;
    };

    if (version == kSchemaVersion) {
        const TableRead table = readTable(file);
        if (table.rc != SQLITE_OK) {
            return table.prepared ? failed(table.rc, "cannot read the settings")
                                  : badSchema(table.rc, "cannot read the settings");
        }
    }

    if ((rc = query(db_, "PRAGMA journal_mode=WAL", &text)) != SQLITE_OK) {
        return failed(rc, "cannot switch to WAL");
    }
    if (!memory && text != "wal") {
        logWarning("settings store ", file, ": WAL journal unavailable, using ", text);
    }
    const char* synchronous = durability_ == Durability::Synced ? "PRAGMA synchronous=FULL"
                                                                : "PRAGMA synchronous=NORMAL";
    if ((rc = query(db_, synchronous, nullptr)) != SQLITE_OK) {
        return failed(rc, "cannot set synchronous");
    }
    if (version == 0) {
        const std::string create =
            cat("BEGIN;"
                "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL,"
                " ival INTEGER, rval REAL) WITHOUT ROWID;"
                "PRAGMA user_version=",
                kSchemaVersion, ";COMMIT;");
        if ((rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) {
            Attempt a = failed(rc, "cannot create the table");
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return a;
        }
    }
    // Later schema versions migrate here, from `version` up to kSchemaVersion.

    const struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } prepared[] = {
        {&upsert_,
         "INSERT INTO settings(key, kind, ival, rval) VALUES(?1, ?2, ?3, ?4) ON CONFLICT(key) DO "
         "UPDATE SET kind = excluded.kind, ival = excluded.ival, rval = excluded.rval"},
        {&erase_, "DELETE FROM settings WHERE key = ?1"},
        {&eraseAll_, "DELETE FROM settings"},
    };
    for (const auto& p : prepared) {
        rc = sqlite3_prepare_v3(db_, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.stmt, nullptr);
        if (rc != SQLITE_OK)
            return badSchema(rc, "cannot prepare the writes");
    }
    return {Outcome::Ok, {}};
}

void SettingsStore::detach() {
    for (sqlite3_stmt** s : {&upsert_, &erase_, &eraseAll_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_ != nullptr) {
        // A healthy store folds its WAL into the file and removes it on close.
        if (persistent_)
            sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    values_.clear();
    persistent_ = false;
}

bool SettingsStore::checkKey(std::string_view key, std::string_view action) const {
    if (key.empty()) {
        logError("settings store ", path_, ": cannot ", action, " an empty key");
        return false;
    }
    if (key.size() > kMaxKeyLength) {
        logError("settings store ", path_, ": cannot ", action, " a key of ", key.size(),
                 " bytes (at most ", kMaxKeyLength, ")");
        return false;
    }
    return true;
}

int SettingsStore::getInt(std::string_view key, int defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return defaultValue;
    if (const int* value = std::get_if<int>(&it->second))
        return *value;
    return toInt(std::get<float>(it->second));
}

float SettingsStore::getFloat(std::string_view key, float defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return defaultValue;
    if (const float* value = std::get_if<float>(&it->second))
        return *value;
    return static_cast<float>(std::get<int>(it->second));
}

bool SettingsStore::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

bool SettingsStore::setInt(std::string_view key, int value) {
    if (!checkKey(key, "set"))
        return false;
    return write(key, Value{value});
}

bool SettingsStore::setFloat(std::string_view key, float value) {
    if (!checkKey(key, "set"))
        return false;
    if (std::isnan(value)) {
        logError("settings store ", path_, ": refusing to store NaN under '", key, "'");
        return false;
    }
    // SQLite keeps -0 as 0; store what reading back will give.
    if (value == 0.0f)
        value = 0.0f;
    return write(key, Value{value});
}

bool SettingsStore::write(std::string_view key, const Value& value) {
    const auto it = values_.find(key);
    if (it != values_.end() && sameValue(it->second, value))
        return true;
    if (db_ != nullptr) {
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (const int* i = std::get_if<int>(&value)) {
            sqlite3_bind_int(upsert_, 2, kKindInt);
            sqlite3_bind_int64(upsert_, 3, *i);
            sqlite3_bind_null(upsert_, 4);
        } else {
            sqlite3_bind_int(upsert_, 2, kKindFloat);
            sqlite3_bind_null(upsert_, 3);
            sqlite3_bind_double(upsert_, 4, static_cast<double>(std::get<float>(value)));
        }
        const int rc = sqlite3_step(upsert_);
        if (rc != SQLITE_DONE) {
            failed(cat("settings store ", path_, ": could not save '", key,
                       "': ", sqlite3_errmsg(db_)));
            sqlite3_reset(upsert_);
            return false;
        }
        sqlite3_reset(upsert_);
    }
    if (it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    return true;
}

bool SettingsStore::deleteKey(std::string_view key) {
    if (!checkKey(key, "delete"))
        return false;
    if (db_ != nullptr) {
        sqlite3_bind_text(erase_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(erase_);
        if (rc != SQLITE_DONE) {
            failed(cat("settings store ", path_, ": could not delete '", key,
                       "': ", sqlite3_errmsg(db_)));
            sqlite3_reset(erase_);
            return false;
        }
        sqlite3_reset(erase_);
    }
    const auto it = values_.find(key);
    if (it != values_.end())
        values_.erase(it);
    return true;
}

bool SettingsStore::deleteAll() {
    if (db_ != nullptr) {
        const int rc = sqlite3_step(eraseAll_);
        if (rc != SQLITE_DONE) {
            failed(cat("settings store ", path_,
                       ": could not delete all settings: ", sqlite3_errmsg(db_)));
            sqlite3_reset(eraseAll_);
            return false;
        }
        sqlite3_reset(eraseAll_);
    }
    values_.clear();
    return true;
}

std::vector<std::pair<std::string, SettingsStore::Value>> SettingsStore::entries() const {
    return {values_.begin(), values_.end()};
}

std::optional<std::string> processEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::string resolveStorePath(const std::optional<std::string>& flag, const EnvLookup& env) {
    if (flag && !flag->empty())
        return *flag;
    auto lookup = [&env](const char* name) -> std::optional<std::string> {
        std::optional<std::string> value = env ? env(name) : std::nullopt;
        if (value && value->empty())
            return std::nullopt;
        return value;
    };
    if (auto store = lookup("CITYBUS_STORE"))
        return *store;
    fs::path base;
    if (auto xdg = lookup("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        base = *xdg;
    } else if (auto home = lookup("HOME")) {
        base = fs::path(*home) / ".local" / "share";
    } else {
        logError(
            "settings store: neither XDG_DATA_HOME nor HOME is set, so there is no place "
            "for the settings");
        return {};
    }
    return (base / "citybus" / "settings.db").string();
}

std::string resolveScratchStorePath(const std::optional<std::string>& flag,
                                    const EnvLookup& env) {
    if (flag && !flag->empty())
        return *flag;
    if (std::optional<std::string> store = env ? env("CITYBUS_STORE") : std::nullopt;
        store && !store->empty()) {
        return *store;
    }
    return kMemoryName;
}

}  // namespace cb
