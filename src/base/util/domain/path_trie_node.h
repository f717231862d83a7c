#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/util/json/fast_json_object.h"

namespace base::util::domain {

// A trie over "/"-separated paths. A segment "*" is stored as an ordinary key; in a lookup a "*" on
// either side stands for exactly one whole segment. Each node is a trie of its own.
class PathTrieNode {
  public:
    PathTrieNode() = default;
    ~PathTrieNode();
    PathTrieNode(const PathTrieNode&) = delete;
    PathTrieNode& operator=(const PathTrieNode&) = delete;

    // True when a stored path ends here.
    bool endFlag = false;
    // Free data of the users; the trie never touches it.
    std::optional<json::FastJsonObject> dataMap;

    // Stores `path` split at "/" (empty segments dropped); returns its end node.
    PathTrieNode& addNodeFromPath(const std::string& path);
    // Stores `segments` from `index` on below this node; returns the end node.
    // Throws std::runtime_error "Invalid index: <index>" for a negative index.
    PathTrieNode& addNode(const std::vector<std::string>& segments, std::int64_t index);

    // The end nodes of stored paths matching `path`, depth first, the exact child before the "*"
    // child, and for a query "*" the children in the order they were added.
    std::vector<PathTrieNode*> findNodesFromPath(const std::string& path);
    std::vector<const PathTrieNode*> findNodesFromPath(const std::string& path) const;
    bool matchNodeFromPath(const std::string& path) const;

  private:
    PathTrieNode* child(std::string_view segment) const;

    // Looks segments up without a copy.
    struct SegmentHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view segment) const { return std::hash<std::string_view>{}(segment); }
    };

    // Children in the order their segments were first added, with an index by segment.
    std::vector<std::pair<std::string, std::unique_ptr<PathTrieNode>>> children_;
    std::unordered_map<std::string, std::size_t, SegmentHash, std::equal_to<>> childIndex_;
};

}  // namespace base::util::domain
