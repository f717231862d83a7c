#include "base/dao/workspace/workspace_pending_dao.h"

#include "base/constant/kestrel_constant.h"

namespace base::dao::workspace {

using base::util::domain::SqlContext;
using base::util::domain::SqlRow;
using base::util::domain::WhereData;

namespace {

void addRow(std::map<std::string, WorkspacePendingDao::Pending>& pending, const SqlRow& row) {
    WorkspacePendingDao::Pending& entry = pending[row.at("Name")];
    entry.kind = row.at("Kind");
    entry.entries.push_back({row.at("Path"), row.at("IsDatabase") == "1"});
}

}  // namespace

WorkspacePendingDao::WorkspacePendingDao(const httplib::Request& req) : BaseDao(req, DbEnum::user) {
    tableName = base::constant::TABLE_WORKSPACE_PENDING_REMOVAL;
}

void WorkspacePendingDao::record(const std::string& name, const std::string& kind,
                                 const std::vector<Entry>& entries) const {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(entries.size());
    for (const Entry& entry : entries) {
        rows.push_back({name, kind, entry.path, entry.database ? "1" : "0"});
    }
    throwOnFailure(setDbData({
        {"DELETE FROM " + tableName + " WHERE Name = ?", {{name}}},
        {"INSERT INTO " + tableName + " (Name,Kind,Path,IsDatabase) VALUES (?,?,?,?)", rows},
    }));
}

std::map<std::string, WorkspacePendingDao::Pending> WorkspacePendingDao::all() const {
    const auto result = getData(SqlContext());
    throwOnFailure(result);
    std::map<std::string, Pending> pending;
    for (const SqlRow& row : result.data) {
        addRow(pending, row);
    }
    return pending;
}

WorkspacePendingDao::Pending WorkspacePendingDao::of(const std::string& name) const {
    const auto result = select(WhereData{{"Name", name}});
    throwOnFailure(result);
    std::map<std::string, Pending> pending;
    for (const SqlRow& row : result.data) {
        addRow(pending, row);
    }
    return pending.empty() ? Pending() : pending.begin()->second;
}

void WorkspacePendingDao::clear(const std::string& name) const {
    throwOnFailure(deleteData(WhereData{{"Name", name}}));
}

}  // namespace base::dao::workspace
