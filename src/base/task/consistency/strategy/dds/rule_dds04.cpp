#include "base/task/consistency/strategy/dds/rule_dds04.h"

#include <cstddef>
#include <vector>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/json_value.h"
#include "base/util/json/json_writer.h"
#include "base/util/threads/side_by_side.h"

namespace base::task::consistency::strategy::dds {

namespace {

// CSR rows read per page while the object classes are collected.
constexpr std::int64_t CLASS_PAGE = 100;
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
    std::unordered_set<std::string> classes;
    // Page by page: the texts of every CSR file are never in memory at once.
    for (std::int64_t page = 0;; ++page) {
        base::util::domain::SqlContext query;
        query.select = {"Objects"};
        query.orderBy.push_back({"Id", "ASC"});
        query.pageSize = CLASS_PAGE;
        query.offSet = page * CLASS_PAGE;
        const auto rows = csrParserDao->getData(query);
        if (!rows.errorCode) {
            return nullptr;
        }
        // The rows of a page are scanned side by side: the set is the same in any order.
        const std::size_t count = rows.data.size();
        std::vector<std::unordered_set<std::string>> found(
            base::util::threads::partCount(count, SCAN_PART_ROWS, SCAN_THREADS));
        base::util::threads::sideBySideParts(
            count, SCAN_PART_ROWS, SCAN_THREADS, [&](std::size_t part, std::size_t begin, std::size_t end) {
                for (std::size_t r = begin; r < end; ++r) {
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
                        found[part].insert(base::common::repo_manager::CsrRepoManager::translateObjectName(key));
                    }
                }
            });
        for (std::unordered_set<std::string>& part : found) {
            classes.merge(part);
        }
        if (static_cast<std::int64_t>(rows.data.size()) < CLASS_PAGE) {
            break;
        }
    }
    if (base::dao::BaseDao::tableVersion(csrParserDao->tableName) != version) {
        return nullptr;  // written meanwhile: the pages may not fit together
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
