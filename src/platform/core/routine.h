// Timed routines: C++20 coroutines owned by a component.
//
//     cb::Routine Blinker::blink() {
//         while (true) {
//             co_await cb::waitSeconds(0.5);      // game seconds: frozen at time scale 0
//             lamp->setActive(!lamp->activeSelf());
//         }
//     }
//     ...  startRoutine(blink());
//
// Starting a routine runs it to its first suspension. Each wait lasts at least until the
// next frame's routine phase. A routine ends when it returns, when it is stopped, or
// when its owner is disabled, deactivated or destroyed; its frame (and so its locals)
// is destroyed then. An exception escaping it is logged and ends only that routine.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace cb {

enum class WaitKind { None, NextFrame, Seconds, RealSeconds, Until };

// What a suspended routine waits for; written by the awaiter, read by the world.
struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;                 // game or real time at which the wait ends
    uint64_t frame = 0;               // frame in which the routine suspended
    std::function<bool()> condition;  // older form of an Until wait; used when `test` is unset
    // An Until wait's condition, stored in the awaiter (which lives in the coroutine frame
    // for the whole wait), so that waiting allocates nothing.
    bool (*test)(void*) = nullptr;
    void* testContext = nullptr;
};

class Routine {
  public:
    struct promise_type {
        WaitState wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    ~Routine() { reset(); }

    // Hands the coroutine to the scheduler.
    Handle release() { return std::exchange(handle_, nullptr); }

  private:
    explicit Routine(Handle h) : handle_(h) {}
    void reset() {
        if (handle_)
            handle_.destroy();
        handle_ = nullptr;
    }
    Handle handle_;
};

// Identifies a started routine so that it can be stopped; 0 is none.
using RoutineId = uint64_t;

namespace detail {
// Current clock readings for the awaiters; set by the world before it resumes a routine.
struct RoutineClock {
    static inline double gameTime = 0;
    static inline double realTime = 0;
    static inline uint64_t frame = 0;
};

// Waits of a kind and a duration; the end time is taken when the routine suspends.
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        WaitState& w = h.promise().wait;
        w.kind = kind;
        w.frame = RoutineClock::frame;
        w.until = kind == WaitKind::RealSeconds ? RoutineClock::realTime + seconds
                                                : RoutineClock::gameTime + seconds;
        w.test = nullptr;
        w.testContext = nullptr;
        w.condition = nullptr;
    }
    void await_resume() const noexcept {}
};

template <class F>
struct IsNullable : std::is_pointer<F> {};
template <class R>
struct IsNullable<std::function<R()>> : std::true_type {};

template <class F>
struct UntilAwaiter {
    F condition;
    // An empty condition holds at once.
    static bool test(void* self) {
        F& f = static_cast<UntilAwaiter*>(self)->condition;
        if constexpr (IsNullable<F>::value) {
            if (!f)
                return true;
        }
        return static_cast<bool>(f());
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        WaitState& w = h.promise().wait;
        w.kind = WaitKind::Until;
        w.frame = RoutineClock::frame;
        w.test = &UntilAwaiter::test;
        w.testContext = this;
        w.condition = nullptr;
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Waits until the next frame.
inline detail::WaitAwaiter waitFrame() {
    return {WaitKind::NextFrame, 0};
}
// Waits `seconds` of game time (scaled by the time scale).
inline detail::WaitAwaiter waitSeconds(double seconds) {
    return {WaitKind::Seconds, seconds};
}
// Waits `seconds` of real time, which runs on at time scale 0.
inline detail::WaitAwaiter waitRealSeconds(double seconds) {
    return {WaitKind::RealSeconds, seconds};
}
// Waits until `condition()` holds; checked once per frame, from the next frame on. The
// condition is kept in the routine's own frame, so waiting allocates nothing. A condition
// that throws ends the routine, with the error logged.
// With g++ 12 a temporary inside a co_await expression can be destroyed twice, so a
// condition written in place must capture only plain values and pointers; name the
// lambda first when it holds an owning capture such as a shared_ptr:
//     auto done = [op] { return op->isDone(); };
//     co_await waitUntil(done);
template <class F>
detail::UntilAwaiter<std::decay_t<F>> waitUntil(F&& condition) {
    return {std::forward<F>(condition)};
}

}  // namespace cb
