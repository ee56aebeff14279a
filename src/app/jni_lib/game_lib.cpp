// libcitybus_jni: the whole game as a library that a host activity drives over JNI.
//
// JNI_OnLoad registers the natives of citybus.host.GameLib (see GameLib.java for the
// contract each keeps) and keeps, as global references, the Java classes that the
// natives use to read arguments and throw. Each game made by create() lives in a slot of
// a table; Java holds a handle of the slot's index and generation, so a handle used after
// destroy() is found stale instead of reaching freed memory.
//
// Threads: frame() and state() run on the host's game thread (one at a time: a second
// thread that tries while one runs gets IllegalStateException); sendMessage(), pointer(),
// key(), pause(), resume() and resize() may come from any thread, also from inside a
// host method the game is calling. destroy() waits for a frame in progress and for posts
// being made; called from inside a frame it is refused.
#include <jni.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/jni_lib/hosted_game.h"
#include "app/script.h"
#include "platform/core/log.h"
#include "platform/host/jni/jni_host.h"
#include "platform/store/settings_store.h"

namespace cb::app {
namespace {

// What JNI_OnLoad resolved; global references.
struct Java {
    JavaVM* vm = nullptr;
    jclass string = nullptr, integer = nullptr, longClass = nullptr, floatClass = nullptr,
           doubleClass = nullptr, boolean = nullptr;
    jmethodID intValue = nullptr, longValue = nullptr, floatValue = nullptr, doubleValue = nullptr,
              booleanValue = nullptr;
    jclass illegalState = nullptr, illegalArgument = nullptr, stringArray = nullptr;
    jmethodID illegalStateNew = nullptr, illegalArgumentNew = nullptr;
};
Java java;

struct Slot {
    std::shared_mutex life;                // shared: frames and posts; exclusive: destroy
    std::mutex gameThread;                 // one frame at a time
    std::atomic<std::thread::id> inFrame;  // the thread inside a frame, if any
    std::unique_ptr<JniHost> host;
    std::unique_ptr<HostedGame> game;
};

class Games {
  public:
    jlong add(std::shared_ptr<Slot> slot) {
        std::lock_guard lock(mutex_);
        size_t i = 0;
        while (i < entries_.size() && entries_[i].slot)
            ++i;
        if (i == entries_.size())
            entries_.push_back({});
        if (i >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw std::runtime_error("too many games");
        Entry& e = entries_[i];
        e.generation = e.generation == UINT32_MAX ? 1 : e.generation + 1;
        e.slot = std::move(slot);
        return static_cast<jlong>((static_cast<uint64_t>(i + 1) << 32) | e.generation);
    }
    std::shared_ptr<Slot> find(jlong handle) {
        std::lock_guard lock(mutex_);
        Entry* e = entry(handle);
        return e ? e->slot : nullptr;
    }
    std::shared_ptr<Slot> remove(jlong handle) {
        std::lock_guard lock(mutex_);
        Entry* e = entry(handle);
        return e ? std::move(e->slot) : nullptr;
    }

  private:
    struct Entry {
        uint32_t generation = 0;
        std::shared_ptr<Slot> slot;
    };
    Entry* entry(jlong handle) {
        const auto bits = static_cast<uint64_t>(handle);
        const uint64_t index = bits >> 32;
        const auto generation = static_cast<uint32_t>(bits & 0xFFFFFFFFu);
        if (index == 0 || index > entries_.size())
            return nullptr;
        Entry& e = entries_[index - 1];
        return e.slot && e.generation == generation ? &e : nullptr;
    }
    std::mutex mutex_;
    std::vector<Entry> entries_;
};
Games games;

void throwJava(JNIEnv* env, jclass cls, jmethodID make, const std::string& message) {
    if (env->ExceptionCheck())
        return;
    std::u16string text = utf8ToUtf16(message).value_or(u"(a message that is not UTF-8)");
    jstring jtext = env->NewString(reinterpret_cast<const jchar*>(text.data()),
                                   static_cast<jsize>(text.size()));
    if (!jtext)
        return;  // OutOfMemoryError pending
    auto thrown = static_cast<jthrowable>(env->NewObject(cls, make, jtext));
    env->DeleteLocalRef(jtext);
    if (thrown) {
        env->Throw(thrown);
        env->DeleteLocalRef(thrown);
    }
}
void illegalState(JNIEnv* env, const std::string& message) {
    throwJava(env, java.illegalState, java.illegalStateNew, message);
}
void illegalArgument(JNIEnv* env, const std::string& message) {
    throwJava(env, java.illegalArgument, java.illegalArgumentNew, message);
}

// A Java string as UTF-8; nullopt (with IllegalArgumentException pending) for null.
std::optional<std::string> utf8(JNIEnv* env, jstring s, const char* what) {
    if (!s) {
        illegalArgument(env, std::string(what) + " is null");
        return std::nullopt;
    }
    const jsize n = env->GetStringLength(s);
    std::u16string chars(static_cast<size_t>(n), u'\0');
    static_assert(sizeof(jchar) == sizeof(char16_t));
    env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(chars.data()));
    return utf16ToUtf8(chars);
}

jstring javaString(JNIEnv* env, const std::string& text) {
    const std::u16string chars = utf8ToUtf16(text).value_or(u"\uFFFD");
    return env->NewString(reinterpret_cast<const jchar*>(chars.data()),
                          static_cast<jsize>(chars.size()));
}

// A message's argument: null, String, Integer, Long (within int), Float, Double, Boolean.
std::optional<Value> valueOf(JNIEnv* env, jobject arg) {
    if (!arg)
        return Value{};
    if (env->IsInstanceOf(arg, java.string)) {
        auto s = utf8(env, static_cast<jstring>(arg), "arg");
        return s ? std::optional<Value>(Value(std::move(*s))) : std::nullopt;
    }
    if (env->IsInstanceOf(arg, java.integer))
        return Value(static_cast<int32_t>(env->CallIntMethod(arg, java.intValue)));
    if (env->IsInstanceOf(arg, java.longClass)) {
        const jlong v = env->CallLongMethod(arg, java.longValue);
        if (v < INT32_MIN || v > INT32_MAX) {
            illegalArgument(env, "arg " + std::to_string(v) + " is beyond the int range");
            return std::nullopt;
        }
        return Value(static_cast<int32_t>(v));
    }
    if (env->IsInstanceOf(arg, java.floatClass))
        return Value(static_cast<float>(env->CallFloatMethod(arg, java.floatValue)));
    if (env->IsInstanceOf(arg, java.doubleClass))
        return Value(static_cast<float>(env->CallDoubleMethod(arg, java.doubleValue)));
    if (env->IsInstanceOf(arg, java.boolean))
        return Value(env->CallBooleanMethod(arg, java.booleanValue) == JNI_TRUE);
    illegalArgument(
        env, "arg must be null, a String, an Integer, a Long, a Float, a Double or a Boolean");
    return std::nullopt;
}

// Runs `post` on the game of `handle` under the slot's shared lock; false for a handle
// that is stale or whose game is gone.
template <class F>
bool withPoster(jlong handle, F&& post) {
    std::shared_ptr<Slot> slot = games.find(handle);
    if (!slot)
        return false;
    // A post from inside a host method the frame is calling: that frame's shared lock
    // already keeps the game alive.
    if (slot->inFrame == std::this_thread::get_id())
        return slot->game && post(*slot->game);
    std::shared_lock life(slot->life);
    return slot->game && post(*slot->game);
}

// Runs `step` on the game thread's side of `handle`; Java exceptions for what goes wrong.
template <class F>
void withGameThread(JNIEnv* env, jlong handle, const char* what, F&& step) {
    std::shared_ptr<Slot> slot = games.find(handle);
    if (!slot) {
        illegalState(env, std::string(what) + ": no game with this handle (destroyed?)");
        return;
    }
    std::shared_lock life(slot->life);
    std::unique_lock one(slot->gameThread, std::try_to_lock);
    if (!one.owns_lock() || !slot->game) {
        illegalState(
            env, std::string(what) + (slot->game ? ": the game is running a frame on another call"
                                                 : ": the game is destroyed"));
        return;
    }
    slot->inFrame = std::this_thread::get_id();
    try {
        step(*slot->game);
    } catch (const std::invalid_argument& e) {
        illegalArgument(env, std::string(what) + ": " + e.what());
    } catch (const std::exception& e) {
        illegalState(env, std::string(what) + ": " + e.what());
    }
    slot->inFrame = std::thread::id();
}

jlong JNICALL nativeCreate(JNIEnv* env, jclass, jstring dataDir, jstring storePath,
                           jboolean reviewMode) {
    auto data = utf8(env, dataDir, "dataDir");
    if (!data)
        return 0;
    auto store = utf8(env, storePath, "storePath");
    if (!store)
        return 0;
    // Empty: where the desktop keeps it ($CITYBUS_STORE, else the user's data folder).
    if (store->empty())
        *store = resolveStorePath(std::nullopt);
    try {
        auto slot = std::make_shared<Slot>();
        // Made here, on the host's Java thread, which sees the app's classes.
        slot->host = std::make_unique<JniHost>(*java.vm);
        if (!slot->host->unavailable().empty())
            logWarning("host bridge: ", slot->host->unavailable(), "; host calls will fail");
        HostedGameConfig config;
        config.dataDir = *data;
        config.storePath = *store;
        config.reviewMode = reviewMode == JNI_TRUE;
        slot->game = std::make_unique<HostedGame>(config, *slot->host);
        return games.add(std::move(slot));
    } catch (const std::exception& e) {
        illegalState(env, std::string("create: ") + e.what());
        return 0;
    }
}

void JNICALL nativeDestroy(JNIEnv* env, jclass, jlong handle) {
    std::shared_ptr<Slot> slot = games.find(handle);
    if (!slot)
        return;  // destroyed already
    if (slot->inFrame == std::this_thread::get_id()) {
        illegalState(env, "destroy: called inside a frame; call it after frame() returns");
        return;
    }
    slot = games.remove(handle);
    if (!slot)
        return;
    std::unique_lock life(slot->life);
    slot->game.reset();  // the game goes before the bridge it calls
    slot->host.reset();
}

jint JNICALL nativeFrame(JNIEnv* env, jclass, jlong handle, jdouble seconds) {
    jint result = 0;
    withGameThread(env, handle, "frame", [&](HostedGame& game) {
        if (!game.quitRequested())
            result = game.advance(seconds);
        if (game.quitRequested())
            result = -1;
    });
    return result;
}

jboolean JNICALL nativeSendMessage(JNIEnv* env, jclass, jlong handle, jstring object, jstring op,
                                   jobject arg) {
    auto o = utf8(env, object, "objectName");
    if (!o)
        return JNI_FALSE;
    auto name = utf8(env, op, "op");
    if (!name)
        return JNI_FALSE;
    auto value = valueOf(env, arg);
    if (!value)
        return JNI_FALSE;
    return withPoster(handle, [&](HostedGame& g) {
        return g.postMessage(std::move(*o), std::move(*name), std::move(*value));
    });
}

jboolean JNICALL nativePointer(JNIEnv*, jclass, jlong handle, jint id, jfloat x, jfloat y,
                               jint phase) {
    if (phase < 0 || phase > 3)
        return JNI_FALSE;
    return withPoster(handle, [&](HostedGame& g) {
        return g.postPointer(id, x, y, static_cast<PointerPhase>(phase));
    });
}

jboolean JNICALL nativeKey(JNIEnv* env, jclass, jlong handle, jstring name) {
    auto k = utf8(env, name, "name");
    if (!k)
        return JNI_FALSE;
    return withPoster(handle, [&](HostedGame& g) { return g.postKey(*k); });
}

void JNICALL nativePause(JNIEnv*, jclass, jlong handle) {
    withPoster(handle, [](HostedGame& g) {
        g.pause();
        return true;
    });
}

void JNICALL nativeResume(JNIEnv*, jclass, jlong handle) {
    withPoster(handle, [](HostedGame& g) {
        g.resume();
        return true;
    });
}

jboolean JNICALL nativeResize(JNIEnv*, jclass, jlong handle, jint width, jint height) {
    return withPoster(handle, [&](HostedGame& g) { return g.resize(width, height); });
}

jstring JNICALL nativeState(JNIEnv* env, jclass, jlong handle, jstring entry) {
    auto e = utf8(env, entry, "entry");
    if (!e)
        return nullptr;
    std::string answer;
    bool ok = false;
    withGameThread(env, handle, "state", [&](HostedGame& game) {
        answer = game.state(*e);
        ok = true;
    });
    if (!ok)
        return nullptr;
    return javaString(env, answer);
}

// A script step as the Java host plays it: its kind, then its fields, all strings.
//   frames N | click PATH | press PATH | release PATH | slider PATH VALUE | key NAME
//   keyDown NAME | keyUp NAME
//   message OBJECT OP [none|bool|int|float|string] ARG | until active PATH FRAMES
//   until text PATH FRAMES EQUALS | dump ENTRY... | host true|false
// Seconds are whole frames of 1/60 s, as in the runner.
std::vector<std::string> fieldsOf(const Step& s) {
    auto number = [](double v) {
        std::ostringstream out;
        out.precision(9);
        out << v;
        return out.str();
    };
    switch (s.kind) {
        case Step::Kind::Frames:
        case Step::Kind::Seconds:
            return {"frames", std::to_string(s.frames)};
        case Step::Kind::Click:
            return {"click", s.path};
        case Step::Kind::Press:
            return {"press", s.path};
        case Step::Kind::Release:
            return {"release", s.path};
        case Step::Kind::Slider:
            return {"slider", s.path, number(s.value)};
        case Step::Kind::Key:
            return {"key", s.path};
        case Step::Kind::KeyDown:
            return {"keyDown", s.path};
        case Step::Kind::KeyUp:
            return {"keyUp", s.path};
        case Step::Kind::Message: {
            std::string arg = s.arg.kind() == ValueKind::String  ? s.arg.asString()
                              : s.arg.kind() == ValueKind::Float ? number(s.arg.asFloat())
                                                                 : s.arg.toString();
            return {"message", s.object, s.op, std::string(valueKindName(s.arg.kind())), arg};
        }
        case Step::Kind::Until:
            if (s.condition == Step::Condition::Active)
                return {"until", "active", s.path, std::to_string(s.frames)};
            return {"until", "text", s.path, std::to_string(s.frames), s.equals};
        case Step::Kind::Dump: {
            std::vector<std::string> out = {"dump"};
            out.insert(out.end(), s.dump.begin(), s.dump.end());
            return out;
        }
        case Step::Kind::Host:
            return {"host", s.fail ? "true" : "false"};
    }
    return {};
}

jobjectArray JNICALL nativeScript(JNIEnv* env, jclass, jstring path) {
    auto file = utf8(env, path, "path");
    if (!file)
        return nullptr;
    std::vector<Step> steps;
    try {
        steps = parseScriptFile(*file, 1.0 / HostedGame::kFrameSeconds).steps;
    } catch (const std::exception& e) {
        illegalArgument(env, e.what());
        return nullptr;
    }
    jobjectArray all =
        env->NewObjectArray(static_cast<jsize>(steps.size()), java.stringArray, nullptr);
    if (!all)
        return nullptr;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::vector<std::string> fields = fieldsOf(steps[i]);
        jobjectArray step =
            env->NewObjectArray(static_cast<jsize>(fields.size()), java.string, nullptr);
        if (!step)
            return nullptr;
        for (size_t f = 0; f < fields.size(); ++f) {
            jstring text = javaString(env, fields[f]);
            if (!text)
                return nullptr;
            env->SetObjectArrayElement(step, static_cast<jsize>(f), text);
            env->DeleteLocalRef(text);
        }
        env->SetObjectArrayElement(all, static_cast<jsize>(i), step);
        env->DeleteLocalRef(step);
    }
    return all;
}

jclass globalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (!local)
        return nullptr;
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

bool resolve(JNIEnv* env) {
    java.string = globalClass(env, "java/lang/String");
    java.integer = globalClass(env, "java/lang/Integer");
    java.longClass = globalClass(env, "java/lang/Long");
    java.floatClass = globalClass(env, "java/lang/Float");
    java.doubleClass = globalClass(env, "java/lang/Double");
    java.boolean = globalClass(env, "java/lang/Boolean");
    java.illegalState = globalClass(env, "java/lang/IllegalStateException");
    java.illegalArgument = globalClass(env, "java/lang/IllegalArgumentException");
    java.stringArray = globalClass(env, "[Ljava/lang/String;");
    if (!java.stringArray || !java.string || !java.integer || !java.longClass || !java.floatClass ||
        !java.doubleClass || !java.boolean || !java.illegalState || !java.illegalArgument)
        return false;
    java.intValue = env->GetMethodID(java.integer, "intValue", "()I");
    java.longValue = env->GetMethodID(java.longClass, "longValue", "()J");
    java.floatValue = env->GetMethodID(java.floatClass, "floatValue", "()F");
    java.doubleValue = env->GetMethodID(java.doubleClass, "doubleValue", "()D");
    java.booleanValue = env->GetMethodID(java.boolean, "booleanValue", "()Z");
    java.illegalStateNew = env->GetMethodID(java.illegalState, "<init>", "(Ljava/lang/String;)V");
    java.illegalArgumentNew =
        env->GetMethodID(java.illegalArgument, "<init>", "(Ljava/lang/String;)V");
    return java.intValue && java.longValue && java.floatValue && java.doubleValue &&
           java.booleanValue && java.illegalStateNew && java.illegalArgumentNew;
}

void release(JNIEnv* env) {
    for (jclass* c :
         {&java.stringArray, &java.string, &java.integer, &java.longClass, &java.floatClass,
          &java.doubleClass, &java.boolean, &java.illegalState, &java.illegalArgument}) {
        if (*c)
            env->DeleteGlobalRef(*c);
        *c = nullptr;
    }
}

#define CB_NATIVE(javaName, function, signature)                   \
    JNINativeMethod {                                              \
        const_cast<char*>(javaName), const_cast<char*>(signature), \
            reinterpret_cast<void*>(&function)                     \
    }

}  // namespace
}  // namespace cb::app

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    using namespace cb::app;
    void* envp = nullptr;
    if (vm->GetEnv(&envp, JNI_VERSION_1_6) != JNI_OK)
        return JNI_ERR;
    auto* env = static_cast<JNIEnv*>(envp);
    java.vm = vm;
    if (!resolve(env)) {
        env->ExceptionClear();
        release(env);
        return JNI_ERR;
    }
    jclass lib = env->FindClass("citybus/host/GameLib");
    if (!lib) {
        release(env);
        return JNI_ERR;  // NoClassDefFoundError stays pending for the loader to report
    }
    const JNINativeMethod methods[] = {
        CB_NATIVE("create", nativeCreate, "(Ljava/lang/String;Ljava/lang/String;Z)J"),
        CB_NATIVE("destroy", nativeDestroy, "(J)V"),
        CB_NATIVE("frame", nativeFrame, "(JD)I"),
        CB_NATIVE("sendMessage", nativeSendMessage,
                  "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/Object;)Z"),
        CB_NATIVE("pointer", nativePointer, "(JIFFI)Z"),
        CB_NATIVE("key", nativeKey, "(JLjava/lang/String;)Z"),
        CB_NATIVE("pause", nativePause, "(J)V"),
        CB_NATIVE("resume", nativeResume, "(J)V"),
        CB_NATIVE("resize", nativeResize, "(JII)Z"),
        CB_NATIVE("state", nativeState, "(JLjava/lang/String;)Ljava/lang/String;"),
        CB_NATIVE("script", nativeScript, "(Ljava/lang/String;)[[Ljava/lang/String;"),
    };
    const jint registered =
        env->RegisterNatives(lib, methods, static_cast<jint>(sizeof methods / sizeof methods[0]));
    env->DeleteLocalRef(lib);
    if (registered != JNI_OK) {
        release(env);
        return JNI_ERR;
    }
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*) {
    void* envp = nullptr;
    if (vm->GetEnv(&envp, JNI_VERSION_1_6) == JNI_OK)
        cb::app::release(static_cast<JNIEnv*>(envp));
}
