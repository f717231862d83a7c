#pragma once
// The interface-mapping files of the workspace (list, one file, changed files per interface kind) and
// the resource tree of the MDB model that the mapping editor picks references from.
#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/common/repos/repo_file_item.h"
#include "base/common/users/user.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"

namespace server::model {

class ResourceTreeNodeType {
  public:
    enum Value : std::uint8_t { Directory, Path, Interface, Property, Method };

    constexpr ResourceTreeNodeType(Value v) : value_(v) {}  // NOLINT(google-explicit-constructor)
    constexpr Value value() const { return value_; }
    std::string toString() const;
    bool operator==(const ResourceTreeNodeType& other) const { return toString() == other.toString(); }

  private:
    Value value_;
};

// (member name, its kind, its definition object).
using IntfMember = std::tuple<std::string, ResourceTreeNodeType, base::util::json::JsonValue>;

class ResourceTreeNode;

// What an interface node's member leaves are made from: the resource path they were reached through and
// the interface's definition.
struct IntfLeafSource {
    std::string path;
    base::util::json::JsonValue definition;
};

class ResourceTreeChildren {
  public:
    ResourceTreeChildren();
    ~ResourceTreeChildren();
    ResourceTreeChildren(ResourceTreeChildren&&) noexcept;
    ResourceTreeChildren& operator=(ResourceTreeChildren&&) noexcept;

    // The child of that label, created with nodeType when missing (an existing one keeps its type).
    ResourceTreeNode& getNode(const std::string& name, ResourceTreeNodeType nodeType);
    // `intfName` names the interface of an interface node's leaves.
    base::util::json::FastJsonArray toJson(const std::string& intfName = "") const;
    // The compact text of toJson, the array standing at nesting level `nesting` of the answer.
    void appendJson(std::string& out, std::size_t nesting, const std::string& intfName) const;

    // Makes the leaves of an interface node from `source` when they are asked for, in place of any
    // earlier leaves.
    void setLeafSource(IntfLeafSource source);

    // The prebuilt member leaves of an interface node; null until set.
    base::util::json::JsonValue jsonVal;

  private:
    // Children in first-insertion order, found by label.
    std::vector<std::unique_ptr<ResourceTreeNode>> nodes_;
    std::map<std::string, std::size_t> index_;
    // Used while jsonVal is not an array.
    std::optional<IntfLeafSource> leafSource_;
};

class ResourceTreeNode {
  public:
    ResourceTreeNode(ResourceTreeNodeType nodeType, std::string label);

    base::util::json::FastJsonObject toJson() const;
    // The compact text of toJson, the object standing at nesting level `nesting` of the answer.
    void appendJson(std::string& out, std::size_t nesting) const;

    ResourceTreeNodeType nodeType;
    std::string label;
    bool isLeaf = false;
    ResourceTreeChildren children;
};

class ResourceTree {
  public:
    ResourceTree();

    void addPathNode(const std::vector<std::string>& dirs, const std::string& pathFileName, const std::string& path,
                     const std::string& intfName, const std::vector<IntfMember>& intfData);
    // As addPathNode with the members of `intfDefinition`, but the leaves are made only when the tree is
    // written: an entry whose interface node a later entry takes over makes none.
    void addPathNodeOf(const std::vector<std::string>& dirs, const std::string& pathFileName, const std::string& path,
                       const std::string& intfName, const base::util::json::JsonValue& intfDefinition);
    static base::util::json::FastJsonArray getIntfMembers(const std::vector<IntfMember>& intfData,
                                                          const std::string& path, const std::string& intfName);
    // The members of an interface definition: its "properties", then its "methods", each in order.
    static std::vector<IntfMember> intfMembersOf(const base::util::json::JsonValue& intfDefinition);
    // Calls visit(name, type, object) for each of those members, in that order.
    static void forEachIntfMember(
        const base::util::json::JsonValue& intfDefinition,
        const std::function<void(const std::string&, ResourceTreeNodeType, const base::util::json::JsonValue&)>& visit);
    base::util::json::FastJsonArray toJson() const;
    // The compact text of toJson, the array standing at nesting level `nesting` of the answer.
    void appendJson(std::string& out, std::size_t nesting) const;

    ResourceTreeNode root;

  private:
    // The interface node below the Directory and Path nodes, each created when missing.
    ResourceTreeNode& interfaceNode(const std::vector<std::string>& dirs, const std::string& pathFileName,
                                    const std::string& intfName);
};

using MappingList = std::tuple<std::string, std::string, std::vector<base::common::repos::RepoFileItem>,
                               std::vector<std::pair<std::string, std::string>>>;

class MappingModel {
  public:
    MappingModel(const httplib::Request& req, const base::common::repo_manager::MappingRepoManager& manager)
        : request_(req), manager_(manager) {}

    MappingList getMappingList(base::common::users::User& user) const;
    base::util::json::FastJsonObject getFileDetail(const std::string& fileId) const;
    std::vector<base::common::repos::RepoFileItem> getCliChangedFiles(base::common::users::User& user) const;
    std::vector<base::common::repos::RepoFileItem> getRedfishChangedFiles(base::common::users::User& user) const;
    std::vector<base::common::repos::RepoFileItem> getSnmpChangedFiles(base::common::users::User& user) const;
    std::vector<base::common::repos::RepoFileItem> getWebBackendChangedFiles(base::common::users::User& user) const;
    base::util::json::FastJsonArray getResourceTree(base::common::users::User& user,
                                                    const std::string& includeStr) const;
    // The tree getResourceTree answers, for writing its text without a JSON tree of it.
    ResourceTree buildResourceTree(base::common::users::User& user, const std::string& includeStr) const;

  private:
    const httplib::Request& request_;
    const base::common::repo_manager::MappingRepoManager& manager_;
};

}  // namespace server::model
