/*
 * Builds a tree of directories, path files, interfaces and their members, and answers queries on
 * mapping files through the repo manager. buildResourceTree feeds the tree through addPathNodeOf,
 * which finds or creates the nodes on the way down and stores at the interface node only the
 * source of its leaves. That source is expanded when the tree is written, either into a JSON array
 * by toJson or straight into text by appendJson. The two writers are separate code that must agree
 * on fields and their order, so a change to one needs the same change in the other. Both take the
 * order of members from forEachIntfMember.
 */
#include "server/model/mapping_model.h"

#include "base/common/http/request_exception.h"
#include "base/common/repo_manager/mdb_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/repo_sub_dir.h"
#include "base/common/users/session_controller.h"
#include "base/constant/messages_ch.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/json_writer.h"

namespace server::model {

using base::common::repos::RepoFileItem;
using base::common::repos::RepoSubDir;
using base::common::users::User;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

// These texts go into the answer as "type" and are also what operator== compares, so two kinds
// sharing a text would count as equal.
std::string ResourceTreeNodeType::toString() const {
    switch (value_) {
        case Directory:
            return "Directory";
        case Path:
            return "Path";
        case Interface:
            return "Interface";
        case Property:
            return "Property";
        case Method:
            return "Method";
    }
    // Reached only by a value outside the enum.
    return {};
}

// Defaulted here and not in the header, where ResourceTreeNode is still incomplete: destroying the
// unique_ptr elements needs the full type.
ResourceTreeChildren::ResourceTreeChildren() = default;
ResourceTreeChildren::~ResourceTreeChildren() = default;
ResourceTreeChildren::ResourceTreeChildren(ResourceTreeChildren&&) noexcept = default;
ResourceTreeChildren& ResourceTreeChildren::operator=(ResourceTreeChildren&&) noexcept = default;

// Looks up by label alone, so a directory and a path file with the same label under one parent
// share the node made first. Asking for "a", "b", "a" creates positions 0 and 1 and returns
// position 0 again. The returned reference survives later insertions, because the vector holds
// pointers and growing it does not move the nodes.
ResourceTreeNode& ResourceTreeChildren::getNode(const std::string& name, ResourceTreeNodeType nodeType) {
    const auto it = index_.find(name);
    if (it != index_.end()) {
        return *nodes_[it->second];
    }
    // The size before the push is the position the new node will get, so this line must come
    // first. Positions stay valid because nodes are only ever appended.
    index_.emplace(name, nodes_.size());
    nodes_.push_back(std::make_unique<ResourceTreeNode>(nodeType, name));
    return *nodes_.back();
}

void ResourceTreeChildren::setLeafSource(IntfLeafSource source) {
    // Both writers prefer an array in jsonVal over the leaf source, so without this reset earlier
    // prebuilt leaves would hide the new source.
    jsonVal = JsonValue();
    leafSource_ = std::move(source);
}

// Takes the first that applies: the prebuilt array, leaves made from the source, or the child
// nodes. intfName matters only for the second, and the leaves are made anew on each call.
FastJsonArray ResourceTreeChildren::toJson(const std::string& intfName) const {
    if (jsonVal.isArray()) {
        return FastJsonArray(jsonVal.asArray());
    }
    if (leafSource_) {
        return ResourceTree::getIntfMembers(ResourceTree::intfMembersOf(leafSource_->definition), leafSource_->path,
                                            intfName);
    }
    FastJsonArray out;
    for (const auto& node : nodes_) {
        out.add(node->toJson());
    }
    return out;
}

// Chooses among the three kinds of content in the same order as toJson, but writes text directly
// and so needs no JSON array of the leaves or nodes.
void ResourceTreeChildren::appendJson(std::string& out, std::size_t nesting, const std::string& intfName) const {
    if (jsonVal.isArray()) {
        base::util::json::appendCompactJson(out, jsonVal, nesting);
        return;
    }
    base::util::json::checkJsonNesting(nesting);
    out.push_back('[');
    // Path and interface are the same for all leaves of this node, so they are escaped once and
    // appended to each leaf as finished text.
    if (leafSource_) {
        // What every leaf of the interface ends with.
        std::string tail = ",\"path\":";
        base::util::json::appendCompactJsonString(tail, leafSource_->path);
        tail += ",\"interface\":";
        base::util::json::appendCompactJsonString(tail, intfName);
        const std::string propertyType = ResourceTreeNodeType(ResourceTreeNodeType::Property).toString();
        const std::string methodType = ResourceTreeNodeType(ResourceTreeNodeType::Method).toString();
        bool first = true;
        ResourceTree::forEachIntfMember(
            leafSource_->definition, [&](const std::string& name, ResourceTreeNodeType type, const JsonValue& object) {
                // Levels count from the array: with nesting 3 the leaf object stands at 4 and a
                // method's data at 5, hence the + 2 further down.
                base::util::json::checkJsonNesting(nesting + 1);
                // The visitor gets no index, so the flag decides on the comma: the first leaf has
                // none before it, later ones do.
                out += first ? "{\"label\":" : ",{\"label\":";
                first = false;
                base::util::json::appendCompactJsonString(out, name);
                out += ",\"isLeaf\":true,\"type\":";
                const bool method = type.value() == ResourceTreeNodeType::Method;
                base::util::json::appendCompactJsonString(out, method ? methodType : propertyType);
                out += tail;
                // Only methods carry their definition, placed after the shared tail because
                // getIntfMembers puts "data" last.
                if (method) {
                    out += ",\"data\":";
                    base::util::json::appendCompactJson(out, object, nesting + 2);
                }
                out.push_back('}');
            });
    } else {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            nodes_[i]->appendJson(out, nesting + 1);
        }
    }
    out.push_back(']');
}

