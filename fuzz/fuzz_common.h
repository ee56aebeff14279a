// Shared pieces of the fuzz targets: a scratch folder of the target's own (in memory when
// the machine has /dev/shm), and a log sink that drops the loaders' lines so they cost
// nothing per input.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/core/log.h"

namespace cb::fuzz {

class SilentLog : public LogSink {
  public:
    void write(LogLevel, std::string_view) override {}
};

// Removed again when the target exits normally (a crash leaves it for a look).
struct ScratchDir {
    std::filesystem::path path;
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline const std::filesystem::path& scratchDir(const char* target) {
    static const ScratchDir dir{[target] {
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        std::filesystem::path d =
            base / (std::string("citybus_fuzz_") + target + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(d, ec);
        std::filesystem::create_directories(d);
        return d;
    }()};
    return dir.path;
}

inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace cb::fuzz
