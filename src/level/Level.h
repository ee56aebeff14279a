// The running level's task list: one entry per child of the level object plus the end
// marker, and the index of the current entry.
#pragma once

#include <cstdint>
#include <vector>

#include "level/Task.h"
#include "platform/core/handle.h"

namespace cb {

class SceneObject;

struct Level {
    // One slot per task object, then a last slot that is always none (the end marker).
    std::vector<Task> m_Tasks;
    // Same length; the last slot is empty.
    std::vector<Ref<SceneObject>> m_TaskObjects;
    // -1 before the first task.
    int32_t currentTaskNo = -1;

    // The end marker has been reached.
    bool areAllTasksComplete() const;
    // The current entry is a child that names no task kind (it is skipped).
    bool isACharacter() const;
    void InitializeLevel() { currentTaskNo = -1; }

  private:
    bool atNoneEntry() const;
    bool atLastIndex() const;
};

}  // namespace cb
