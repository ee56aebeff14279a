// The JNI host against a real JVM running the project's Java host, with -Xcheck:jni.
// Everything the VM prints goes through a hook; a test fails on any JNI warning.
#include <gtest/gtest.h>

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/jni/jni_host.h"

// Under the sanitizers (ignored otherwise): the VM raises SIGSEGV on purpose (implicit
// null checks, safepoint polls) and handles it itself, so the sanitizer must leave those
// signals to it. The VM keeps what it allocates until the process ends; leaks of ours
// are still reported.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
           "allow_user_segv_handler=1";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\nleak:libjava.so\nleak:libzip.so\nleak:libz.so\n";
}

namespace cb {
namespace {

std::mutex vmOutputMutex;
std::string vmOutput;

extern "C" jint JNICALL captureVmOutput(FILE*, const char* format, va_list args) {
    char buffer[2048];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::lock_guard lock(vmOutputMutex);
    vmOutput.append(buffer);
    return n;
}

std::string takeVmOutput() {
    std::lock_guard lock(vmOutputMutex);
    return std::exchange(vmOutput, {});
}

// One VM for the whole program: a process can make only one.
JavaVM* theVm() {
    static JavaVM* vm = [] {
        std::string classPath = std::string("-Djava.class.path=") + CITYBUS_HOST_JAR;
        std::vector<JavaVMOption> options = {
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {classPath.data(), nullptr},
            {const_cast<char*>("-Xmx64m"), nullptr},
            {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureVmOutput)},
        };
        JavaVMInitArgs init{};
        init.version = JNI_VERSION_1_8;
        init.nOptions = static_cast<jint>(options.size());
        init.options = options.data();
        init.ignoreUnrecognized = JNI_FALSE;
        JavaVM* made = nullptr;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&made, reinterpret_cast<void**>(&env), &init) != JNI_OK)
            return static_cast<JavaVM*>(nullptr);
        return made;
    }();
    return vm;
}

JNIEnv* envOf(JavaVM* vm) {
    void* env = nullptr;
    vm->GetEnv(&env, JNI_VERSION_1_6);
    return static_cast<JNIEnv*>(env);
}

std::string javaString(JNIEnv* env, jstring s) {
    const jsize n = env->GetStringLength(s);
    std::u16string chars(static_cast<size_t>(n), u'\0');
    env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(chars.data()));
    return utf16ToUtf8(chars);
}

// Puts a fresh HostActivity into GamePlayer.currentActivity and drives it from the test.
struct JniHostTest : ::testing::Test {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jclass activityClass = nullptr;  // global references, released in TearDown
    jobject activity = nullptr;

    void SetUp() override {
        vm = theVm();
        ASSERT_NE(vm, nullptr) << "the JVM did not start";
        env = envOf(vm);
        takeVmOutput();
        jclass local = env->FindClass("citybus/host/HostActivity");
        ASSERT_NE(local, nullptr);
        activityClass = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        jmethodID make = env->GetMethodID(activityClass, "<init>", "()V");
        jobject made = env->NewObject(activityClass, make);
        ASSERT_FALSE(env->ExceptionCheck());
        activity = env->NewGlobalRef(made);
        env->DeleteLocalRef(made);
        setCurrent(activity);
    }

    void TearDown() override {
        setCurrent(nullptr);
        env->DeleteGlobalRef(activity);
        env->DeleteGlobalRef(activityClass);
        EXPECT_FALSE(env->ExceptionCheck());
        const std::string out = takeVmOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
    }

    void setCurrent(jobject value) {
        jclass player = env->FindClass("citybus/host/GamePlayer");
        ASSERT_NE(player, nullptr);
        jfieldID field =
            env->GetStaticFieldID(player, "currentActivity", "Lcitybus/host/HostActivity;");
        env->SetStaticObjectField(player, field, value);
        env->DeleteLocalRef(player);
        ASSERT_FALSE(env->ExceptionCheck());
    }

    void failOn(const char* method) {
        jmethodID m = env->GetMethodID(activityClass, "failOn", "(Ljava/lang/String;)V");
        jstring name = method ? env->NewStringUTF(method) : nullptr;
        env->CallVoidMethod(activity, m, name);
        ASSERT_FALSE(env->ExceptionCheck());
        if (name)
            env->DeleteLocalRef(name);
    }

    int callerCount() {
        jmethodID m = env->GetMethodID(activityClass, "callerCount", "()I");
        const jint n = env->CallIntMethod(activity, m);
        EXPECT_FALSE(env->ExceptionCheck());
        return n;
    }

