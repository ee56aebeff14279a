/*
 * Turns log messages and events into JSON lines on the output stream, stamping messages from the
 * attached world's clock, until the first failed write silences the log for good.
 */
#include "app/event_log.h"

#include "platform/core/world.h"

namespace cb::app {

std::string dumpLine(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void EventLog::detach() {
    // Both readings must be taken before world_ is cleared, because time() and frame() fall back
    // to these fields once it is null.
    lastTime_ = time();
    lastFrame_ = frame();
    world_ = nullptr;
}

double EventLog::time() const {
    return world_ ? world_->clock().time() : lastTime_;
}
uint64_t EventLog::frame() const {
    return world_ ? world_->clock().frameCount() : lastFrame_;
}

void EventLog::write(LogLevel level, std::string_view message) {
    nlohmann::json line;
    line["t"] = time();
    line["frame"] = frame();
    line["level"] = std::string(logLevelName(level));
    line["msg"] = std::string(message);
    event(line);
}

void EventLog::event(const nlohmann::json& line) {
    if (failed_)
        return;
    out_ << dumpLine(line) << '\n';
    out_.flush();
    failed_ = !out_;
}

}  // namespace cb::app