ResourceTreeNode::ResourceTreeNode(ResourceTreeNodeType nodeType, std::string label)
    : nodeType(nodeType), label(std::move(label)) {}

// The node's own label is handed down as the interface name. It takes effect only where the
// children hold a leaf source, which addPathNodeOf sets on interface nodes.
FastJsonObject ResourceTreeNode::toJson() const {
    FastJsonObject out;
    out.put("label", label);
    out.put("isLeaf", isLeaf);
    out.put("type", nodeType.toString());
    out.put("children", children.toJson(label));
    return out;
}

// The literal pieces repeat the order of the put calls in toJson. The object itself takes up one
// level, so its children array stands at nesting + 1.
void ResourceTreeNode::appendJson(std::string& out, std::size_t nesting) const {
    base::util::json::checkJsonNesting(nesting);
    out += "{\"label\":";
    base::util::json::appendCompactJsonString(out, label);
    out += isLeaf ? ",\"isLeaf\":true,\"type\":" : ",\"isLeaf\":false,\"type\":";
    base::util::json::appendCompactJsonString(out, nodeType.toString());
    out += ",\"children\":";
    children.appendJson(out, nesting + 1, label);
    out.push_back('}');
}

ResourceTree::ResourceTree() : root(ResourceTreeNodeType::Directory, "/bmc/vireo") {}

// Walks down from the root, creating what is missing. With dirs {"a", "", "b"}, file "f" and
// interface "I" the result is the node root > a > b > f > I.
ResourceTreeNode& ResourceTree::interfaceNode(const std::vector<std::string>& dirs, const std::string& pathFileName,
                                              const std::string& intfName) {
    ResourceTreeNode* node = &root;
    for (const std::string& dir : dirs) {
        // Empty parts are skipped, so they produce no level with an empty label.
        if (!dir.empty()) {
            node = &node->children.getNode(dir, ResourceTreeNodeType::Directory);
        }
    }
    node = &node->children.getNode(pathFileName, ResourceTreeNodeType::Path);
    return node->children.getNode(intfName, ResourceTreeNodeType::Interface);
}

void ResourceTree::addPathNode(const std::vector<std::string>& dirs, const std::string& pathFileName,
                               const std::string& path, const std::string& intfName,
                               const std::vector<IntfMember>& intfData) {
    // Makes the leaves at once. A leaf source set earlier may stay in place, since the array
    // assigned here takes precedence over it.
    interfaceNode(dirs, pathFileName, intfName).children.jsonVal =
        JsonValue(getIntfMembers(intfData, path, intfName).asArray());
}

