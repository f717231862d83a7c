#pragma once
// One long-running background job of a user (package build, clone or pull of repositories) and the
// state that later requests read about it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "base/util/json/fast_json_object.h"

namespace base::common::users {

class UserTaskStatus {
  public:
    enum Value : std::uint8_t { idle, running, success, error };

    constexpr UserTaskStatus(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    // "idle", "running", "success", "error".
    const std::string& toString() const;

    constexpr bool operator==(const UserTaskStatus& other) const = default;

  private:
    Value value_;
};

class UserTask {
  public:
    // The job: (ok, text); text is the message for the user or the failure.
    using Callback = std::function<std::pair<bool, std::string>()>;

    UserTask() = default;
    UserTask(const UserTask&) = delete;
    UserTask& operator=(const UserTask&) = delete;

    UserTaskStatus status() const { return UserTaskStatus(status_.load(std::memory_order_acquire)); }
    // For owners that mark the task themselves (a watchdog, a job run inside its request).
    void setStatus(UserTaskStatus status) { status_.store(status.value(), std::memory_order_release); }

    std::string result() const;
    void setResult(std::string result);

    // Runs the job in the calling thread: running, then success or error by the job's answer. An exception
    // of the job becomes error with "<class name>: <message>" as result and does not leave run. The result
    // is stored before the final status, so a reader that sees the final status sees the final result.
    void run(const Callback& callback);

    // Facts about the job, stored by its creator before the task is published to the pool and only read
    // afterwards.
    util::json::FastJsonObject data;

  private:
    std::atomic<UserTaskStatus::Value> status_{UserTaskStatus::idle};
    mutable std::mutex resultMtx_;
    std::string result_;
};

}  // namespace base::common::users
