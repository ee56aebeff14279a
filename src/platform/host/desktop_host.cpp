/*
 * Answers the game's host calls on the desktop. call() records each one through RecordingHost and,
 * for a video, queues an entry with its end time. frameInput() later takes out the entries that
 * are due, and finish() turns each into one operation on an active component of the type its
 * outcome names. attach() supplies the world whose clock times the videos and whose frames end
 * them.
 */
#include "platform/host/desktop_host.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/host/app_quit.h"

namespace cb {

const std::vector<VideoOutcome>& defaultVideoOutcomes() {
    static const std::vector<VideoOutcome> outcomes = {
        {"coin", "VehicleSelection", "GetCashReward", "NoCashRewardForUser"},
        {"unlockLevel", "LevelMenuController", "GetReward", "NoRewardForUser"},
    };
    return outcomes;
}

DesktopHost::DesktopHost(DesktopHostOptions options, std::vector<VideoOutcome> outcomes)
    : options_(options), outcomes_(std::move(outcomes)) {
    onCall = [](const Call& c) {
        logInfo("host: ", c.method, c.arg ? cat("(", *c.arg, ")") : std::string(),
                c.failed ? " failed" : "");
    };
}

DesktopHost::~DesktopHost() {
    detach();
}

void DesktopHost::attach(World& world) {
    // Leaves the previous world first, which also drops its videos: their end times were measured
    // on that world's clock.
    detach();
    world_ = &world;
    world.addSystem(*this);
}

void DesktopHost::detach() {
    if (world_)
        world_->removeSystem(*this);
    world_ = nullptr;
    playing_.clear();
}

void DesktopHost::call(std::string_view method, const std::optional<std::string>& arg) {
    // Since this throws on failure, a failed "showVideo" queues nothing and a failed "exit" does
    // not quit.
    RecordingHost::call(method, arg);  // records and tells onCall; throws when told to fail
    if (method == "exit") {
        if (world_)
            quitApp(*world_, "the host's exit");
        return;
    }
    if (method != "showVideo" || !arg)
        return;
    const double now = world_ ? world_->clock().realTime() : 0;
    // At real time 12 with videoSeconds 2.5 the video ends at 14.5; a negative length counts as 0.
    // Availability is stored with the entry, so later setOptions() calls leave it unchanged.
    const double seconds = std::max(0.0, options_.videoSeconds);
    playing_.push_back({*arg, now + seconds, options_.videosAvailable});
    if (!options_.videosAvailable)
        logInfo("host: no video available for ", *arg);
}

void DesktopHost::frameInput(World& world) {
    if (playing_.empty())
        return;
    // A video started this frame may end this frame (0 seconds); one started while an
    // outcome is being sent waits for the next frame.
    const double now = world.clock().realTime();
    due_.clear();
    // Due entries leave playing_ before any outcome is sent, because an operation may start
    // another video and grow playing_ during the loop.
    std::erase_if(playing_, [&](const Playing& p) {
        if (p.endsAt > now)
            return false;
        due_.push_back(p);
        return true;
    });
    for (const Playing& video : due_)
        finish(world, video);
    due_.clear();
}

void DesktopHost::finish(World& world, const Playing& video) {
    const auto outcome = std::find_if(outcomes_.begin(), outcomes_.end(),
                                      [&](const VideoOutcome& o) { return o.type == video.type; });
    if (outcome == outcomes_.end()) {
        logWarning("host: video type \"", video.type, "\" has no reward");
        return;
    }
    const std::string& op = video.watched ? outcome->reward : outcome->noReward;
    Component* screen = findActiveComponent(world, outcome->component);
    if (!screen) {
        logWarning("host: video ", video.type, " ended, but no ", outcome->component,
                   " is active to take ", op);
        return;
    }
    logInfo("host: video ", video.type,
            video.watched ? " watched: " : " not shown: ", outcome->component, ".", op);
    applyMessage(world, screen->object().name(), op);
}

}  // namespace cb