    int liveThreadsNamed(const char* name) {
        // Any thread may ask: it attaches itself (as the VM's own "main" or a worker).
        JNIEnv* e = nullptr;
        if (vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6) != JNI_OK)
            return -1;
        jmethodID m =
            e->GetStaticMethodID(activityClass, "liveThreadsNamed", "(Ljava/lang/String;)I");
        jstring text = e->NewStringUTF(name);
        const jint n = e->CallStaticIntMethod(activityClass, m, text);
        e->DeleteLocalRef(text);
        EXPECT_FALSE(e->ExceptionCheck());
        return n;
    }

    std::string callLog() {
        jmethodID m = env->GetMethodID(activityClass, "callLog", "()Ljava/lang/String;");
        auto s = static_cast<jstring>(env->CallObjectMethod(activity, m));
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            return "<callLog failed>";
        }
        std::string out = javaString(env, s);
        env->DeleteLocalRef(s);
        return out;
    }
};

TEST_F(JniHostTest, CallsEachHostMethodByNameWithItsArgument) {
    JniHost host(*vm);
    struct Case {
        const char* method;
        std::optional<std::string> arg;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"ShowAD", std::nullopt, "ShowAD"},
        {"ShowADChangePage", std::nullopt, "ShowADChangePage"},
        {"showVideo", "coin", "showVideo(coin)"},
        {"showVideo", "unlockLevel", "showVideo(unlockLevel)"},
        {"moregame", std::nullopt, "moregame"},
        {"Privacy", std::nullopt, "Privacy"},
        {"exit", std::nullopt, "exit"},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_NO_THROW(host.call(c.method, c.arg));
        expected += std::string(c.logged) + "\n";
        EXPECT_EQ(callLog(), expected);
    }
}

TEST_F(JniHostTest, TextBeyondAsciiArrivesIntact) {
    JniHost host(*vm);
    // Chinese, a character beyond U+FFFF and an embedded zero: JNI's modified UTF-8
    // would get the last two wrong.
    const std::string arg = std::string("清除缓存 \xF0\x9F\x9A\x8C ") + '\0' + "end";
    host.call("showVideo", arg);
    EXPECT_EQ(callLog(), "showVideo(" + arg + ")\n");
}

TEST_F(JniHostTest, AThrowingHostMethodBecomesAHostErrorAndLeavesNothingPending) {
    JniHost host(*vm);
    failOn("ShowAD");
    try {
        host.call("ShowAD", std::nullopt);
        FAIL() << "no HostError";
    } catch (const HostError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("ShowAD"), std::string::npos) << what;
        EXPECT_NE(what.find("java.lang.IllegalStateException: ShowAD is not available"),
                  std::string::npos)
            << what;
    }
    EXPECT_FALSE(env->ExceptionCheck());
    // The method ran (and failed); the others still work.
    host.call("Privacy", std::nullopt);
    EXPECT_EQ(callLog(), "ShowAD\nPrivacy\n");
}

