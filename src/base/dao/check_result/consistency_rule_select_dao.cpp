#include "base/dao/check_result/consistency_rule_select_dao.h"

namespace base::dao::check_result {

namespace {
constexpr char TABLE[] = "consistency_rule_select";
}

ConsistencyRuleSelectDao::ConsistencyRuleSelectDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = TABLE;
}

ConsistencyRuleSelectDao::ConsistencyRuleSelectDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = TABLE;
}

ConsistencyRuleSelectDao::ConsistencyRuleSelectDao(const std::string& dbPath) : BaseDao() {
    tableName = TABLE;
    this->dbPath = dbPath;
}

}  // namespace base::dao::check_result
