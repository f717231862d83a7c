#pragma once
// The targets one CSR property value points at: static references ("${Name}"), dynamic references
// ("#/Object.Property") and data syncs ("<=/Object.Property").
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace base::task::shared_checks {

// One dynamic-reference or data-sync target: (one or two ":" after the prefix, object name with its
// instance suffix, property name or "" when the target names the object only).
using CsrRefTarget = std::tuple<bool, std::string, std::string>;

class RefOrSyncTargets {
  public:
    RefOrSyncTargets(std::optional<std::vector<std::string>> staticRefTarget,
                     std::optional<std::vector<CsrRefTarget>> refTarget,
                     std::optional<std::vector<CsrRefTarget>> syncTarget);

    // Each list is absent when the value has no target of its kind, never present and empty.
    std::optional<std::vector<std::string>> staticRefTarget;
    std::optional<std::vector<CsrRefTarget>> refTarget;
    std::optional<std::vector<CsrRefTarget>> syncTarget;
    // The size of one list only, never a sum: the sync targets when present, else the references, else
    // the static references, else 0. Pipelines number their "$1", "$2", ... after it.
    std::int64_t count = 0;
};

}  // namespace base::task::shared_checks
