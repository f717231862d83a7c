/*
 * Converts a task status to its name and back through one shared list of names.
 */
#include "base/task/consistency/task_status.h"

#include <array>
#include <stdexcept>

namespace base::task::consistency {

namespace {

// The order must match the Value enum, because positions serve as values: index 2 is CHECKING in
// both directions.
const std::array<std::string, 5>& names() {
    static const std::array<std::string, 5> ALL{"UN_CHECK", "CHECK_INIT", "CHECKING", "ERROR", "DONE"};
    return ALL;
}

}  // namespace

const std::string& TaskStatus::toString() const {
    return names()[value_];
}

TaskStatus TaskStatus::fromStr(const std::string& text) {
    for (std::size_t i = 0; i < names().size(); ++i) {
        if (names()[i] == text) {
            return TaskStatus(static_cast<Value>(i));
        }
    }
    // Reached for any text that is not an exact match, including the empty one.
    throw std::runtime_error("Invalid task status '" + text + "'");
}

}  // namespace base::task::consistency
