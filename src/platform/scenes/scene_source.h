// Reading scene data: a scene file and every file it imports, read and parsed into
// JSON. This step touches only the file system and JSON, never the world or the type
// registries, so it may run on a worker thread (the background load runs it there).
// Imports are named relative to the data folder, read once each however often they
// are named, and may not lead back to a file that imports them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scenes/data_dir.h"
#include "platform/scenes/scene_problem.h"

namespace cb {

// A scene's files are bounded together: imports nest at most this deep and the scene
// file with all it imports comes to at most this many bytes.
inline constexpr size_t kMaxImportNesting = 128;
inline constexpr uintmax_t kMaxSceneBytes = uintmax_t{16} << 20;
// Parsed JSON takes many times its text; the cache keeps at most this much text's worth.
inline constexpr uintmax_t kMaxCachedBytes = uintmax_t{8} << 20;

// One parsed data file.
struct SourceFile {
    std::string name;  // as named in the data, relative to the data folder
    nlohmann::json json;
};

// Parsed files kept between loads, so that reloading a scene does not parse it again;
// an entry is used only while the file's size and modification time are unchanged, and
// entries are dropped to keep the files held within kMaxCachedBytes. Safe to use from
// several threads.
class ParseCache {
  public:
    std::shared_ptr<const SourceFile> find(const std::filesystem::path& path) const;
    void store(const std::filesystem::path& path, std::shared_ptr<const SourceFile> file);
    void clear();

  private:
    struct Entry {
        int64_t seconds = 0;  // the file's modification time
        int64_t nanoseconds = 0;
        uintmax_t size = 0;
        std::shared_ptr<const SourceFile> file;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    uintmax_t bytes_ = 0;  // the sizes of the files held
};

struct ParsedScene {
    std::string file;                                        // the scene file as named
    std::shared_ptr<const SourceFile> scene;                 // null when it could not be read
    std::vector<std::shared_ptr<const SourceFile>> imports;  // each once, imports before importers
    SceneProblems problems;  // unreadable files, bad JSON, bad imports
};

// Reads and parses `file` and its imports. Never throws for bad data: every problem is
// in the result.
ParsedScene parseScene(const DataDir& dir, std::string_view file, ParseCache* cache = nullptr);

// Parses one JSON text; on a syntax error, a number out of range or nesting too deep
// returns false and says where ("line 3, column 7") and what was expected in `why`,
// with the JSON pointer of the value at fault in `pointer` when given (see json_text.h).
bool parseJson(std::string_view text, nlohmann::json& out, std::string& why,
               std::string* pointer = nullptr);

}  // namespace cb
