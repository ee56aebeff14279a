// Settings store: a committed write (setInt, committed to the WAL before it returns, not
// synced to the disk) and a read (getInt, served from memory), on a file in the temp
// folder. Target: a committed write under 50 us.
//
// The game runs its store committed (WAL journal, synchronous=NORMAL): a returned write
// survives a crash of the game, but a power loss may lose the last commits (the WAL is synced
// at checkpoints). The *Synced pair is the same write through a store opened
// Durability::Synced (synchronous=FULL, a sync of the WAL per commit): what syncing every write
// costs, whole. The BM_SqliteUpsert pair runs the store's own upsert on a bare connection with
// NORMAL (0) and FULL (1), which leaves out the store's key check and map update. On the
// development machine (ext4, release build): setInt about 23 us, getInt about 26 ns; the bare
// upsert 22 us with NORMAL and 135 us with FULL. On a shared machine later: setInt committed
// 18 us and synced 0.31 ms, setFloat synced 0.51 ms; the bare upsert 19 us and 0.34 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/log.h"
#include "platform/store/settings_store.h"

namespace cb {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temp directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "citybus_store_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// A store about the size the game keeps: a few dozen keys.
std::unique_ptr<SettingsStore> filledStore(
    const std::string& path,
    SettingsStore::Durability durability = SettingsStore::Durability::Committed) {
    auto store = SettingsStore::open(path, durability);
    for (int i = 0; i < 40; ++i)
        store->setInt(cat("Vehicle", i), 1);
    store->setFloat("SoundVolume", 1.0f);
    store->setInt("PlayerCash", 0);
    return store;
}

// Times `write(store)` against a store file; each write must be a new value, since writing
// the stored value again skips the disk.
template <class Write>
void benchWrites(benchmark::State& state, SettingsStore::Durability durability, Write write) {
    TempDir dir;
    if (!dir.ok()) {
        state.SkipWithError("no temp folder");
        return;
    }
    auto store = filledStore(dir.file("settings.db"), durability);
    if (!store->isPersistent()) {
        state.SkipWithError("no store file");
        return;
    }
    for (auto _ : state) {
        if (!write(*store)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void storeSetInt(benchmark::State& state, SettingsStore::Durability durability) {
    int value = 0;
    benchWrites(state, durability,
                [&](SettingsStore& store) { return store.setInt("PlayerCash", ++value); });
}

void storeSetFloat(benchmark::State& state, SettingsStore::Durability durability) {
    float value = 0.0f;
    benchWrites(state, durability, [&](SettingsStore& store) {
        value = value < 1.0f ? value + 0.001f : 0.0f;  // a volume slider being dragged
        return store.setFloat("SoundVolume", value);
    });
}

void BM_StoreSetIntCommitted(benchmark::State& state) {
    storeSetInt(state, SettingsStore::Durability::Committed);
}
BENCHMARK(BM_StoreSetIntCommitted)->UseRealTime();

void BM_StoreSetFloatCommitted(benchmark::State& state) {
    storeSetFloat(state, SettingsStore::Durability::Committed);
}
BENCHMARK(BM_StoreSetFloatCommitted)->UseRealTime();

void BM_StoreSetIntSynced(benchmark::State& state) {
    storeSetInt(state, SettingsStore::Durability::Synced);
}
BENCHMARK(BM_StoreSetIntSynced)->UseRealTime();

void BM_StoreSetFloatSynced(benchmark::State& state) {
    storeSetFloat(state, SettingsStore::Durability::Synced);
}
BENCHMARK(BM_StoreSetFloatSynced)->UseRealTime();

void BM_StoreGetInt(benchmark::State& state) {
    TempDir dir;
    auto store = filledStore(dir.file("settings.db"));
    store->setInt("PlayerCash", 5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getInt("PlayerCash"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreGetInt);

// The store's upsert on a bare connection; the argument picks synchronous NORMAL (0:
// committed, as the store runs) or FULL (1: synced to the disk at every commit).
void BM_SqliteUpsert(benchmark::State& state) {
    TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    const std::string setup =
        cat("PRAGMA journal_mode=WAL; PRAGMA synchronous=", state.range(0) != 0 ? "FULL" : "NORMAL",
            "; CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL,"
            " ival INTEGER, rval REAL) WITHOUT ROWID;");
    if (!dir.ok() || sqlite3_open(dir.file("settings.db").c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "INSERT INTO settings(key, kind, ival, rval) VALUES(?1, 1, ?2, NULL)"
                           " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind,"
                           " ival = excluded.ival, rval = excluded.rval",
                           -1, &upsert, nullptr) != SQLITE_OK) {
        state.SkipWithError(db != nullptr ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return;
    }
    sqlite3_bind_text(upsert, 1, "PlayerCash", -1, SQLITE_STATIC);
    int value = 0;
    for (auto _ : state) {
        sqlite3_bind_int(upsert, 2, ++value);
        if (sqlite3_step(upsert) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        sqlite3_reset(upsert);
    }
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SqliteUpsert)->ArgName("synced")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
}  // namespace cb
