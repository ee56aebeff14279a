/*
 * Carries host calls into Java and turns failures there into HostError. The JniHost constructor
 * resolves the activity once and keeps the first obstacle in unavailable_. call() then converts
 * its argument, checks that reason, gets the current thread's environment, finds the method ID in
 * a locked cache and invokes it. JNI permits few functions while an exception is pending, so steps
 * that can raise one are checked, and the exception cleared, before further Java work.
 */
#include "platform/host/jni/jni_host.h"

#include <cstdint>
#include <utility>

#include "platform/core/log.h"

namespace cb {

// Decodes one character per round and gives up on the whole text at the first malformed one. For
// example F0 9F 98 80 builds up 0x1F600; less 0x10000 that is 0xF600, whose upper bits 0x3D and
// lower ten bits 0x200 give the pair D83D DE00.
std::optional<std::u16string> utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 needs bytes, so this reserve suffices.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        size_t len = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 < 0xE0) {
            cp = b0 & 0x1F;
            len = 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            cp = b0 & 0x0F;
            len = 3;
        } else if (b0 >= 0xF0 && b0 < 0xF5) {
            cp = b0 & 0x07;
            len = 4;
        } else {
            // Bytes 80 to BF only continue a character, C0 and C1 could only begin overlong forms,
            // and F5 upward would pass U+10FFFF.
            return std::nullopt;
        }
        // A character cut off by the end of the text is refused before its missing bytes are read.
        if (text.size() - i < len)
            return std::nullopt;
        for (size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return std::nullopt;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment
            // steps over the low half, which is already used.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // The replacement is then written as the three bytes EF BF BD.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

namespace {

// A local reference, deleted when this goes.
class LocalRef {
  public:
    LocalRef(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        // JNI allows DeleteLocalRef while an exception is pending, so this may run at any point of
        // a failure.
        if (ref_)
            env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    template <class T = jobject>
    T get() const {
        return static_cast<T>(ref_);
    }
    explicit operator bool() const { return ref_ != nullptr; }

  private:
    JNIEnv* env_;
    jobject ref_;
};

// The throwable's toString(); never leaves an exception pending.
std::string describe(JNIEnv* env, jthrowable thrown) {
    // The caller must have cleared the exception already, because the lookups below are not
    // allowed with one pending. toString() is Java code and may itself throw; that exception is
    // cleared too and this fixed text stands in.
    const std::string unknown = "a Java exception";
    LocalRef cls(env, env->GetObjectClass(thrown));
    jmethodID toString = env->GetMethodID(cls.get<jclass>(), "toString", "()Ljava/lang/String;");
    if (!toString) {
        env->ExceptionClear();
        return unknown;
    }
    LocalRef text(env, env->CallObjectMethod(thrown, toString));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return unknown;
    }
    if (!text)
        return unknown;
    const auto str = text.get<jstring>();
    const jsize length = env->GetStringLength(str);
    std::u16string chars(static_cast<size_t>(length), u'\0');
    static_assert(sizeof(jchar) == sizeof(char16_t));
    // The region call copies the characters into our buffer, so there is nothing to release
    // afterwards.
    env->GetStringRegion(str, 0, length, reinterpret_cast<jchar*>(chars.data()));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return unknown;
    }
    return utf16ToUtf8(chars);
}

// A pending Java exception becomes a HostError (thrown after clearing it, so the caller's
// references can be released on the way out).
void throwIfPending(JNIEnv* env, std::string_view method, const char* step) {
    if (!env->ExceptionCheck())
        return;
    // The throwable is fetched before clearing, since afterwards the VM no longer reports it, and
    // cleared before describe() calls into Java. Its reference is deleted by hand ahead of the
    // throw.
    auto thrown = static_cast<jthrowable>(env->ExceptionOccurred());
    env->ExceptionClear();
    std::string what = describe(env, thrown);
    env->DeleteLocalRef(thrown);
    throw HostError(cat("host call ", method, " failed ", step, ": ", what));
}

// Detaches, when its thread ends, the thread that attachedEnv() attached.
struct ThreadAttachment {
    // Stays null on a thread that was attached already, so a Java thread, or one attached by other
    // code, is not detached here.
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm)
            vm->DetachCurrentThread();
    }
};
thread_local ThreadAttachment threadAttachment;

// A Java exception pending now, as text; clears it.
std::string takePending(JNIEnv* env) {
    // Needs a pending exception: describe() asks for the class of what is fetched here, which must
    // not be null.
    auto thrown = static_cast<jthrowable>(env->ExceptionOccurred());
    env->ExceptionClear();
    std::string what = describe(env, thrown);
    env->DeleteLocalRef(thrown);
    return what;
}

}  // namespace

JNIEnv* attachedEnv(JavaVM& vm) {
    void* env = nullptr;
    const jint rc = vm.GetEnv(&env, JNI_VERSION_1_6);
    if (rc == JNI_OK)
        return static_cast<JNIEnv*>(env);
    // Only a detached thread can be helped by attaching; other results, such as an unsupported JNI
    // version, end in null.
    if (rc != JNI_EDETACHED)
        return nullptr;
    JavaVMAttachArgs args{};
    args.version = JNI_VERSION_1_6;
    args.name = const_cast<char*>("citybus-host");
    args.group = nullptr;
    // A daemon thread does not hold up the VM's shutdown.
    if (vm.AttachCurrentThreadAsDaemon(&env, &args) != JNI_OK)
        return nullptr;
    threadAttachment.vm = &vm;
    return static_cast<JNIEnv*>(env);
}

