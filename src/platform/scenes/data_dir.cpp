/*
 * Turns names found in data into paths inside one folder and reads the files behind them. The
 * constructor fixes the root as an absolute path. resolve first refuses a name by its text, then
 * follows links and compares the result with the root. read goes through resolve before it opens
 * anything, then judges the opened descriptor. Both put the reason for a refusal in `why`, which
 * may be null.
 */
#include "platform/scenes/data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace cb {

namespace fs = std::filesystem;

namespace {

// Follows links in the part of the path that exists and tidies the rest as text. If the file
// system reports an error, the whole path is only tidied as text.
fs::path canonicalOrNormal(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(p, ec);
    if (ec)
        out = p.lexically_normal();
    // A path such as "data/" ends in an empty part, which would never match in isInside, so the
    // trailing slash is dropped.
    if (out.filename().empty() && out.has_parent_path() && out != out.root_path())
        out = out.parent_path();
    return out;
}

// Compares whole path parts, not characters: "/data2/a" is not inside "/data", though the text
// starts the same. The root counts as inside itself.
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
    // The second test refuses names such as ".", which lead to the folder itself.
    if (!isInside(full, root_) || full == root_) {
        return refuse(quoted + " leads outside the data folder; expected a file inside it");
    }
    return full;
}

bool DataDir::read(std::string_view name, std::string& content, std::string* why,
                   std::size_t maxBytes) const {
    content.clear();
    const auto path = resolve(name, why);
    if (!path)
        return false;
    const std::string quoted = std::string(1, '"').append(name).append(1, '"');
    auto refuse = [&](std::string reason) {
        if (why)
            *why = std::move(reason);
        content.clear();
        return false;
    };
    // Opened without blocking and judged by what was opened: a pipe put in the folder
    // must not stall the game, nor a device feed it without end.
    const int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return refuse("cannot open " + quoted + " (" + std::strerror(errno) +
                      "); expected a readable file in the data folder");
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse("cannot read " + quoted + " (" + std::strerror(errno) + ")");
    if (S_ISDIR(st.st_mode))
        return refuse(quoted + " is a folder; expected a readable file");
    if (!S_ISREG(st.st_mode)) {
        return refuse(quoted +
                      " is not a regular file (a pipe, device or socket); expected a file");
    }
    const auto limit = static_cast<uintmax_t>(maxBytes);
    if (static_cast<uintmax_t>(st.st_size) > limit) {
        return refuse(quoted + " is " + std::to_string(st.st_size) + " bytes; expected at most " +
                      std::to_string(limit) + " bytes (" + std::to_string(limit >> 20) +
                      " MB) in such a file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    content.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // Reads to the end even if the file grew since fstat, but never past the limit.
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows and reads again. Growth
        // stops at one byte over the limit, which is enough to show that the file is too long; a
        // file of exactly the limit still passes, as its next read gives 0.
        if (got == content.size()) {
            if (content.size() > limit) {
                return refuse(quoted + " grew past " + std::to_string(limit) +
                              " bytes while it was read; expected at most that");
            }
            content.resize(std::min<size_t>(limit + 1, content.size() + 65536));
        }
        // There is room in the buffer at this point, so a result of 0 can only mean the end of the
        // file.
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse("reading " + quoted + " failed (" + std::strerror(errno) + ")");
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Cuts off the spare room, or the missing bytes if the file shrank.
    content.resize(got);
    return true;
}

}  // namespace cb
