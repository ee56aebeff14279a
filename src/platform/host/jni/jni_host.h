// The host bridge over JNI: each call invokes the named method of the host activity, with
// no argument ("()V") or one string ("(Ljava/lang/String;)V").
//
// What it needs of the VM is resolved once, when the bridge is made, on the thread that
// makes it: the player class, its activity field, the activity itself and its class are
// kept as global references, and each method's ID is kept after its first call. Making
// the bridge on a thread that sees the app's classes (a Java thread calling into native
// code) matters on a phone: a native thread attached later sees only the system class
// loader, where a lookup of the player class by name fails. What cannot be resolved
// (class, field or activity missing) makes every call fail with the reason.
//
// Every local reference taken during a call is released on every path. A Java exception
// raised on the way (method not found, the host method throwing) is cleared and thrown
// to the caller as HostError after the references are gone, so the Java side is left
// with nothing pending.
//
// A thread that is not attached to the VM is attached on its first call, as a daemon
// named "citybus-host", and stays attached until it ends, when it is detached. The
// library needs the JNI headers only: the VM comes from whoever made or loaded it (a JVM
// started by a test, the app's runtime), so linking it does not bring libjvm in.
#pragma once

#include <jni.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Resolves the player class, the field and the activity (see above); never throws.
    explicit JniHost(JavaVM& vm, JniHostConfig config = {});
    ~JniHost() override;
    JniHost(const JniHost&) = delete;
    JniHost& operator=(const JniHost&) = delete;

    // Throws HostError: the thread cannot be attached, a Java exception is already
    // pending, `arg` is not UTF-8, the class, field, activity or method is missing, or the
    // host method throws (the message carries the Java exception's text).
    void call(std::string_view method, const std::optional<std::string>& arg) override;

    const JniHostConfig& config() const { return config_; }
    // Why calls fail before reaching Java; empty when the activity was found.
    const std::string& unavailable() const { return unavailable_; }

  private:
    struct Method {
        std::string name;
        bool withString;
        jmethodID id;
    };
    jmethodID method(JNIEnv* env, std::string_view name, bool withString);

    JavaVM& vm_;
    JniHostConfig config_;
    jclass player_ = nullptr;  // global references
    jobject activity_ = nullptr;
    jclass activityClass_ = nullptr;
    std::string unavailable_;
    std::mutex methodsMutex_;
    std::vector<Method> methods_;
};

// The calling thread's JNI environment, attaching the thread (as a daemon named
// "citybus-host") when it is not attached; it is then detached when the thread ends.
// Null when the VM refuses.
JNIEnv* attachedEnv(JavaVM& vm);

// Text conversions between the game's UTF-8 and Java's UTF-16 (not JNI's modified UTF-8,
// which differs for U+0000 and characters beyond U+FFFF). std::nullopt for input that is
// not well formed.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);  // lone surrogates become U+FFFD

}  // namespace cb
