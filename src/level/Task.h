// The kinds of task a level is made of. A task object's kind is read from its name.
#pragma once

#include <cstdint>
#include <string_view>

namespace cb {

enum class Task : int32_t {
    none = 0,
    DrivingTask = 1,
    PickingTask = 2,
    DroppingTask = 3,
};

// The kind's name as it appears in task object names.
std::string_view taskName(Task task);

// The first kind, in the order none, DrivingTask, PickingTask, DroppingTask, whose name
// occurs in `objectName` (case-sensitive); none when no name occurs. Because none is
// tried first, an object named "none..." is never a task.
Task taskKindOf(std::string_view objectName);

}  // namespace cb
