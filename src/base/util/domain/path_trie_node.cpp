#include "base/util/domain/path_trie_node.h"

#include <stdexcept>

namespace base::util::domain {

namespace {

// The non-empty segments of path between "/" separators, as views into it, into segments (cleared first).
void splitPathViews(const std::string& path, std::vector<std::string_view>& segments) {
    segments.clear();
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            segments.emplace_back(path.data() + start, end - start);
        }
        start = end + 1;
    }
}

}  // namespace

PathTrieNode::~PathTrieNode() {
    // Tear deep chains down with a work list; recursive destruction could exhaust the stack.
    // Each node popped here has had its children taken, so its own destructor finds none.
    std::vector<std::unique_ptr<PathTrieNode>> pending;
    auto takeChildren = [&pending](PathTrieNode& node) {
        for (auto& entry : node.children_) {
            if (entry.second) {
                pending.push_back(std::move(entry.second));
            }
        }
    };
    takeChildren(*this);
    while (!pending.empty()) {
        std::unique_ptr<PathTrieNode> node = std::move(pending.back());
        pending.pop_back();
        takeChildren(*node);
    }
}

PathTrieNode* PathTrieNode::child(std::string_view segment) const {
    auto it = childIndex_.find(segment);
    return it == childIndex_.end() ? nullptr : children_[it->second].second.get();
}

PathTrieNode& PathTrieNode::addNodeFromPath(const std::string& path) {
    // Read as views: a segment is copied only for a node made here (tries are filled with thousands of
    // paths sharing their first segments).
    thread_local std::vector<std::string_view> segments;
    splitPathViews(path, segments);
    PathTrieNode* node = this;
    for (const std::string_view segment : segments) {
        PathTrieNode* next = node->child(segment);
        if (next == nullptr) {
            node->children_.emplace_back(std::string(segment), std::make_unique<PathTrieNode>());
            node->childIndex_.emplace(node->children_.back().first, node->children_.size() - 1);
            next = node->children_.back().second.get();
        }
        node = next;
    }
    node->endFlag = true;
    return *node;
}

PathTrieNode& PathTrieNode::addNode(const std::vector<std::string>& segments, std::int64_t index) {
    if (index < 0) {
        throw std::runtime_error("Invalid index: " + std::to_string(index));
    }
    PathTrieNode* node = this;
    for (std::size_t i = static_cast<std::size_t>(index); i < segments.size(); ++i) {
        PathTrieNode* next = node->child(segments[i]);
        if (next == nullptr) {
            node->childIndex_.emplace(segments[i], node->children_.size());
            node->children_.emplace_back(segments[i], std::make_unique<PathTrieNode>());
            next = node->children_.back().second.get();
        }
        node = next;
    }
    node->endFlag = true;
    return *node;
}

std::vector<const PathTrieNode*> PathTrieNode::findNodesFromPath(const std::string& path) const {
    thread_local std::vector<std::string_view> segments;
    splitPathViews(path, segments);
    std::vector<const PathTrieNode*> result;
    // Depth first with an explicit stack; entries are pushed in reverse so they pop in match order.
    std::vector<std::pair<const PathTrieNode*, std::size_t>> stack{{this, 0}};
    std::vector<const PathTrieNode*> nextNodes;
    while (!stack.empty()) {
        auto [node, index] = stack.back();
        stack.pop_back();
        if (index >= segments.size()) {
            if (node->endFlag) {
                result.push_back(node);
            }
            continue;
        }
        const std::string_view segment = segments[index];
        nextNodes.clear();
        if (segment == "*") {
            for (const auto& [key, childNode] : node->children_) {
                nextNodes.push_back(childNode.get());
            }
        } else {
            if (const PathTrieNode* exact = node->child(segment)) {
                nextNodes.push_back(exact);
            }
            if (const PathTrieNode* wildcard = node->child("*")) {
                nextNodes.push_back(wildcard);
            }
        }
        for (auto it = nextNodes.rbegin(); it != nextNodes.rend(); ++it) {
            stack.emplace_back(*it, index + 1);
        }
    }
    return result;
}

std::vector<PathTrieNode*> PathTrieNode::findNodesFromPath(const std::string& path) {
    std::vector<PathTrieNode*> result;
    for (const PathTrieNode* node : std::as_const(*this).findNodesFromPath(path)) {
        result.push_back(const_cast<PathTrieNode*>(node));
    }
    return result;
}

bool PathTrieNode::matchNodeFromPath(const std::string& path) const {
    // findNodesFromPath's search, ending at the first end node instead of collecting them all: a "*"
    // segment can open many branches that only the full list needs.
    // The rules match many paths per file: the segments are views into path, in buffers the thread keeps.
    thread_local std::vector<std::string_view> segments;
    thread_local std::vector<std::pair<const PathTrieNode*, std::size_t>> stack;
    splitPathViews(path, segments);
    stack.clear();
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        const auto [node, index] = stack.back();
        stack.pop_back();
        if (index >= segments.size()) {
            if (node->endFlag) {
                return true;
            }
            continue;
        }
        const std::string_view segment = segments[index];
        if (segment == "*") {
            for (const auto& [key, childNode] : node->children_) {
                stack.emplace_back(childNode.get(), index + 1);
            }
            continue;
        }
        if (const PathTrieNode* exact = node->child(segment)) {
            stack.emplace_back(exact, index + 1);
        }
        if (const PathTrieNode* wildcard = node->child("*")) {
            stack.emplace_back(wildcard, index + 1);
        }
    }
    return false;
}

}  // namespace base::util::domain
