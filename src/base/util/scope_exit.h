#pragma once
// Runs an action when a scope ends, whichever way it ends: state that others wait on (a workspace's
// running job, its deploy state) must be closed even when the work fails.
#include <functional>
#include <utility>

namespace base::util {

class ScopeExit {
  public:
    explicit ScopeExit(std::function<void()> onExit) : onExit_(std::move(onExit)) {}
    // What the action throws is logged on the debug log, never passed on from a destructor.
    ~ScopeExit();
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    std::function<void()> onExit_;
};

}  // namespace base::util
