#pragma once
// The user's rule selection, table consistency_rule_select of a workspace database: SelectType
// ("RULE_LIST"), SelectValue (a rule id) and Checkstatus ("selected"), reached through the generic
// operations of BaseDao; and the selection kinds seeded once, table consistency_rule_seeded.

#include <string>

#include "base/dao/base_dao.h"
#include "base/dao/db_owner.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::check_result {

class ConsistencyRuleSelectDao : public BaseDao {
  public:
    // The current workspace database of the request's user / of that user.
    explicit ConsistencyRuleSelectDao(const httplib::Request& req);
    explicit ConsistencyRuleSelectDao(const DbOwner& owner);
    // That database file; "" gives the default user's current workspace database.
    explicit ConsistencyRuleSelectDao(const std::string& dbPath = "");

    // Whether the selection of selectType was seeded once: from then on its rows are the user's choice, none
    // at all included. A failed read counts as not seeded.
    bool wasSeeded(const std::string& selectType) const;
    KestrelResult<std::string> markSeeded(const std::string& selectType) const;
};

}  // namespace base::dao::check_result
