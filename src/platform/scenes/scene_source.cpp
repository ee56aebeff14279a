/*
 * Reads a scene file and, depth first, the files it imports into one ParsedScene, with the
 * problems met on the way. parseScene() runs an ImportWalker, whose load() takes a file from the
 * ParseCache or reads and parses it, while walkImports() and visitImport() call each other down
 * the import graph. The walker's states, stack and byte total last for one call; the cache may
 * outlive it and guards its entries with a mutex.
 */
#include "platform/scenes/scene_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "platform/scenes/json_text.h"

namespace cb {

namespace fs = std::filesystem;

namespace {

struct FileStamp {
    bool regular = false;
    // The modification time as stat gives it: any value, so never folded into one number.
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    uintmax_t size = 0;
};

// One stat call: a load checks each file's stamp several times.
FileStamp stampOf(const fs::path& path) {
    FileStamp s;
    struct stat st {};
    // A failed stat or a directory leaves regular false, and such a stamp is neither looked up nor
    // stored.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    s.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    s.size = static_cast<uintmax_t>(st.st_size);
    s.regular = true;
    return s;
}

// Walks the import graph depth first.
class ImportWalker {
  public:
    ImportWalker(const DataDir& dir, ParseCache* cache, ParsedScene& out)
        : dir_(dir), cache_(cache), out_(out) {}

    void visitScene(std::string_view name) {
        std::string why;
        auto file = load(name, why);
        if (!file) {
            if (!why.empty())
                out_.problems.push_back({std::string(name), "", why});
            return;
        }
        // Set before the walk, since walkImports() compares against it to keep the scene file out
        // of its own imports.
        out_.scene = file;
        walkImports(file);
    }

  private:
    enum class State { InProgress, Done };

    // Returns null on failure with the reason in `why`, for the caller to report where the file
    // was named; an empty `why` means the problem is already listed.
    std::shared_ptr<const SourceFile> load(std::string_view name, std::string& why) {
        const auto path = dir_.resolve(name, &why);
        if (!path)
            return nullptr;
        const FileStamp stamp = stampOf(*path);
        if (cache_ && stamp.regular) {
            // A hit counts toward the total too, so the byte limit does not depend on what the
            // cache holds.
            if (auto hit = cache_->find(*path))
                return count(name, stamp.size, why) ? hit : nullptr;
        }
        std::string text;
        if (!dir_.read(name, text, &why) || !count(name, text.size(), why))
            return nullptr;
        auto file = std::make_shared<SourceFile>();
        file->name = std::string(name);
        std::string pointer;
        if (!parseJson(text, file->json, why, &pointer)) {
            out_.problems.push_back({file->name, pointer, why});
            why.clear();  // reported against the file itself
            return nullptr;
        }
        // Stored only if the file did not change while it was read.
        if (cache_ && stamp.regular) {
            const FileStamp after = stampOf(*path);
            if (after.regular && after.seconds == stamp.seconds &&
                after.nanoseconds == stamp.nanoseconds && after.size == stamp.size)
                cache_->store(*path, file);
        }
        return file;
    }

    // Adds a file's bytes to the scene's total; false with `why` once it is too much.
    bool count(std::string_view name, uintmax_t size, std::string& why) {
        // The bytes stay in the total even past the limit, which is how visitImport() knows to
        // skip what is left. A total of exactly 16777216 still passes.
        bytes_ += size;
        if (bytes_ <= kMaxSceneBytes)
            return true;
        why = "with \"" + std::string(name) + "\" the scene's files come to " +
              std::to_string(bytes_) + " bytes; expected at most " +
              std::to_string(kMaxSceneBytes) + " bytes for a scene and its imports";
        return false;
    }

    // Spellings of one name share a state: "./a.json" and "x/../a.json" both give "a.json". Links
    // on disk are not followed.
    static std::string key(std::string_view name) {
        return fs::path(std::string(name)).lexically_normal().generic_string();
    }

    void walkImports(const std::shared_ptr<const SourceFile>& file) {
        // Marked before the imports are visited, so that one leading back here is seen as a cycle
        // rather than followed forever.
        state_[key(file->name)] = State::InProgress;
        stack_.push_back(file->name);
        const nlohmann::json& j = file->json;
        if (j.is_object()) {
            if (auto it = j.find("imports"); it != j.end()) {
                if (!it->is_array()) {
                    out_.problems.push_back(
                        {file->name, "/imports", "expected an array of file names"});
                } else {
                    for (size_t i = 0; i < it->size(); ++i)
                        visitImport(*file, (*it)[i], i);
                }
            }
        }
        stack_.pop_back();
        state_[key(file->name)] = State::Done;
        // Appended after its own imports: if the scene imports b and c, and b imports c, the list
        // is c, b.
        if (file != out_.scene)
            out_.imports.push_back(file);
    }

