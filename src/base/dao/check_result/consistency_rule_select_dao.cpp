/*
 * Binds BaseDao's generic operations to the rule selection table and keeps a separate table of
 * markers for the selection kinds already seeded.
 */
#include "base/dao/check_result/consistency_rule_select_dao.h"

namespace base::dao::check_result {

namespace {
constexpr char TABLE[] = "consistency_rule_select";
constexpr char SEEDED_TABLE[] = "consistency_rule_seeded";
}  // namespace

ConsistencyRuleSelectDao::ConsistencyRuleSelectDao(const httplib::Request& req) : BaseDao(req, DbEnum::workspace) {
    tableName = TABLE;
}

ConsistencyRuleSelectDao::ConsistencyRuleSelectDao(const DbOwner& owner) : BaseDao(owner) {
    tableName = TABLE;
}

ConsistencyRuleSelectDao::ConsistencyRuleSelectDao(const std::string& dbPath) : BaseDao() {
    tableName = TABLE;
    // The parameter hides the member of the same name, so "this->" is needed to reach the
    // inherited field.
    this->dbPath = dbPath;
}

// The marker is independent of the selection rows, so deleting those does not make a kind look
// unseeded.
bool ConsistencyRuleSelectDao::wasSeeded(const std::string& selectType) const {
    const KestrelResult<SqlRow> rows =
        getDbData(std::string("SELECT SelectType FROM ") + SEEDED_TABLE + " WHERE SelectType = ?", {selectType});
    return rows.errorCode && !rows.data.empty();
}

KestrelResult<std::string> ConsistencyRuleSelectDao::markSeeded(const std::string& selectType) const {
    return setDbData(std::string("INSERT OR IGNORE INTO ") + SEEDED_TABLE + " (SelectType) VALUES (?)", {{selectType}});
}

}  // namespace base::dao::check_result
