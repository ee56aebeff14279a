// The host bridge over JNI: each call finds the player class, reads its current activity
// and calls the named method on it, with no argument ("()V") or one string
// ("(Ljava/lang/String;)V").
//
// Every local reference taken during a call is released on every path. A Java exception
// raised on the way (class, field or method not found, the host method throwing) is
// cleared and thrown to the caller as HostError after the references are gone, so the
// Java side is left with nothing pending.
//
// The calling thread is attached to the VM for the call when it is not attached already
// (and detached again afterwards). Classes are found by name with the calling thread's
// class loader. The library needs the JNI headers only: the VM comes from whoever made or
// loaded it (a JVM started by a test, the app's runtime), so linking it does not bring
// libjvm in.
#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_bridge.h"

namespace cb {

struct JniHostConfig {
    // Binary names with slashes, as JNI wants them.
    std::string playerClass = "citybus/host/GamePlayer";
    // A static field of the player class holding the activity, and its type signature.
    std::string activityField = "currentActivity";
    std::string activityType = "Lcitybus/host/HostActivity;";
};

class JniHost : public HostBridge {
  public:
    explicit JniHost(JavaVM& vm, JniHostConfig config = {});

    // Throws HostError: the thread cannot be attached, a Java exception is already
    // pending, `arg` is not UTF-8, the class, field, activity or method is missing, or the
    // host method throws (the message carries the Java exception's text).
    void call(std::string_view method, const std::optional<std::string>& arg) override;

    const JniHostConfig& config() const { return config_; }

  private:
    JavaVM& vm_;
    JniHostConfig config_;
};

// Text conversions between the game's UTF-8 and Java's UTF-16 (not JNI's modified UTF-8,
// which differs for U+0000 and characters beyond U+FFFF). std::nullopt for input that is
// not well formed.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);  // lone surrogates become U+FFFD

}  // namespace cb