    void visitImport(const SourceFile& from, const nlohmann::json& entry, size_t index) {
        const std::string pointer = "/imports/" + std::to_string(index);
        if (!entry.is_string()) {
            out_.problems.push_back({from.name, pointer, "expected a file name (a string)"});
            return;
        }
        const std::string name = entry.get<std::string>();
        if (bytes_ > kMaxSceneBytes)
            return;  // reported once, at the file that went past
        // The stack holds the scene file as well, so the scene and a chain of 127 files below it
        // fit. This also bounds the recursion.
        if (stack_.size() >= kMaxImportNesting) {
            out_.problems.push_back({from.name, pointer,
                                     "imports nested more than " +
                                         std::to_string(kMaxImportNesting) +
                                         " deep; expected at most " +
                                         std::to_string(kMaxImportNesting)});
            return;
        }
        if (auto it = state_.find(key(name)); it != state_.end()) {
            if (it->second == State::InProgress) {
                std::string cycle;
                // A file in progress is on the stack, so the search finds it. With s, a, b on the
                // stack and b importing a, the text reads "a -> b -> a".
                const auto start =
                    std::find_if(stack_.begin(), stack_.end(),
                                 [&](const std::string& s) { return key(s) == key(name); });
                for (auto s = start; s != stack_.end(); ++s)
                    cycle += *s + " -> ";
                out_.problems.push_back(
                    {from.name, pointer,
                     "import cycle " + cycle + name +
                         "; expected imports that do not lead back to an importing file"});
            }
            return;
        }
        std::string why;
        auto file = load(name, why);
        if (!file) {
            if (!why.empty())
                out_.problems.push_back({from.name, pointer, why});
            // A failed file counts as done, so naming it again neither loads nor reports it a
            // second time.
            state_[key(name)] = State::Done;
            return;
        }
        walkImports(file);
    }

    const DataDir& dir_;
    ParseCache* cache_;
    ParsedScene& out_;
    std::map<std::string, State> state_;
    std::vector<std::string> stack_;
    uintmax_t bytes_ = 0;
};

}  // namespace

std::shared_ptr<const SourceFile> ParseCache::find(const fs::path& path) const {
    const FileStamp stamp = stampOf(path);
    if (!stamp.regular)
        return nullptr;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path.string());
    // Equality, not age, decides: a file replaced by an older one misses too. The stale entry
    // stays until store() or clear() removes it.
    if (it == entries_.end() || it->second.seconds != stamp.seconds ||
        it->second.nanoseconds != stamp.nanoseconds || it->second.size != stamp.size)
        return nullptr;
    return it->second.file;
}

void ParseCache::store(const fs::path& path, std::shared_ptr<const SourceFile> file) {
    const FileStamp stamp = stampOf(path);
    if (!stamp.regular)
        return;
    if (stamp.size > kMaxCachedBytes)
        return;
    std::lock_guard lock(mutex_);
    if (auto old = entries_.find(path.string()); old != entries_.end()) {
        // The old entry leaves the total first, or its bytes would count twice.
        bytes_ -= old->second.size;
        entries_.erase(old);
    }
    // Any entry may go: a dropped file is only parsed again when it is next loaded.
    while (!entries_.empty() && bytes_ + stamp.size > kMaxCachedBytes) {
        // With 7 MiB held and 2 MiB to store, entries go in path order until at most 6 MiB remain.
        bytes_ -= entries_.begin()->second.size;
        entries_.erase(entries_.begin());
    }
    entries_[path.string()] = {stamp.seconds, stamp.nanoseconds, stamp.size, std::move(file)};
    bytes_ += stamp.size;
}

void ParseCache::clear() {
    std::lock_guard lock(mutex_);
    // Files already handed out live on through their shared pointers.
    entries_.clear();
    bytes_ = 0;
}

bool parseJson(std::string_view text, nlohmann::json& out, std::string& why,
               std::string* pointer) {
    return parseJsonText(text, out, why, pointer);
}

ParsedScene parseScene(const DataDir& dir, std::string_view file, ParseCache* cache) {
    ParsedScene out;
    out.file = std::string(file);
    ImportWalker(dir, cache, out).visitScene(file);
    return out;
}

}  // namespace cb
