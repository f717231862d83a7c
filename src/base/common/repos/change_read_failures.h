#pragma once
// The repositories whose changes git could not read, each with git's reason, collected on the calling thread
// while a scope is open there: a changed-files answer names them instead of passing for complete.
#include <string>
#include <utility>
#include <vector>

namespace base::common::repos {

class ChangeReadFailures {
  public:
    // (repository name, git's reason), in the order they were met.
    using List = std::vector<std::pair<std::string, std::string>>;

    // Notes a repository in the calling thread's open scope; nothing without one.
    static void add(const std::string& repo, const std::string& reason);

    // Collects what the calling thread meets until it ends (scopes nest: the inner one collects).
    class Scope {
      public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        const List& failures() const { return failures_; }

      private:
        friend class ChangeReadFailures;
        List failures_;
        Scope* outer_;
    };
};

}  // namespace base::common::repos
