/*
 * Tells a skipped entry from the end marker: both are none, only position differs.
 */
#include "level/Level.h"

#include "platform/core/scene_object.h"

namespace cb {

bool Level::atNoneEntry() const {
    return currentTaskNo >= 0 && static_cast<size_t>(currentTaskNo) < m_Tasks.size() &&
           m_Tasks[static_cast<size_t>(currentTaskNo)] == Task::none;
}

bool Level::atLastIndex() const {
    // An index of -1 wraps to 0 here, so callers test atNoneEntry() first.
    return static_cast<size_t>(currentTaskNo) + 1 == m_Tasks.size();
}

bool Level::areAllTasksComplete() const {
    if (m_Tasks.empty())
        return false;
    return atNoneEntry() && atLastIndex();
}

bool Level::isACharacter() const {
    if (m_Tasks.empty())
        return false;
    return atNoneEntry() && !atLastIndex();
}

}  // namespace cb
