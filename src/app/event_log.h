// The runner's event log: one JSON object per line.
//   {"t": game time, "frame": n, "level": "info"|"warning"|"error", "msg": text}
//   {"event": "scene", "index": n, "name": s}
//   {"event": "host", "method": s, "args": [...]}
//   {"event": "dump", "step": n, ...answers}
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

#include "platform/core/log.h"

namespace cb {
class World;
}

namespace cb::app {

class EventLog : public LogSink {
  public:
    explicit EventLog(std::ostream& out) : out_(out) {}
    // Log lines are stamped with this world's clock once attached; after detach() with
    // its last reading.
    void attach(const World* world) { world_ = world; }
    void detach();
    double time() const;
    uint64_t frame() const;

    void write(LogLevel level, std::string_view message) override;
    void event(const nlohmann::json& line);
    // A line could not be written (a full disk, a closed pipe): the log is incomplete.
    bool failed() const { return failed_; }

  private:
    std::ostream& out_;
    const World* world_ = nullptr;
    double lastTime_ = 0;
    uint64_t lastFrame_ = 0;
    bool failed_ = false;
};

// Text as JSON, with any invalid UTF-8 replaced rather than thrown on.
std::string dumpLine(const nlohmann::json& j);

}  // namespace cb::app
