/*
 * A thread-local pointer to the innermost open scope, with each scope remembering the one around
 * it, forms a per-thread stack whose top receives the failures.
 */
#include "base/common/repos/change_read_failures.h"

namespace base::common::repos {

namespace {

thread_local ChangeReadFailures::Scope* openScope = nullptr;

}  // namespace

void ChangeReadFailures::add(const std::string& repo, const std::string& reason) {
    if (openScope != nullptr) {
        openScope->failures_.emplace_back(repo, reason);
    }
}

ChangeReadFailures::Scope::Scope() : outer_(openScope) {
    openScope = this;
}

ChangeReadFailures::Scope::~Scope() {
    // Scopes have to close in reverse order of opening, or this would restore the wrong one.
    openScope = outer_;
}

}  // namespace base::common::repos
