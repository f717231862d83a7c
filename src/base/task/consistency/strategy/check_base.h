#pragma once
// The interface the consistency task drives a rule through, once per source row:
// cleanHistory, preExecute, doExecute (only after a true preExecute), postExecute (only after a true
// doExecute). A false answer drops the row silently.
#include <string>
#include <vector>

#include "base/task/consistency/check_context.h"
#include "base/util/domain/sql_context.h"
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
    // Called with each page of source rows before its rows are checked: a rule may read what all of them
    // need in one query instead of one per row. It must not throw; what it cannot read, the rows read alone.
    virtual void preparePage(CheckContext& /*context*/, const std::vector<base::util::domain::SqlRow>& /*rows*/) {}
    virtual std::string toString() const = 0;
};

}  // namespace base::task::consistency::strategy
