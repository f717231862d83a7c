/*
 * Gives the DDS rules their shared steps: keying a finding, wording its repair suggestion, and
 * reaching the file a repair changes. During a check, holdSuggestion leaves the suggestion in
 * repairSugJson and repairSugString. During a repair, the path comes from the first finding rather
 * than from the parsed row, and the file is read or deleted only once that path is built. In a
 * StringResult, errorCode is true on success and false on failure.
 */
#include "base/task/consistency/strategy/dds/dds_check.h"

#include <stdexcept>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/dao/parse_table/dds_file_parser_dao.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/domain/message_builder.h"

namespace base::task::consistency::strategy::dds {

using base::util::domain::SqlRow;
using base::util::json::FastJsonObject;

DdsCheck::DdsCheck(base::common::users::User& user)
    : DefaultCheck(user),
      treeIntfNameDao(std::make_shared<base::dao::parse_table::TreeIntfNameParserDao>(user)),
      csrParserDao(std::make_shared<base::dao::parse_table::CsrParserDao>(user)) {
    // Assigned in the body because dao is inherited, and a constructor can only initialize its own
    // class's members in its list.
    dao = std::make_shared<base::dao::parse_table::DdsFileParserDao>(user);
}

OrderedNameSet& DdsCheck::getUnusedDdsObjects(const std::vector<SqlRow>& csrRows, OrderedNameSet& objectNames) {
    // With an empty set no erase succeeds, so the early return below would never fire and every
    // row would be parsed for nothing.
    if (objectNames.empty()) {
        return objectNames;
    }
    for (const SqlRow& row : csrRows) {
        const auto text = row.find("Objects");
        if (text == row.end()) {
            continue;
        }
        const auto [parsed, objects] = FastJsonObject::tryParse(text->second);
        if (!parsed) {
            continue;
        }
        for (const std::string& key : objects.getKeys()) {
            // Several keys can map to one name: with {Fan, Nic}, "Nic_1" removes Nic, "Nic_2" then
            // removes nothing, and Fan stays as unused.
            if (objectNames.erase(base::common::repo_manager::CsrRepoManager::translateObjectName(key)) &&
                objectNames.empty()) {
                return objectNames;
            }
        }
    }
    return objectNames;
}

std::string DdsCheck::ddsFileName(const CheckContext& context) {
    const auto it = context.dataMap.find("FilePath");
    if (it == context.dataMap.end()) {
        return "";
    }
    const std::string& path = it->second;
    // "a/b/x.dds" gives "x.dds"; a path without a slash is returned whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DdsCheck::ddsUniqueCodeText(const CheckContext& context) {
    // For example "dds-rule_dds_01-Some(a/x.dds)". Changing this text changes every DDS code, so
    // stored findings would no longer match.
    return "dds-" + context.ruleContext.ruleId + "-" +
           rule_helpers::ConsistencyUtil::optionalText(context.dataMap, "FilePath");
}

std::int64_t DdsCheck::formatUniqueCode(CheckContext& context) {
    return base::task::grammar::hashUniqueCode(ddsUniqueCodeText(context));
}

const std::string& DdsCheck::firstRepairSugTemplate(const CheckContext& context) {
    const auto& templates = context.ruleContext.repairSugTemplate;
    // front() on an empty vector is undefined behaviour, so a rule without templates has to stop
    // here.
    if (templates.empty()) {
        throw std::runtime_error("repairSugTemplate of " + context.ruleContext.ruleId + " is empty");
    }
    return templates.front();
}

void DdsCheck::holdSuggestion(const std::string& text, const std::vector<Link>& links) {
    FastJsonObject suggestion;
    suggestion.put("msg", text);
    base::util::domain::MessageArgMap labels;
    if (!links.empty()) {
        std::vector<FastJsonObject> data;
        std::int64_t number = 0;
        for (const Link& link : links) {
            // Counting starts at 1, so the first link gets the key "1%", and the same number maps
            // to its label for the plain text.
            ++number;
            FastJsonObject entry;
            entry.put("key", std::to_string(number) + "%");
            entry.put("label", link.label);
            entry.put("model", link.model);
            if (link.id) {
                entry.put("id", *link.id);
            }
            if (link.type) {
                entry.put("type", *link.type);
            }
            data.push_back(entry);
            labels.put(number, link.label);
        }
        suggestion.put("data", data);
    }
    // The JSON keeps the link keys in "msg" beside their "data" entries, while the string below
    // has the labels filled in.
    repairSugJson.put("repairSug", std::vector<FastJsonObject>{suggestion});
    // One pass: a label is never searched for link keys itself.
    repairSugString = base::util::domain::MessageBuilder::formatMessage(text, labels, true);
}

std::string DdsCheck::getVpdFilePath(const CheckContext& context) {
    const CheckResultContext* finding = RepairFile::firstFinding(context);
    if (finding == nullptr) {
        throw std::runtime_error("no finding to repair");
    }
    return RepairFile::join(user, "vpd", finding->filePath);
}

StringResult DdsCheck::openListedRepair(const CheckContext& context, const std::string& key,
                                        const CheckResultContext*& finding, std::vector<std::string>& names,
                                        std::string& path, base::util::json::FastJsonObject& doc) {
    // The names are read first, so a finding without a usable list fails before any file is
    // located or opened.
    StringResult listed = RepairFile::findingList(context, key, finding, names);
    if (!listed.errorCode) {
        return listed;
    }
    return openVpdFile(context, path, doc);
}

StringResult DdsCheck::openVpdFile(const CheckContext& context, std::string& path,
                                   base::util::json::FastJsonObject& doc) {
    const CheckResultContext* finding = RepairFile::firstFinding(context);
    const std::string shown = finding != nullptr ? finding->filePath : std::string();
    try {
        path = getVpdFilePath(context);
    } catch (const std::exception& e) {
        // The file is named in front of the reason, as in "a/x.dds: reason"; without a finding
        // there is no path to show and the reason stands alone.
        return {false, shown.empty() ? std::string(e.what()) : shown + ": " + e.what()};
    }
    // The file kind is checked before reading, and a failed check is returned as it is, leaving
    // doc untouched.
    StringResult result = RepairFile::checkRegular(path, shown);
    return result.errorCode ? RepairFile::readObject(path, shown, doc) : result;
}

// Unlike openVpdFile this never parses the file, so a DDS file with broken JSON can be deleted
// too.
StringResult DdsCheck::deleteVpdFile(const CheckContext& context) {
    const CheckResultContext* finding = RepairFile::firstFinding(context);
    const std::string shown = finding != nullptr ? finding->filePath : std::string();
    std::string path;
    try {
        path = getVpdFilePath(context);
    } catch (const std::exception& e) {
        return {false, shown.empty() ? std::string(e.what()) : shown + ": " + e.what()};
    }
    return RepairFile::removeRegular(path, shown);
}

}  // namespace base::task::consistency::strategy::dds
