/*
 * Passes each log line to the installed sinks in the order they were installed, or to stderr when
 * there are none. logWrite and ScopedLogSink's constructor and destructor take the same mutex, so
 * the list does not change under a line another thread is writing. LogCapture is a sink that
 * installs itself and keeps the lines for later queries.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace cb {

namespace {
std::vector<LogSink*>& sinks() {
    static std::vector<LogSink*> list;
    return list;
}

// Lines may come from a background loader thread. Recursive: a sink may log.
std::recursive_mutex& logMutex() {
    static std::recursive_mutex m;
    return m;
}
}  // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    // Reached only by a value outside the three enumerators.
    return "info";
}

ScopedLogSink::ScopedLogSink(LogSink& sink) : sink_(sink) {
    const std::lock_guard lock(logMutex());
    // Only the address is kept, so the sink must outlive this object.
    sinks().push_back(&sink_);
}

ScopedLogSink::~ScopedLogSink() {
    const std::lock_guard lock(logMutex());
    auto& list = sinks();
    list.erase(std::remove(list.begin(), list.end(), &sink_), list.end());
}

// scope_ is the last member, so lines_ exists before the sink is installed and outlives its
// removal.
LogCapture::LogCapture() : scope_(*this) {}

void LogCapture::write(LogLevel level, std::string_view message) {
    lines_.push_back({level, std::string(message)});
}

bool LogCapture::contains(LogLevel level, std::string_view text) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.level == level && l.message.find(text) != std::string::npos;
    });
}

bool LogCapture::contains(std::string_view text) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& l) { return l.message.find(text) != std::string::npos; });
}

int LogCapture::count(LogLevel level) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const Line& l) { return l.level == level; }));
}

void logWrite(LogLevel level, std::string_view message) {
    const std::lock_guard lock(logMutex());
    auto& list = sinks();
    if (list.empty()) {
        // A string_view need not end in a null, so %.*s is given each length explicitly.
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(logLevelName(level).size()),
                     logLevelName(level).data(), static_cast<int>(message.size()), message.data());
        return;
    }
    // A sink may install another while writing; iterate over a snapshot by index.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->write(level, message);
}

}  // namespace cb
