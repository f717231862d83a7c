#pragma once
// The interface the consistency task drives a rule through, once per source row:
// cleanHistory, preExecute, doExecute (only after a true preExecute), postExecute (only after a true
// doExecute). A false answer drops the row silently.
#include <string>

#include "base/task/consistency/check_context.h"
#include "base/util/kestrel_result.h"

namespace base::task::consistency::strategy {

using StringResult = base::util::KestrelResult<std::string>;

class CheckBase {
  public:
    virtual ~CheckBase() = default;

    virtual StringResult preExecute(CheckContext& context) = 0;
    virtual StringResult doExecute(CheckContext& context) = 0;
    virtual StringResult postExecute(CheckContext& context) = 0;
    // Repairs the model file of a finding; no run of the engine calls it.
    virtual StringResult repairExecute(CheckContext& context) = 0;
    // Forgets the finding held for the previous row.
    virtual void cleanHistory() = 0;
    virtual std::string toString() const = 0;
};

}  // namespace base::task::consistency::strategy
