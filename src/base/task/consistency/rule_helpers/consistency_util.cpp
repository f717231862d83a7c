/*
 * Checks and reads rule input, and removes or rebuilds stored results. A removal turns each file
 * id into the path forms the tables may hold, selects candidate rows by those forms, compares the
 * paths again in memory and deletes by unique code. Failures come back as a false flag with a
 * message, and a removal that matches nothing counts as success. The functions keep no state
 * between calls.
 */
#include "base/task/consistency/rule_helpers/consistency_util.h"

#include <filesystem>

#include "base/common/users/session_controller.h"
#include "base/dao/check_result/consistency_result_dao.h"
#include "base/util/domain/row_value.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/file_operate.h"

namespace base::task::consistency::rule_helpers {

using base::util::KestrelResult;
using base::util::json::FastJsonObject;

KestrelResult<std::string> ConsistencyUtil::validateDataMap(const RowMap& dataMap,
                                                            const std::vector<std::string>& requiredKeys) {
    for (const std::string& key : requiredKeys) {
        // Only presence is tested, so a row with an empty value passes; the batch id in the
        // message is optional and never fails the check itself.
        if (!dataMap.contains(key)) {
            return {false, "missing " + key + " in batch " + optionalText(dataMap, "BatchId")};
        }
    }
    return {true, "success"};
}

std::string ConsistencyUtil::optionalText(const RowMap& dataMap, const std::string& key) {
    auto it = dataMap.find(key);
    return it == dataMap.end() ? std::string("None") : "Some(" + it->second + ")";
}

std::tuple<bool, FastJsonObject, std::string> ConsistencyUtil::readJsonFile(const std::string& filePath) {
    // A link counts as missing: it is never read through. Anything else that is no regular file is
    // noted as unread.
    if (!base::util::files::FileOperate::isRegularFileNoFollow(filePath)) {
        // Returning here keeps readFile from being called on a directory or a link.
        return {false, FastJsonObject(), filePath + " does not exists"};
    }
    std::string text;
    try {
        text = base::util::files::FileOperate::readFile(filePath);
    } catch (const std::exception&) {
        // A file that cannot be read gets the same message as one that does not parse, so callers
        // cannot tell the two apart by the text.
        return {false, FastJsonObject(), filePath + " contains invalid json object"};
    }
    auto [ok, object] = FastJsonObject::tryParse(text);
    if (ok) {
        return {true, object, ""};
    }
    return {false, object, filePath + " contains invalid json object"};
}

namespace {

// One stored form of a deleted path: a file matches it exactly, a directory (ending in "/") as a prefix.
struct PathForm {
    std::string text;
    bool prefix;
};

// The forms under which the models' rows store the file id "repo/rel" (or the directory "repo/dir/"):
// the id itself (CSR), the repository-relative path (trees, DDS) and the working-copy path (MDS, factory).
std::vector<PathForm> storedForms(const std::string& id, const base::common::users::RepoPathMap& repos) {
    // The trailing slash is what marks a directory, and it stays in every form, so "repo/dir/"
    // does not match "repo/dir2/x".
    const bool prefix = id.ends_with("/");
    std::vector<PathForm> forms{{id, prefix}};
    const std::size_t slash = id.find('/');
    // Without a slash there is no repository name to split off, so the id itself is the sole form.
    if (slash == std::string::npos) {
        return forms;
    }
    const std::string repo = id.substr(0, slash);
    const std::string rel = id.substr(slash + 1);
    // For "repo/" the relative part is empty, and as a prefix it would match every stored path, so
    // that form is left out.
    if (!rel.empty()) {
        forms.push_back({rel, prefix});
    }
    // With "core" mapped to "/work/core", the id "core/a/b.json" yields "core/a/b.json",
    // "a/b.json" and "/work/core/a/b.json". A repository the user has no path for gets no
    // working-copy form.
    if (auto it = repos.find(repo); it != repos.end() && !it->second.empty()) {
        std::string root = it->second;
        if (!root.ends_with("/")) {
            root += "/";
        }
        forms.push_back({root + rel, prefix});
    }
    return forms;
}

bool matchesForm(const std::string& filePath, const PathForm& form) {
    return form.prefix ? filePath.starts_with(form.text) : filePath == form.text;
}

}  // namespace

KestrelResult<std::string> ConsistencyUtil::deleteResultByPaths(const httplib::Request& req,
                                                                const std::vector<std::string>& filePaths) {
    if (filePaths.empty()) {
        return {false, "path data is null"};
    }
    const base::common::users::RepoPathMap repos = base::common::users::SessionController::getUser(req).repoPaths();
    std::vector<PathForm> forms;
    for (const std::string& path : filePaths) {
        if (path.empty()) {
            continue;
        }
        for (PathForm& form : storedForms(path, repos)) {
            forms.push_back(std::move(form));
        }
    }
    // Reached when the list held nothing but empty strings; returning here avoids a select without
    // any path condition.
    if (forms.empty()) {
        return {true, "success"};
    }
    base::dao::check_result::ConsistencyResultDao dao(req);
    // Candidates first (LIKE ignores ASCII case), then only the rows whose path matches exactly.
    base::util::domain::SqlContext select;
    select.select = {"UniqueCode", "FilePath"};
    for (const PathForm& form : forms) {
        base::util::domain::WhereCondition term;
        term.key = "FilePath";
        // The terms are alternatives, since a row stores its path in one form and needs to match
        // just one of them.
        term.joinCondition = "OR";
        term.whereString = form.text;
        if (form.prefix) {
            term.conditionType = "LIKE";
            term.likeType = base::util::domain::WhereLikeEnum::tail;
        }
        select.whereCondition.push_back(std::move(term));
    }
    KestrelResult<base::util::domain::SqlRow> rows = dao.getData(select);
    // errorCode is true on success, so the negated test is the failure branch.
    if (!rows.errorCode) {
        return {false, rows.msg};
    }
    std::vector<std::string> codes;
    for (const base::util::domain::SqlRow& row : rows.data) {
        auto path = row.find("FilePath");
        auto code = row.find("UniqueCode");
        if (path == row.end() || code == row.end()) {
            continue;
        }
        for (const PathForm& form : forms) {
            if (matchesForm(path->second, form)) {
                codes.push_back(code->second);
                // One match is enough; stopping here lists a row's code once even when several
                // forms fit its path.
                break;
            }
        }
    }
    // With no exact match there is nothing to delete, and returning here keeps the IN condition
    // below from being built on an empty list.
    if (codes.empty()) {
        return {true, "success"};
    }
    base::util::domain::SqlContext remove;
    base::util::domain::WhereInData in;
    in.put("UniqueCode", std::move(codes));
    remove.appendWhere({}, in);
    return dao.deleteData(remove);
}

void ConsistencyUtil::formatCheckResultContext(CheckContext& context, const RowMap& row) {
    auto value = [&row](const char* key) { return base::util::domain::columnOrEmpty(row, key); };
    CheckResultContext result;
    result.uniqueCode = value("UniqueCode");
    result.filePath = value("FilePath");
    result.ruleId = value("RuleId");
    result.errorMsg = value("ErrorMsg");
    // The parse flag is dropped and just the object is used, so text that does not parse does not
    // stop the finding from being rebuilt.
    result.repairSugJson = FastJsonObject::tryParse(value("RepairSugJson")).second;
    result.repairSugString = value("RepairSugString");
    result.repairJson = FastJsonObject::tryParse(value("RepairJson")).second;
    context.resultContext.push_back(std::move(result));
}

}  // namespace base::task::consistency::rule_helpers
