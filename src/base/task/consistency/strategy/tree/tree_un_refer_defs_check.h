#pragma once
// Custom type definitions of a device-tree or resource-tree interface file that nothing references. A
// definition is in use when an interface property or method of the same file references it by
// "#/defs/<name>", when (resource tree only) an MDS model property references it by
// "mdb://<file location>#/defs/<name>", or when a definition in use references it by "#/defs/<name>".
// Source rows: tree_defs_data_parser, one per definitions object; one finding per row naming all
// unreferenced definitions.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/shared/un_refer_defs_check.h"
#include "base/task/consistency/strategy/text_memo.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

class TreeUnReferDefsCheck : public shared::UnReferDefsCheck {
  public:
    // treeType "resource_tree"; dao reads tree_intf_parser.
    explicit TreeUnReferDefsCheck(base::common::users::User& user);

    // Refuses a row without "DefsData": "defs data is null".
    StringResult preExecute(CheckContext& context) override;
    // Narrows the row's definitions to the unreferenced ones and holds one finding naming them.
    StringResult doExecute(CheckContext& context) override;
    // Removes the finding's "defsList" names from the top-level "defs" of its file in the "mdb_interface"
    // working copy; false when the file has no "defs" or none of the names any more.
    StringResult repairExecute(CheckContext& context) override;

    // The names no MDS model property references (resource tree only; the names unchanged otherwise).
    base::util::domain::OrderedNameSet checkAppRefer(const base::util::domain::OrderedNameSet& names,
                                                     const CheckContext& context) const;
    // The names no interface property or method of the file references.
    base::util::domain::OrderedNameSet checkIntfRefer(const base::util::domain::OrderedNameSet& names,
                                                      const std::string& filePath) const;
    // The references of one method object's argument and result lists.
    void parseIntfMethod(const base::util::json::FastJsonObject& method,
                         base::util::domain::OrderedNameSet& references) const;
    // Fills the held finding; nothing without templates or without an interface row of the file.
    void formatMsg(const base::util::domain::OrderedNameSet& unreferenced, const CheckContext& context);

    // Reads once for the whole page what its rows look up: the MDS properties that may reference any of
    // their definitions, and per file its interface members and interface name.
    void preparePage(CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows) override;

    // The tree under check, also the TableType of its parse rows.
    std::string treeType;

  protected:
    std::shared_ptr<base::dao::BaseDao> propDao;
    std::shared_ptr<base::dao::BaseDao> intfNameDao;

  private:
    // "mdb://<location>#/defs/" for the row's file; nullopt when its path has no location.
    static std::optional<std::string> appReferencePrefix(const std::string& filePath);

    // The MDS properties that may point into a resource-tree file, read once and again only when the table
    // or the database changed: per top-level "$ref", the texts of the properties holding it, and the texts
    // of the properties that cannot be read (with why). False when the read failed.
    bool readAppReferences() const;
    struct BadProperty {
        std::string dataValue;
        std::exception_ptr error;
    };
    mutable bool appRead_ = false;
    mutable std::string appDb_;
    mutable std::uint64_t appVersion_ = 0;
    mutable std::unordered_map<std::string, std::vector<std::string>> appReferences_;
    mutable std::vector<BadProperty> badProperties_;

    // The references of one interface row (its kind: methods or not, and its text), or why they could not be
    // read. Member definitions repeat across a run's files: each distinct short text is parsed once per rule
    // object, which answers exactly what parsing it again would.
    using RowReferences = TextMemo<std::vector<std::string>>::Outcome;
    const RowReferences& rowReferences(bool methods, const std::string& dataValue) const;
    // Keyed by the kind's letter and the text: texts up to 1,024 bytes, 16,384 of them.
    mutable TextMemo<std::vector<std::string>> rowReferences_{1025, 16384};

    // What one file's interfaces reference ("none": the read failed or found no row), or why reading failed.
    struct FileReferences {
        bool none = false;
        base::util::domain::OrderedNameSet collected;
        std::exception_ptr error;
    };
    // Set by preparePage; the memos below hold for the current page only (its rows share their file).
    bool pageActive_ = false;
    mutable std::unordered_map<std::string, FileReferences> pageFileReferences_;
    std::unordered_map<std::string, std::optional<std::string>> pageInterfaceNames_;
};

}  // namespace base::task::consistency::strategy::tree
