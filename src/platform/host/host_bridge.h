// The bridge to the host activity: the app's native part that shows advertisements and
// videos, opens pages and quits. The game reaches it only by calling a named method with
// no argument or one string. A failed call throws HostError to the caller.
//
// Implementations: RecordingHost (tests), DesktopHost (desktop_host.h: the runner and the
// window) and JniHost (jni/jni_host.h: the host activity over JNI, library cb_host_jni).
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace cb {

class World;
class Component;

class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HostBridge {
  public:
    virtual ~HostBridge() = default;
    // Calls `method` on the host activity; throws HostError when it fails.
    virtual void call(std::string_view method, const std::optional<std::string>& arg) = 0;
};

// Records every call; can be told to fail the calls that follow.
class RecordingHost : public HostBridge {
  public:
    struct Call {
        std::string method;
        std::optional<std::string> arg;
        bool failed = false;
    };

    void call(std::string_view method, const std::optional<std::string>& arg) override;

    void setFailing(bool failing) { failing_ = failing; }
    bool failing() const { return failing_; }
    const std::vector<Call>& calls() const { return calls_; }
    // Calls of `method`, failed ones included.
    int count(std::string_view method) const;
    void clear() { calls_.clear(); }
    // Heard before each call is answered (the runner logs host events from it).
    std::function<void(const Call&)> onCall;

  private:
    std::vector<Call> calls_;
    bool failing_ = false;
};

// What the host activity does to reach the game: calls operation `op` on every component
// of the active object named `objectName` (in any loaded scene) that has it. Returns the
// number of components called; none found is logged as a warning.
int sendMessage(World& world, std::string_view objectName, std::string_view op,
                const Value& arg = {});
// The same, unheard by the world's input listener: for a host that is part of the game's
// own frames (the desktop host), whose answers a replay makes again by itself.
int applyMessage(World& world, std::string_view objectName, std::string_view op,
                 const Value& arg = {});

// The first live component of the registered type named `typeName` on an active object,
// in the loaded scenes (survivors first, depth first); nullptr when there is none. For
// code that must reach a screen without knowing its class.
Component* findActiveComponent(World& world, std::string_view typeName);

}  // namespace cb
