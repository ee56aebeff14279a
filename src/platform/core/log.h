// The debug log. Lines go to every installed sink; with none installed they go to
// stderr. Any thread may log (lines are written one at a time); sinks are installed and
// removed on the main thread.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace cb {

enum class LogLevel { Info, Warning, Error };

std::string_view logLevelName(LogLevel level);  // "info", "warning", "error"

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view message) = 0;
};

// Adds a sink for the lifetime of this object.
class ScopedLogSink {
  public:
    explicit ScopedLogSink(LogSink& sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

  private:
    LogSink& sink_;
};

// Records every line while alive; for tests.
class LogCapture : public LogSink {
  public:
    struct Line {
        LogLevel level;
        std::string message;
    };
    LogCapture();
    void write(LogLevel level, std::string_view message) override;
    const std::vector<Line>& lines() const { return lines_; }
    // True when some line of `level` contains `text`.
    bool contains(LogLevel level, std::string_view text) const;
    bool contains(std::string_view text) const;  // any level
    int count(LogLevel level) const;
    void clear() { lines_.clear(); }

  private:
    std::vector<Line> lines_;
    ScopedLogSink scope_;
};

void logWrite(LogLevel level, std::string_view message);

// Concatenates its arguments with operator<<.
template <class... Args>
std::string cat(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

template <class... Args>
void logInfo(const Args&... args) {
    logWrite(LogLevel::Info, cat(args...));
}
template <class... Args>
void logWarning(const Args&... args) {
    logWrite(LogLevel::Warning, cat(args...));
}
template <class... Args>
void logError(const Args&... args) {
    logWrite(LogLevel::Error, cat(args...));
}

}  // namespace cb
