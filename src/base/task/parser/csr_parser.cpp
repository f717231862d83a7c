#include "base/task/parser/csr_parser.h"

#include <array>
#include <charconv>
#include <exception>
#include <optional>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/constant/model_name.h"
#include "base/constant/sr_type.h"

namespace base::task::parser {

using base::common::repos::RepoFileItem;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
using base::util::json::JsonValue;

namespace {

const std::string& csrModel() {
    return base::constant::ModelName(base::constant::ModelName::csr).toString();
}

std::string compactMember(const FastJsonObject& doc, const char* key) {
    return doc.hasKey(key, JsonKind::Object) ? doc.getChild(key).toString() : "{}";
}

}  // namespace

CsrParser::CsrParser(base::common::users::User& user)
    : DefaultParser(user), csrDao_(std::make_shared<base::dao::parse_table::CsrParserDao>(user)) {
    mainDao = csrDao_;
}

KestrelResult<std::string> CsrParser::cleanData(ParserContext& context) {
    // The filter is matched as a CSR file name whatever model name the caller set; an empty filter
    // empties the table, so a full run leaves exactly one row per existing file.
    SqlContext sql;
    appendFilter(sql, csrModel(), context.filePath);
    KestrelResult<std::string> result = deleteRows(*csrDao_, sql);
    if (!result.errorCode) {
        return {false, result.msg};
    }
    return {true, "success"};
}

KestrelResult<std::string> CsrParser::writeData(ParserContext& context) {
    resetWriteState();
    // Unfiltered listing: a file that is not a JSON object is recorded, not silently dropped.
    const std::vector<RepoFileItem> items =
        base::common::repo_manager::RepoManagerPool::CSR().getCsrFileItems(context.user, false, false);
    saveCsrItems(items, context);
    return writeResult();
}

void CsrParser::saveCsrItems(const std::vector<RepoFileItem>& items, ParserContext& context) {
    SqlContext rows;
    std::vector<std::string> fileKeys;
    for (const RepoFileItem& item : items) {
        const std::string id = item.json.getString("id", false);
        if (!matchFilter(id, csrModel(), context.filePath)) {
            continue;
        }
        if (!item.validJson) {
            recordFileFailure(context, id, invalidJsonReason(item));
            continue;
        }
        try {
            const FastJsonObject doc = item.json.getChild("json");
            const FastJsonObject unit = doc.getChild("Unit", false);
            std::string dataType = unit.getString("DataType", false);
            if (dataType.empty()) {
                dataType = base::constant::SrType(base::constant::SrType::CSR).toString();
            }
            rows.appendInsert(SqlRow{{"BatchId", context.currentBatchId},
                                     {"FilePath", id},
                                     {"FileId", id},
                                     {"RepoName", item.repoName},
                                     {"BaseName", item.filePath.stem().string()},
                                     {"FormatVersion", parseSrVersion(doc, "FormatVersion")},
                                     {"DataVersion", parseSrVersion(doc, "DataVersion")},
                                     {"UnitType", unit.getString("Type", false)},
                                     {"UnitName", unit.getString("Name", false)},
                                     {"DataType", dataType},
                                     {"ManagementTopology", compactMember(doc, "ManagementTopology")},
                                     {"Objects", compactMember(doc, "Objects")}});
            fileKeys.push_back(id);
        } catch (const std::exception& e) {
            recordFileFailure(context, id, e.what());
        }
    }
    // One insert call for the whole run; files are reported only when their rows are in the table.
    if (insertRows(*csrDao_, rows)) {
        formatFileInsertDao(csrDao_->toString(), fileKeys, context);
    }
}

std::string CsrParser::getSrVersion(const FastJsonObject& srJson, const std::string& key) {
    const std::optional<JsonValue> value = srJson.get(key);
    if (!value) {
        return "";
    }
    if (value->isString()) {
        return value->asString();
    }
    if (value->isFloat()) {
        // Room for the largest double in fixed notation.
        std::array<char, 400> text{};
        const auto end =
            std::to_chars(text.data(), text.data() + text.size(), value->asFloat(), std::chars_format::fixed, 2);
        return std::string(text.data(), end.ptr);
    }
    return value->dump();
}

std::string CsrParser::parseSrVersion(const FastJsonObject& srJson, const std::string& key) {
    std::string version = getSrVersion(srJson, key);
    // A version written as a JSON number instead of a string is marked for the checks.
    if (srJson.hasKey(key, JsonKind::Float)) {
        version += "(数字类型)";
    }
    return version;
}

}  // namespace base::task::parser
