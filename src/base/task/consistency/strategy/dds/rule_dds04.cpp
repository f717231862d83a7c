#include "base/task/consistency/strategy/dds/rule_dds04.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/row_value.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/json_value.h"
#include "base/util/json/json_writer.h"
#include "base/util/threads/side_by_side.h"

namespace base::task::consistency::strategy::dds {

namespace {

// CSR rows read per page while the object classes are collected.
constexpr std::size_t CLASS_PAGE = 100;
// A page's rows are scanned by up to this many threads, each taking at least this many rows.
constexpr std::size_t SCAN_THREADS = 4;
constexpr std::size_t SCAN_PART_ROWS = 16;

// The name without its last extension ("Lm75.dds" -> "Lm75").
std::string withoutExtension(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

RuleDds04::RuleDds04(base::common::users::User& user) : DdsCheck(user) {}

const std::unordered_set<std::string>* RuleDds04::csrObjectClasses() {
    const std::string db = csrParserDao->databasePath();
    const std::uint64_t version = base::dao::BaseDao::tableVersion(csrParserDao->tableName);
    if (classes_ && db == classesDb_ && version == classesVersion_) {
        return &*classes_;
    }
    classes_.reset();
    if (db != rowsDb_) {
        rowClasses_.clear();
        rowsDb_ = db;
    }
    // A CSR row is never changed in place (parsing a file again deletes its row and adds one with a new
    // id), so the classes of a row are parsed once; after a write only the rows of new ids are read.
    base::util::domain::SqlContext idQuery;
    idQuery.select = {"Id"};
    idQuery.orderBy.push_back({"Id", "ASC"});
    idQuery.countRows = false;
    const auto ids = csrParserDao->getData(idQuery);
    if (!ids.errorCode) {
        return nullptr;
    }
    std::map<std::int64_t, std::vector<std::string>> current;
    std::vector<std::string> unread;
    for (const auto& row : ids.data) {
        const std::string id = base::util::domain::columnOrEmpty(row, "Id");
        const std::int64_t number = std::stoll(id);
        if (auto known = rowClasses_.find(number); known != rowClasses_.end()) {
            current.emplace(number, std::move(known->second));
        } else {
            unread.push_back(id);
        }
    }
    rowClasses_ = std::move(current);
    // Page by page: the texts of every CSR file are never in memory at once.
    for (std::size_t begin = 0; begin < unread.size(); begin += CLASS_PAGE) {
        const std::size_t end = std::min(unread.size(), begin + CLASS_PAGE);
        base::util::domain::SqlContext query;
        query.select = {"Id", "Objects"};
        query.countRows = false;
        query.appendWhere({}, {{"Id", std::vector<std::string>(unread.begin() + static_cast<std::ptrdiff_t>(begin),
                                                               unread.begin() + static_cast<std::ptrdiff_t>(end))}});
        const auto rows = csrParserDao->getData(query);
        if (!rows.errorCode) {
            return nullptr;
        }
        // The rows of a page are scanned side by side.
        const std::size_t count = rows.data.size();
        std::vector<std::vector<std::string>> found(count);
        base::util::threads::sideBySideParts(
            count, SCAN_PART_ROWS, SCAN_THREADS, [&](std::size_t /*part*/, std::size_t first, std::size_t last) {
                for (std::size_t r = first; r < last; ++r) {
                    const auto text = rows.data[r].find("Objects");
                    if (text == rows.data[r].end()) {
                        continue;
                    }
                    // Only the keys count: the object bodies are not built.
                    const std::optional<std::vector<std::string>> keys =
                        base::util::json::JsonValue::objectKeys(text->second);
                    if (!keys) {
                        continue;
                    }
                    for (const std::string& key : *keys) {
                        found[r].push_back(base::common::repo_manager::CsrRepoManager::translateObjectName(key));
                    }
                }
            });
        for (std::size_t r = 0; r < count; ++r) {
            rowClasses_[std::stoll(base::util::domain::columnOrEmpty(rows.data[r], "Id"))] = std::move(found[r]);
        }
    }
    if (base::dao::BaseDao::tableVersion(csrParserDao->tableName) != version) {
        return nullptr;  // written meanwhile: the reads may not fit together
    }
    std::unordered_set<std::string> classes;
    for (const auto& [id, names] : rowClasses_) {
        classes.insert(names.begin(), names.end());
    }
    classes_ = std::move(classes);
    classesDb_ = db;
    classesVersion_ = version;
    return &*classes_;
}

StringResult RuleDds04::preExecute(CheckContext& context) {
    return rule_helpers::ConsistencyUtil::validateDataMap(context.dataMap, {"FilePath", "BaseName", "FileType"});
}

StringResult RuleDds04::doExecute(CheckContext& context) {
    if (context.dataMap.at("FileType") != "Chip") {
        return {true, "success"};
    }
    const std::string& chip = context.dataMap.at("BaseName");
    if (const auto* classes = csrObjectClasses()) {
        // The CSR parser writes "Objects" with the JSON writer the query pattern below is made with, so a key
        // whose class is the chip always shows the pattern's text: the class set answers as the query would.
        if (classes->count(chip) != 0) {
            return {true, "success"};
        }
        return unusedChip(context);
    }
    // Let the database narrow the CSR files to those whose "Objects" text holds a key starting with the chip
    // name. The name is written as the stored JSON text writes it (quote, escapes) and taken literally.
    std::string quoted = base::util::json::toCompactJson(base::util::json::JsonValue(chip));
    quoted.pop_back();  // the closing quote: the key may go on with "_" and an instance
    std::string pattern(1, '%');
    pattern.append(base::util::domain::escapeLikeValue(quoted)).push_back('%');
    base::util::domain::SqlContext query;
    base::util::domain::SqlUtil::formatWhereLike(query, {pattern}, "Objects",
                                                 base::util::domain::WhereLikeEnum::custom);
    const auto candidates = csrParserDao->getData(query);
    if (!candidates.errorCode) {
        return {false, candidates.msg};
    }
    OrderedNameSet names{chip};
    if (getUnusedDdsObjects(candidates.data, names).empty()) {
        return {true, "success"};
    }
    return unusedChip(context);
}

StringResult RuleDds04::unusedChip(CheckContext& context) {
    const std::string fileName = ddsFileName(context);
    errorMsg = base::util::domain::MessageBuilder::formatMessage(context.ruleContext.mainErrorTemplate, {fileName});
    const std::string suggestion = base::util::domain::MessageBuilder::formatMessage(
        firstRepairSugTemplate(context), base::util::domain::MessageArgMap{{3, withoutExtension(fileName)}});
    holdSuggestion(suggestion, {{"CSR模型", "csr", std::nullopt, std::nullopt},
                                {"DDS模型", "dds", context.dataMap.at("FilePath"), "Chip"}});
    return {true, "success"};
}

std::string RuleDds04::toString() const {
    return "RuleDds04";
}

StringResult RuleDds04::repairExecute(CheckContext& context) {
    return deleteVpdFile(context);
}

}  // namespace base::task::consistency::strategy::dds