void ResourceTree::addPathNodeOf(const std::vector<std::string>& dirs, const std::string& pathFileName,
                                 const std::string& path, const std::string& intfName,
                                 const JsonValue& intfDefinition) {
    interfaceNode(dirs, pathFileName, intfName).children.setLeafSource({path, intfDefinition});
}

// The order of the puts is the one appendJson spells out in its text: label, isLeaf, type, path,
// interface, then data for methods.
FastJsonArray ResourceTree::getIntfMembers(const std::vector<IntfMember>& intfData, const std::string& path,
                                           const std::string& intfName) {
    FastJsonArray out;
    for (const auto& [name, type, object] : intfData) {
        FastJsonObject leaf;
        leaf.put("label", name);
        leaf.put("isLeaf", true);
        leaf.put("type", type.toString());
        leaf.put("path", path);
        leaf.put("interface", intfName);
        if (type == ResourceTreeNodeType::Method) {
            leaf.put("data", object);
        }
        out.add(leaf);
    }
    return out;
}

std::vector<IntfMember> ResourceTree::intfMembersOf(const JsonValue& intfDefinition) {
    std::vector<IntfMember> members;
    forEachIntfMember(intfDefinition,
                      [&members](const std::string& name, ResourceTreeNodeType type, const JsonValue& object) {
                          members.emplace_back(name, type, object);
                      });
    return members;
}

// Visits properties before methods whatever their order in the definition: {"methods": {"M": ..},
// "properties": {"P": ..}} gives P, then M. A definition that is no object yields nothing, and a
// group that is missing or no object is skipped. The references are reached through locals of this
// function, so a visitor that needs them later must keep its own copy.
void ResourceTree::forEachIntfMember(
    const JsonValue& intfDefinition,
    const std::function<void(const std::string&, ResourceTreeNodeType, const JsonValue&)>& visit) {
    if (!intfDefinition.isObject()) {
        return;
    }
    const FastJsonObject definition(intfDefinition.asObject());
    for (const auto& [kind, type] :
         {std::pair<const char*, ResourceTreeNodeType>{"properties", ResourceTreeNodeType::Property},
          {"methods", ResourceTreeNodeType::Method}}) {
        const auto group = definition.get(kind);
        if (!group || !group->isObject()) {
            continue;
        }
        for (const auto& [memberName, member] : group->objectRef()) {
            visit(memberName, type, member);
        }
    }
}

// The root itself is not part of the answer, only the array of its children.
FastJsonArray ResourceTree::toJson() const {
    return root.children.toJson();
}

void ResourceTree::appendJson(std::string& out, std::size_t nesting) const {
    root.children.appendJson(out, nesting, root.label);
}

MappingList MappingModel::getMappingList(User& user) const {
    auto result = manager_.getRepoFilesResult(user, [](FastJsonObject& record) {
        // The list drops the two fields that getFileDetail supplies for a single file.
        record.remove("json");
        record.remove("content");
        return true;
    });
    // The first two elements are both plain strings, so the compiler would not notice if creation
    // and update time were swapped.
    return {result.createTime, result.updateTime, std::move(result.items), std::move(result.invalidFiles)};
}

// The raw text is returned as "content" for each file, and a JSON file gets its parsed form in
// addition. A file marked as JSON that does not parse ends in a BadRequestException naming the
// file id, so its text is not returned.
FastJsonObject MappingModel::getFileDetail(const std::string& fileId) const {
    User& user = base::common::users::SessionController::getUser(request_);
    const auto [path, info] = manager_.getFile(user, fileId);
    const std::string text = base::util::files::FileOperate::readFile(path);
    FastJsonObject out;
    if (info.isJson) {
        auto [ok, parsed] = FastJsonObject::tryParse(text);
        if (!ok) {
            throw base::common::http::BadRequestException(std::string(base::constant::MessagesCh::FILE_INVALID_JSON),
                                                          {fileId});
        }
        out.put("json", parsed);
    }
    out.put("content", text);
    return out;
}

