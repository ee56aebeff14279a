// The settings store opening an arbitrary file as its database: a store always comes
// back (fresh when the file was damaged, in memory when it cannot be used), reads and
// writes work on it, and closing it leaves nothing half done.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_common.h"
#include "platform/store/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cb::fuzz::SilentLog silent;
    static cb::ScopedLogSink sink(silent);
    namespace fs = std::filesystem;
    const fs::path& dir = cb::fuzz::scratchDir("store");
    std::error_code ec;
    // Damaged files are moved aside, never deleted: clear them between inputs.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        fs::remove_all(entry.path(), ec);
    const fs::path file = dir / "settings.db";
    cb::fuzz::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    auto store = cb::SettingsStore::open(file.string());
    for (const auto& [key, value] : store->entries())
        (void)store->getInt(key);
    const int before = store->getInt("LevelsUnlocked");
    if (!store->setInt("LevelsUnlocked", before + (before < 1000 ? 1 : -1)) &&
        store->failedWrites() == 0) {
        __builtin_trap();  // a write that failed without being counted
    }
    store->setFloat("SoundVolume", 0.5f);
    store->deleteKey("PlayerCash");
    return 0;
}
