// Every text of the level-play subsystem that leaves the code: debug log lines with
// their exact prefixes, the task kind names read from task object names, and the
// animator state of the completion stars.
#pragma once

#include <string_view>

namespace cb::level_texts {

// Task kind names, found inside a task object's name.
inline constexpr std::string_view kTaskNone = "none";
inline constexpr std::string_view kTaskDriving = "DrivingTask";
inline constexpr std::string_view kTaskPicking = "PickingTask";
inline constexpr std::string_view kTaskDropping = "DroppingTask";

// Debug log prefixes.
inline constexpr std::string_view kLogCurrentLevel = "currentLEvel:";
inline constexpr std::string_view kLogTaskKind = "m_level.m_Tasks [i]:";
inline constexpr std::string_view kLogChangeTask = "yo: ";

// Animator state of a completion star.
inline constexpr std::string_view kStarAnimState = "StarAnim";

}  // namespace cb::level_texts