// The four changed-files queries differ only in the sub directories they list. A new directory of
// a kind must be added to its list here to be included.
std::vector<RepoFileItem> MappingModel::getCliChangedFiles(User& user) const {
    return manager_.getRepoFileDiffItems(
        user, std::vector<RepoSubDir>{RepoSubDir::CLI_TARVGET, RepoSubDir::CLI_TARVSET, RepoSubDir::CLI_PLUGINS,
                                      RepoSubDir::CLI_SCRIPT, RepoSubDir::CLI_ECHOES_TARVGET,
                                      RepoSubDir::CLI_ECHOES_TARVSET});
}

std::vector<RepoFileItem> MappingModel::getRedfishChangedFiles(User& user) const {
    return manager_.getRepoFileDiffItems(
        user, std::vector<RepoSubDir>{RepoSubDir::REDFISH_MAPPING_CONFIG, RepoSubDir::REDFISH_PLUGINS,
                                      RepoSubDir::REDFISH_SCRIPT});
}

std::vector<RepoFileItem> MappingModel::getSnmpChangedFiles(User& user) const {
    return manager_.getRepoFileDiffItems(
        user,
        std::vector<RepoSubDir>{RepoSubDir::SNMP_MAPPING_CONFIG, RepoSubDir::SNMP_PLUGINS, RepoSubDir::SNMP_SCRIPT});
}

std::vector<RepoFileItem> MappingModel::getWebBackendChangedFiles(User& user) const {
    return manager_.getRepoFileDiffItems(
        user, std::vector<RepoSubDir>{RepoSubDir::WEB_BACKEND_MAPPING_CONFIG, RepoSubDir::WEB_BACKEND_PLUGINS,
                                      RepoSubDir::WEB_BACKEND_SCRIPT});
}

FastJsonArray MappingModel::getResourceTree(User& user, const std::string& includeStr) const {
    return buildResourceTree(user, includeStr).toJson();
}

// Loads the interface definitions once, keyed by name, then walks the path files and joins each
// entry's interface names to them. Items and entries of an unexpected shape are skipped without an
// error, so one malformed entry does not stop the rest.
ResourceTree MappingModel::buildResourceTree(User& user, const std::string& includeStr) const {
    const auto& mdb = base::common::repo_manager::RepoManagerPool::MDB();
    const FastJsonObject interfaces = mdb.getResourceTreeInterfaces(user, includeStr, "");
    const auto items = mdb.getRepoFileItems(
        user,
        base::common::repos::SubDirCallbackPairs{
            {RepoSubDir::MDB_PATH, base::common::repo_manager::MdbRepoManager::pathFilterCallback}},
        true);
    ResourceTree tree;
    for (const RepoFileItem& item : items) {
        const auto json = item.json.get("json");
        const std::vector<std::string> dirs = item.json.getStringArray("dirs", false);
        // The size check also protects the begin() + 2 below, which would run past the end of a
        // shorter list.
        if (!json || !json->isObject() || dirs.size() < 2) {
            continue;
        }
        // Drops the first two directory parts: {"x", "y", "z"} leaves {"z"}. Exactly two parts
        // leave nothing, and the path node then hangs directly below the root.
        const std::vector<std::string> below(dirs.begin() + 2, dirs.end());
        const std::string name = item.json.getString("name", "");
        for (const auto& [entryName, entry] : json->objectRef()) {
            (void)entryName;
            if (!entry.isObject()) {
                continue;
            }
            const FastJsonObject e(entry.asObject());
            const auto pathValue = e.get("path");
            // A missing path and one that is no string both become empty here, so a single test
            // covers them.
            const std::string path = pathValue && pathValue->isString() ? pathValue->asString() : std::string();
            if (path.empty()) {
                continue;
            }
            const auto intfs = e.get("interfaces");
            if (!intfs || !intfs->isArray()) {
                continue;
            }
            for (const JsonValue& intfName : intfs->arrayRef()) {
                if (!intfName.isString()) {
                    continue;
                }
                const auto intf = interfaces.get(intfName.asString());
                // Checked before the tree is touched: nodes are created only for a known
                // interface, so a file with no known interface gets no path node at all.
                if (!intf) {
                    continue;
                }
                // A later entry of the file that names this interface again takes its node over.
                tree.addPathNodeOf(below, name, path, intfName.asString(), *intf);
            }
        }
    }
    return tree;
}

}  // namespace server::model