TEST_F(JniHostTest, WhatIsMissingOnTheJavaSideIsAHostError) {
    struct Case {
        const char* name;
        JniHostConfig config;
        const char* method;
        std::optional<std::string> arg;
        const char* says;
    };
    const JniHostConfig plain;
    JniHostConfig noClass = plain, noField = plain, wrongType = plain;
    noClass.playerClass = "citybus/host/NoSuchPlayer";
    noField.activityField = "noSuchField";
    wrongType.activityType = "Ljava/lang/String;";
    const std::vector<Case> cases = {
        {"unknown method", plain, "showBanner", std::nullopt, "NoSuchMethodError"},
        {"string method called bare", plain, "showVideo", std::nullopt, "NoSuchMethodError"},
        {"bare method given a string", plain, "ShowAD", "coin", "NoSuchMethodError"},
        {"no player class", noClass, "ShowAD", std::nullopt, "NoClassDefFoundError"},
        {"no activity field", noField, "ShowAD", std::nullopt, "NoSuchFieldError"},
        {"activity field of another type", wrongType, "ShowAD", std::nullopt, "NoSuchFieldError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JniHost host(*vm, c.config);
        try {
            host.call(c.method, c.arg);
            ADD_FAILURE() << "no HostError";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_FALSE(env->ExceptionCheck());
    }
    EXPECT_EQ(callLog(), "");
}

TEST_F(JniHostTest, NoCurrentActivityIsAHostError) {
    setCurrent(nullptr);
    JniHost host(*vm);
    EXPECT_THROW(host.call("ShowAD", std::nullopt), HostError);
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(JniHostTest, AnArgumentThatIsNotUtf8IsRefusedBeforeJava) {
    JniHost host(*vm);
    for (const std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "a\xFF"}) {
        EXPECT_THROW(host.call("showVideo", bad), HostError);
    }
    EXPECT_EQ(callLog(), "");
}

TEST_F(JniHostTest, APendingExceptionOfSomeoneElseIsNotSwallowed) {
    JniHost host(*vm);
    jclass error = env->FindClass("java/lang/IllegalArgumentException");
    env->ThrowNew(error, "left over");
    env->DeleteLocalRef(error);
    EXPECT_THROW(host.call("ShowAD", std::nullopt), HostError);
    EXPECT_TRUE(env->ExceptionCheck());
    env->ExceptionClear();
    EXPECT_EQ(callLog(), "");
}

// -Xcheck:jni warns once the live local references of a frame exceed its capacity (16
// here) plus a margin of 32; a bridge that kept a single reference per call would pass
// that within 50 calls. First show that a leak is seen at all, then run many good and
// failing calls.
TEST_F(JniHostTest, LeakedLocalReferencesAreSeenByTheCheckedVm) {
    ASSERT_EQ(env->PushLocalFrame(16), 0);
    for (int i = 0; i < 100; ++i)
        env->NewStringUTF("leak");
    env->PopLocalFrame(nullptr);
    const std::string out = takeVmOutput();
    EXPECT_NE(out.find("JNI local refs"), std::string::npos) << out;
}

TEST_F(JniHostTest, ManyCallsGoodAndFailingKeepNoLocalReference) {
    JniHost host(*vm);
    JniHost missing(*vm, JniHostConfig{"citybus/host/NoSuchPlayer", "currentActivity",
                                       "Lcitybus/host/HostActivity;"});
    failOn("moregame");
    ASSERT_EQ(env->PushLocalFrame(16), 0);
    int failures = 0;
    for (int i = 0; i < 500; ++i) {
        host.call("ShowAD", std::nullopt);
        host.call("showVideo", std::string("coin"));
        for (auto* h : {&host, &missing}) {
            try {
                h->call("moregame", std::nullopt);
            } catch (const HostError&) {
                ++failures;
            }
        }
        try {
            host.call("nothing", std::nullopt);
        } catch (const HostError&) {
            ++failures;
        }
    }
    env->PopLocalFrame(nullptr);
    EXPECT_EQ(failures, 1500);
}

TEST_F(JniHostTest, AThreadNotAttachedIsAttachedForTheCall) {
    JniHost host(*vm);
    std::thread other([&] { host.call("showVideo", std::string("coin")); });
    other.join();
    EXPECT_EQ(callLog(), "showVideo(coin)\n");
    // Detached again afterwards: a fresh thread finds itself detached.
    std::thread probe([&] {
        void* e = nullptr;
        EXPECT_EQ(vm->GetEnv(&e, JNI_VERSION_1_6), JNI_EDETACHED);
    });
    probe.join();
}

// A bridge that attached and detached on every call would make a Java thread per call; one
// that never detached would leave a live "citybus-host" thread behind each native thread.
TEST_F(JniHostTest, AThreadItAttachesStaysAttachedForAllItsCallsAndIsDetachedWhenItEnds) {
    JniHost host(*vm);
    constexpr int kCalls = 300;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::thread worker([&] {
            for (int i = 0; i < kCalls; ++i)
                host.call("showVideo", std::string("coin"));
            void* e = nullptr;
            EXPECT_EQ(vm->GetEnv(&e, JNI_VERSION_1_6), JNI_OK);  // still attached
            EXPECT_EQ(liveThreadsNamed("citybus-host"), 1);
        });
        worker.join();
        EXPECT_EQ(liveThreadsNamed("citybus-host"), 0);
    }
    EXPECT_EQ(callerCount(), 3);  // one Java thread for each native thread's calls
}

TEST_F(JniHostTest, TheActivityIsTheOneFoundWhenTheBridgeWasMade) {
    JniHost host(*vm);
    setCurrent(nullptr);  // later changes of the field do not move the bridge
    EXPECT_NO_THROW(host.call("ShowAD", std::nullopt));
    EXPECT_EQ(callLog(), "ShowAD\n");
}

}  // namespace
}  // namespace cb
