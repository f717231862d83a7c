#pragma once
// Custom type definitions of a device-tree or resource-tree interface file that nothing references. A
// definition is in use when an interface property or method of the same file references it by
// "#/defs/<name>", when (resource tree only) an MDS model property references it by
// "mdb://<file location>#/defs/<name>", or when a definition in use references it by "#/defs/<name>".
// Source rows: tree_defs_data_parser, one per definitions object; one finding per row naming all
// unreferenced definitions.
#include <memory>
#include <string>

#include "base/common/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/tree/un_refer_defs_check.h"
#include "base/util/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

class TreeUnReferDefsCheck : public UnReferDefsCheck {
  public:
    // treeType "resource_tree"; dao reads tree_intf_parser.
    explicit TreeUnReferDefsCheck(base::common::User& user);

    // Refuses a row without "DefsData": "defs data is null".
    StringResult preExecute(CheckContext& context) override;
    // Narrows the row's definitions to the unreferenced ones and holds one finding naming them.
    StringResult doExecute(CheckContext& context) override;
    // Removes the finding's "defsList" names from the top-level "defs" of its file in the "mdb_interface"
    // working copy; false when the file has no "defs" or none of the names any more.
    StringResult repairExecute(CheckContext& context) override;

    // The names no MDS model property references (resource tree only; the names unchanged otherwise).
    OrderedNameSet checkAppRefer(const OrderedNameSet& names, const CheckContext& context) const;
    // The names no interface property or method of the file references.
    OrderedNameSet checkIntfRefer(const OrderedNameSet& names, const std::string& filePath) const;
    // The references of one method object's argument and result lists.
    void parseIntfMethod(const base::util::FastJsonObject& method, OrderedNameSet& references) const;
    // Fills the held finding; nothing without templates or without an interface row of the file.
    void formatMsg(const OrderedNameSet& unreferenced, const CheckContext& context);

    // The tree under check, also the TableType of its parse rows.
    std::string treeType;

  protected:
    std::shared_ptr<base::dao::BaseDao> propDao;
    std::shared_ptr<base::dao::BaseDao> intfNameDao;
};

}  // namespace base::task::consistency::strategy::tree
