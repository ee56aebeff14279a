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
#include <utility>

namespace cb {

enum class WaitKind { None, NextFrame, Seconds, RealSeconds, Until };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;        // game or real time at which the wait ends
    uint64_t frame = 0;      // frame in which the routine suspended
    std::function<bool()> condition;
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
        if (handle_) handle_.destroy();
        handle_ = nullptr;
    }
    Handle handle_;
};

// Identifies a started routine so that it can be stopped; 0 is none.
using RoutineId = uint64_t;

namespace detail {
// Current clock readings for the awaiters; set by the world that runs the frame.
struct RoutineClock {
    static inline double gameTime = 0;
    static inline double realTime = 0;
    static inline uint64_t frame = 0;
};

struct WaitAwaiter {
    WaitState state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        state.frame = RoutineClock::frame;
        h.promise().wait = std::move(state);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Waits until the next frame.
inline detail::WaitAwaiter waitFrame() { return {{WaitKind::NextFrame, 0, 0, {}}}; }
// Waits `seconds` of game time (scaled by the time scale).
inline detail::WaitAwaiter waitSeconds(double seconds) {
    return {{WaitKind::Seconds, detail::RoutineClock::gameTime + seconds, 0, {}}};
}
// Waits `seconds` of real time, which runs on at time scale 0.
inline detail::WaitAwaiter waitRealSeconds(double seconds) {
    return {{WaitKind::RealSeconds, detail::RoutineClock::realTime + seconds, 0, {}}};
}
// Waits until `condition` holds; checked once per frame, from the next frame on.
inline detail::WaitAwaiter waitUntil(std::function<bool()> condition) {
    return {{WaitKind::Until, 0, 0, std::move(condition)}};
}

}  // namespace cb
