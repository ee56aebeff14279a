// The data folder. Scene files, imports and the build list are named relative to it,
// and a name may not lead out of it: absolute names, ".." parts and symbolic links that
// resolve outside the folder are refused, so data can never make the game read an
// arbitrary file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cb {

class DataDir {
  public:
    explicit DataDir(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // The file that `name` names inside the folder; nullopt when it would leave the
    // folder, with `why` saying what was expected.
    std::optional<std::filesystem::path> resolve(std::string_view name, std::string* why) const;

    // Data files are small; anything larger is damaged or hostile, and is refused
    // before it is read.
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

    // Reads the whole of the file `name`; false with `why` set when it cannot. Only
    // regular files of at most kMaxFileBytes are read: a pipe, device or socket is
    // refused without waiting on it.
    bool read(std::string_view name, std::string& content, std::string* why,
              std::size_t maxBytes = kMaxFileBytes) const;

  private:
    std::filesystem::path root_;  // absolute and canonical (as far as it exists)
};

}  // namespace cb
