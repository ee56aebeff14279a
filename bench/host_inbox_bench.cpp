// The host's inbox: what a post costs a host thread, alone and with three more threads
// posting at once, while the game thread takes a frame's worth at a time. On the
// development machine (release, busy): 64 posts and a take about 0.9 us (15 ns a message);
// a post alone 19 ns; four threads posting at once about 130 ns a post.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/host/host_inbox.h"

namespace cb {
namespace {

HostInput reward() {
    HostInput in;
    in.object = "Shop";
    in.name = "GetCashReward";
    return in;
}

// One thread posts a frame's worth (64) and takes them, as a host and the game would in turn.
void BM_InboxPostThenTake(benchmark::State& state) {
    HostInbox inbox;
    std::vector<HostInput> taken;
    taken.reserve(inbox.capacity());
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(inbox.post(reward()));
        inbox.take(taken);
        benchmark::DoNotOptimize(taken.data());
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_InboxPostThenTake);

// Posts from each benchmark thread; thread 0 also takes, as the game thread does.
void BM_InboxContendedPost(benchmark::State& state) {
    static HostInbox inbox(4096);
    static std::vector<HostInput> taken;
    long refused = 0;
    for (auto _ : state) {
        if (!inbox.post(reward()))
            ++refused;
        if (state.thread_index() == 0 && inbox.size() > 1024)
            inbox.take(taken);
    }
    state.counters["refused"] =
        benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgThreads);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InboxContendedPost)->Threads(1)->Threads(4);

}  // namespace
}  // namespace cb
