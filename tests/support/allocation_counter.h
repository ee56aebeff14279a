// Counts heap allocations, for checks that a frame path allocates nothing in steady state.
// Include from exactly one file of a test program: it replaces the global new and delete.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace cb::testing {

inline std::atomic<bool> gCountAllocations{false};
inline std::atomic<long> gAllocations{0};

// Allocations made while alive, except while paused (for a test's own set-up work).
class AllocationCount {
  public:
    AllocationCount() {
        gAllocations = 0;
        gCountAllocations = true;
    }
    ~AllocationCount() { gCountAllocations = false; }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    void pause() { gCountAllocations = false; }
    void resume() { gCountAllocations = true; }
    long operator()() const { return gAllocations.load(); }
};

inline void* countedAllocation(std::size_t n) {
    if (gCountAllocations.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace cb::testing

// The replacements pair malloc with free; the compiler cannot see that and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    return cb::testing::countedAllocation(n);
}
void* operator new[](std::size_t n) {
    return cb::testing::countedAllocation(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