JniHost::JniHost(JavaVM& vm, JniHostConfig config) : vm_(vm), config_(std::move(config)) {
    JNIEnv* env = attachedEnv(vm_);
    if (!env) {
        unavailable_ = "the thread that made the bridge cannot be attached";
        return;
    }
    // This exception belongs to the code that called us, so it is left pending.
    if (env->ExceptionCheck()) {
        unavailable_ = "a Java exception was pending when the bridge was made";
        return;
    }
    LocalRef player(env, env->FindClass(config_.playerClass.c_str()));
    if (env->ExceptionCheck() || !player) {
        unavailable_ = cat("no class ", config_.playerClass, ": ",
                           env->ExceptionCheck() ? takePending(env) : std::string("not found"));
        return;
    }
    jfieldID field = env->GetStaticFieldID(player.get<jclass>(), config_.activityField.c_str(),
                                           config_.activityType.c_str());
    if (env->ExceptionCheck() || !field) {
        unavailable_ =
            cat("no field ", config_.activityField, " of type ", config_.activityType, ": ",
                env->ExceptionCheck() ? takePending(env) : std::string("not found"));
        return;
    }
    LocalRef activity(env, env->GetStaticObjectField(player.get<jclass>(), field));
    if (env->ExceptionCheck()) {
        unavailable_ = cat("reading the current activity: ", takePending(env));
        return;
    }
    if (!activity) {
        unavailable_ = "there is no current activity";
        return;
    }
    LocalRef activityClass(env, env->GetObjectClass(activity.get()));
    // Local references are valid only on this thread and until its native call returns; global
    // ones let call() use the activity later and from other threads.
    player_ = static_cast<jclass>(env->NewGlobalRef(player.get()));
    activity_ = env->NewGlobalRef(activity.get());
    activityClass_ = static_cast<jclass>(env->NewGlobalRef(activityClass.get()));
    // NewGlobalRef gives null when memory runs out. Those that were made are still released by the
    // destructor.
    if (!player_ || !activity_ || !activityClass_)
        unavailable_ = "the VM has no room for the bridge's references";
}

JniHost::~JniHost() {
    // Destruction may happen on a different thread from construction, so the environment is
    // fetched anew.
    JNIEnv* env = attachedEnv(vm_);
    if (!env)
        return;
    for (jobject ref :
         {static_cast<jobject>(activityClass_), activity_, static_cast<jobject>(player_)}) {
        // All three are null if the constructor stopped early.
        if (ref)
            env->DeleteGlobalRef(ref);
    }
}

// The cache is keyed by name and by whether a string is passed, as the two overloads of one name
// have different IDs. An ID stays valid while its class is loaded, which activityClass_ ensures. A
// failed lookup throws before anything is stored, so the next call searches again.
jmethodID JniHost::method(JNIEnv* env, std::string_view name, bool withString) {
    std::lock_guard lock(methodsMutex_);
    for (const Method& m : methods_) {
        if (m.withString == withString && m.name == name)
            return m.id;
    }
    const std::string text(name);
    jmethodID id = env->GetMethodID(activityClass_, text.c_str(),
                                    withString ? "(Ljava/lang/String;)V" : "()V");
    throwIfPending(env, name, "finding the method");
    if (!id)
        throw HostError(cat("host call ", name, ": no such method"));
    methods_.push_back({text, withString, id});
    return id;
}

void JniHost::call(std::string_view method, const std::optional<std::string>& arg) {
    std::optional<std::u16string> text;
    if (arg) {
        // The argument is checked first, so malformed text is reported even when the activity is
        // unavailable.
        text = utf8ToUtf16(*arg);
        if (!text)
            throw HostError(cat("host call ", method, ": the argument is not UTF-8"));
        // NewString takes its length as a signed 32-bit number, which a longer text would
        // overflow.
        if (text->size() > static_cast<size_t>(INT32_MAX))
            throw HostError(cat("host call ", method, ": the argument is too long"));
    }
    if (!unavailable_.empty())
        throw HostError(cat("host call ", method, ": ", unavailable_));
    JNIEnv* env = attachedEnv(vm_);
    if (!env)
        throw HostError(cat("host call ", method, ": cannot attach the thread"));
    if (env->ExceptionCheck())
        throw HostError(cat("host call ", method, ": a Java exception is already pending"));

    // `this->` is needed because the parameter `method` hides the member function.
    jmethodID id = this->method(env, method, text.has_value());
    if (text) {
        LocalRef jtext(env, env->NewString(reinterpret_cast<const jchar*>(text->data()),
                                           static_cast<jsize>(text->size())));
        // Creating the string can fail for lack of memory; the host method must not be called with
        // that exception pending.
        throwIfPending(env, method, "making its argument");
        env->CallVoidMethod(activity_, id, jtext.get<jstring>());
        throwIfPending(env, method, "in the host");
    } else {
        env->CallVoidMethod(activity_, id);
        throwIfPending(env, method, "in the host");
    }
}

}  // namespace cb
