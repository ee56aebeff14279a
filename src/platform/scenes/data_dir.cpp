#include "platform/scenes/data_dir.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace cb {

namespace fs = std::filesystem;

namespace {

fs::path canonicalOrNormal(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(p, ec);
    if (ec)
        out = p.lexically_normal();
    if (out.filename().empty() && out.has_parent_path() && out != out.root_path())
        out = out.parent_path();
    return out;
}

bool isInside(const fs::path& inner, const fs::path& root) {
    auto [r, i] = std::mismatch(root.begin(), root.end(), inner.begin(), inner.end());
    return r == root.end();
}

}  // namespace

DataDir::DataDir(fs::path root) {
    std::error_code ec;
    fs::path absolute = fs::absolute(root, ec);
    root_ = canonicalOrNormal(ec ? root : absolute);
}

std::optional<fs::path> DataDir::resolve(std::string_view name, std::string* why) const {
    auto refuse = [&](std::string reason) -> std::optional<fs::path> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    const std::string quoted = std::string(1, '"').append(name).append(1, '"');
    if (name.empty())
        return refuse("expected a file name relative to the data folder, not an empty string");
    if (name.find('\0') != std::string_view::npos)
        return refuse("expected a file name without NUL characters");
    const fs::path relative{std::string(name)};
    if (relative.has_root_name() || relative.has_root_directory()) {
        return refuse(quoted +
                      " is an absolute path; expected a file name relative to the data folder");
    }
    if (std::any_of(relative.begin(), relative.end(),
                    [](const fs::path& part) { return part == ".."; })) {
        return refuse(quoted + " contains \"..\"; expected a file name inside the data folder");
    }
    // Symbolic links may still point elsewhere: compare where the name really leads.
    const fs::path full = canonicalOrNormal(root_ / relative);
    if (!isInside(full, root_) || full == root_) {
        return refuse(quoted + " leads outside the data folder; expected a file inside it");
    }
    return full;
}

bool DataDir::read(std::string_view name, std::string& content, std::string* why) const {
    const auto path = resolve(name, why);
    if (!path)
        return false;
    const std::string quoted = std::string(1, '"').append(name).append(1, '"');
    std::error_code ec;
    if (fs::is_directory(*path, ec)) {
        if (why)
            *why = quoted + " is a folder; expected a readable file";
        return false;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        if (why)
            *why = "cannot open " + quoted + "; expected a readable file in the data folder";
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (why)
            *why = "reading " + quoted + " failed; expected a readable file";
        return false;
    }
    return true;
}

}  // namespace cb
