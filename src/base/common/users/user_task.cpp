#include "base/common/users/user_task.h"

#include "base/common/http/request_exception.h"
#include "base/util/string_util.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace base::common::users {

namespace {}  // namespace

const std::string& UserTaskStatus::toString() const {
    static const std::string TEXTS[] = {"idle", "running", "success", "error"};
    return TEXTS[value_];
}

std::string UserTask::result() const {
    std::lock_guard lock(resultMtx_);
    return result_;
}

void UserTask::setResult(std::string result) {
    std::lock_guard lock(resultMtx_);
    result_ = std::move(result);
}

void UserTask::run(const Callback& callback) {
    setStatus(UserTaskStatus::running);
    try {
        auto [ok, text] = http::withRequestErrors(callback);
        setResult(std::move(text));
        setStatus(ok ? UserTaskStatus::success : UserTaskStatus::error);
    } catch (const std::exception& e) {
        setResult(util::exceptionClassName(e) + ": " + e.what());
        setStatus(UserTaskStatus::error);
    } catch (...) {
        // Not an ordinary failure: it travels on, but the key must not stay busy for ever.
        setResult("Unknown exception");
        setStatus(UserTaskStatus::error);
        throw;
    }
}

}  // namespace base::common::users
