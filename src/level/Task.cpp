/*
 * Maps task kinds to their names in level_texts and finds a kind again by searching an object's
 * name for them.
 */
#include "level/Task.h"

#include <array>

#include "level/level_texts.h"

namespace cb {

namespace {
constexpr std::array kKindsInSearchOrder = {Task::none, Task::DrivingTask, Task::PickingTask,
                                            Task::DroppingTask};
}

std::string_view taskName(Task task) {
    switch (task) {
        case Task::none:
            return level_texts::kTaskNone;
        case Task::DrivingTask:
            return level_texts::kTaskDriving;
        case Task::PickingTask:
            return level_texts::kTaskPicking;
        case Task::DroppingTask:
            return level_texts::kTaskDropping;
    }
    // Reached only by a value that is none of the enumerators.
    return level_texts::kTaskNone;
}

Task taskKindOf(std::string_view objectName) {
    for (Task kind : kKindsInSearchOrder) {
        // A match anywhere counts, so "DrivingTask (2)" gives DrivingTask.
        if (objectName.find(taskName(kind)) != std::string_view::npos)
            return kind;
    }
    return Task::none;
}

}  // namespace cb
