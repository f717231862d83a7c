#pragma once
// The background tasks of one user, at most one per task key ("build_manifest", "clone_repos").
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/common/users/user_task.h"

namespace base::common::users {

class UserTaskPool {
  public:
    UserTaskPool() = default;
    UserTaskPool(const UserTaskPool&) = delete;
    UserTaskPool& operator=(const UserTaskPool&) = delete;

    // Stores the task under key, replacing any stored one.
    void createTask(const std::string& key, std::shared_ptr<UserTask> task);
    // Check and store in one step: refused (false, nothing changed) while the task stored under key is
    // running. Otherwise the task is marked running and stored, so the key is busy from this moment on,
    // also before the job itself starts; a caller that then fails to start the job removes the task.
    bool tryCreateTask(const std::string& key, std::shared_ptr<UserTask> task);
    // Check and store in one step, refused (false, nothing changed) while any task is stored under key,
    // whatever its status. The task is stored as it is.
    bool tryCreateTaskIfAbsent(const std::string& key, std::shared_ptr<UserTask> task);
    bool hasTask(const std::string& key) const;
    // The stored task; a key without one throws std::out_of_range (callers ask hasTask first).
    std::shared_ptr<UserTask> getTask(const std::string& key) const;
    // The stored task's status, idle when there is none.
    UserTaskStatus getTaskStatus(const std::string& key) const;
    // Forgets the task; a key without one is no error.
    void removeTask(const std::string& key);

  private:
    mutable std::recursive_mutex poolLock_;
    std::map<std::string, std::shared_ptr<UserTask>> taskMap_;
};

}  // namespace base::common::users
