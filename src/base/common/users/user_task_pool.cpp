#include "base/common/users/user_task_pool.h"

#include <stdexcept>
#include <utility>

namespace base::common::users {

void UserTaskPool::createTask(const std::string& key, std::shared_ptr<UserTask> task) {
    std::lock_guard lock(poolLock_);
    taskMap_[key] = std::move(task);
}

bool UserTaskPool::tryCreateTask(const std::string& key, std::shared_ptr<UserTask> task) {
    if (!task) {
        throw std::invalid_argument("Task must not be null");
    }
    std::lock_guard lock(poolLock_);
    if (auto it = taskMap_.find(key);
        it != taskMap_.end() && it->second && it->second->status() == UserTaskStatus::running) {
        return false;
    }
    // Busy from now on: a second caller arriving before the job starts is refused too.
    task->setStatus(UserTaskStatus::running);
    taskMap_[key] = std::move(task);
    return true;
}

bool UserTaskPool::tryCreateTaskIfAbsent(const std::string& key, std::shared_ptr<UserTask> task) {
    if (!task) {
        throw std::invalid_argument("Task must not be null");
    }
    std::lock_guard lock(poolLock_);
    if (auto it = taskMap_.find(key); it != taskMap_.end() && it->second) {
        return false;
    }
    taskMap_[key] = std::move(task);
    return true;
}

bool UserTaskPool::hasTask(const std::string& key) const {
    std::lock_guard lock(poolLock_);
    return taskMap_.contains(key);
}

std::shared_ptr<UserTask> UserTaskPool::getTask(const std::string& key) const {
    std::lock_guard lock(poolLock_);
    auto it = taskMap_.find(key);
    if (it == taskMap_.end()) {
        throw std::out_of_range("No task under key '" + key + "'");
    }
    return it->second;
}

UserTaskStatus UserTaskPool::getTaskStatus(const std::string& key) const {
    std::lock_guard lock(poolLock_);
    auto it = taskMap_.find(key);
    if (it == taskMap_.end() || !it->second) {
        return UserTaskStatus::idle;
    }
    return it->second->status();
}

void UserTaskPool::removeTask(const std::string& key) {
    std::lock_guard lock(poolLock_);
    taskMap_.erase(key);
}

}  // namespace base::common::users
