#pragma once
// Reference cycles among the type definitions of a device-tree or resource-tree interface file, as far as
// an interface of that file reaches them through the types of its properties and methods. Source rows:
// tree_intf_name_parser, one per interface; one finding per cycle found.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/shared/defs_cycle_check.h"
#include "base/util/domain/message_builder.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

class TreeDefsCycleCheck : public shared::DefsCycleCheck {
  public:
    // treeType "resource_tree"; dao reads tree_defs_data_parser.
    explicit TreeDefsCycleCheck(base::common::users::User& user);

    // Collects the definitions the row's interface references directly; refuses a row without
    // "IntfData" and one whose interface uses no custom type.
    StringResult preExecute(CheckContext& context) override;
    // Walks the file's definitions from those names and appends one finding per cycle.
    StringResult doExecute(CheckContext& context) override;

    // One finding per cycle, positions counted from 0; false (nothing recorded) without a cycle or
    // without the main and suggestion templates.
    bool formatMsg(const std::vector<shared::DefsCycle>& cycles, CheckContext& context, const std::string& intfName,
                   const std::string& filePath);
    void formatSubMsg(const shared::DefsCycle& cycle, CheckContext& context, const std::string& intfName,
                      const std::string& filePath, std::int64_t position);
    // The main line, then one line per edge from the first list template, joined by "\n".
    std::string formatErrorMsg(const shared::DefsCycle& cycle, const CheckContext& context,
                               const base::util::domain::MessageArgMap& values,
                               const shared::EdgeMap& recordsByName) const;
    // (kind label, member label): ("字典", "值") for a dictionary, ("结构体", "成员") otherwise.
    static std::pair<std::string, std::string> formatDfsInfo(const std::string& kind);
    void setResult(CheckContext& context, const std::string& errorText, const std::string& suggestion,
                   const base::util::json::FastJsonObject& suggestionJson, std::int64_t position) const;
    // The code of the finding at `position` of the row's interface.
    static std::int64_t formatUniqueCode(const CheckContext& context, const std::string& intfName,
                                         std::int64_t position);

    // The tree under check, also the TableType of its parse rows.
    std::string treeType;

  protected:
    using DefaultCheck::formatUniqueCode;

    // Names of the definitions the current row's interface references directly.
    base::util::domain::OrderedNameSet customTypes;

  private:
    // The definitions of the file read last, kept while nothing writes their table: a file's interfaces are
    // rows that follow one another, and each walks the same definitions.
    struct FileDefinitions {
        std::string key;
        std::uint64_t version = 0;
        bool found = false;  // the file has definition rows
        shared::DefsMap definitions;
    };
    std::optional<FileDefinitions> fileDefinitions_;
};

}  // namespace base::task::consistency::strategy::tree
