#include "base/task/shared_checks/mapping_body_trie_node.h"

#include <stdexcept>
#include <utility>

#include "base/util/json/json_value.h"
#include "base/util/regex.h"

namespace base::task::shared_checks {

namespace {

using base::util::Regex;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;

const std::vector<Regex>& bracketPropRegexes() {
    static const std::vector<Regex> REGEXES = [] {
        std::vector<Regex> out;
        for (std::string_view pattern : MappingBodyTrieNode::BRACKET_PROP_PATTERNS) {
            out.emplace_back(pattern);
        }
        return out;
    }();
    return REGEXES;
}

// An optional "-" and at least one digit. Only the form matters: an index never selects an item, so
// even a value beyond the Int64 range counts.
bool isIntegerText(std::string_view text) {
    if (text.starts_with('-')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

MappingBodyTrieNode::MappingBodyTrieNode(std::string dataType) : dataType(std::move(dataType)) {}

MappingBodyTrieNode MappingBodyTrieNode::parse(const FastJsonObject& body) {
    MappingBodyTrieNode node(body.getString("Type", false));
    if (node.dataType == "array") {
        const auto items = body.get("Items");
        if (items && items->isObject()) {
            node.arrayItems = std::vector<MappingBodyTrieNode>{parse(FastJsonObject(*items))};
        } else if (items && items->isArray()) {
            std::vector<MappingBodyTrieNode> alternatives;
            for (const auto& item : items->arrayRef()) {
                if (item.isObject()) {
                    alternatives.push_back(parse(FastJsonObject(item)));
                }
            }
            node.arrayItems = std::move(alternatives);
        }
        return node;
    }
    if (node.dataType != "object" || !body.hasKey("Properties", JsonKind::Object)) {
        return node;
    }
    const FastJsonObject properties = body.getChild("Properties");
    for (const auto& [name, value] : properties.getFields()) {
        if (value.isObject()) {
            node.objectProps.insert_or_assign(name, parse(FastJsonObject(value)));
        }
    }
    return node;
}

std::vector<std::string> MappingBodyTrieNode::segmentsOf(const std::string& path, bool fromFlow) {
    if (!fromFlow) {
        return parseScriptRef(path);
    }
    static constexpr std::string_view INDEX_MARKER = "[#INDEX]";
    std::string text;
    text.reserve(path.size());
    for (std::size_t pos = 0; pos < path.size();) {
        if (std::string_view(path).substr(pos).starts_with(INDEX_MARKER)) {
            text += "/0";
            pos += INDEX_MARKER.size();
        } else {
            text += path[pos++];
        }
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            segments.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return segments;
}

std::optional<MappingBodyTrieNode> MappingBodyTrieNode::findChildFromPath(const std::string& path,
                                                                          bool fromFlow) const {
    const MappingBodyTrieNode* found = findChild(segmentsOf(path, fromFlow), 0);
    if (found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

bool MappingBodyTrieNode::matchChildFromPath(const std::string& path, bool fromFlow) const {
    return findChild(segmentsOf(path, fromFlow), 0) != nullptr;
}

const MappingBodyTrieNode* MappingBodyTrieNode::findChild(const std::vector<std::string>& segments,
                                                          std::int64_t index) const {
    if (index < 0) {
        throw std::runtime_error("Invalid index: " + std::to_string(index));
    }
    if (static_cast<std::size_t>(index) >= segments.size()) {
        return this;
    }
    const std::string& segment = segments[static_cast<std::size_t>(index)];
    // A property named like an integer is tried before the array items.
    const auto prop = objectProps.find(segment);
    if (prop != objectProps.end()) {
        if (const MappingBodyTrieNode* found = prop->second.findChild(segments, index + 1)) {
            return found;
        }
    }
    if (isIntegerText(segment)) {
        return findArrayItem(segments, index + 1);
    }
    return nullptr;
}

const MappingBodyTrieNode* MappingBodyTrieNode::findArrayItem(const std::vector<std::string>& segments,
                                                              std::int64_t index) const {
    if (!arrayItems) {
        return nullptr;
    }
    for (const MappingBodyTrieNode& item : *arrayItems) {
        if (const MappingBodyTrieNode* found = item.findChild(segments, index)) {
            return found;
        }
    }
    return nullptr;
}

std::vector<std::string> MappingBodyTrieNode::parseScriptRef(const std::string& path) {
    std::vector<std::string> output;
    handleParseScriptRef(path, output);
    return output;
}

void MappingBodyTrieNode::handleParseScriptRef(std::string_view path, std::vector<std::string>& output) {
    while (!path.empty()) {
        std::size_t end = 1;
        if (path.front() == '[') {
            int depth = 1;
            for (; end < path.size() && depth > 0; ++end) {
                if (path[end] == '[') {
                    ++depth;
                } else if (path[end] == ']') {
                    --depth;
                }
            }
            output.push_back(parseBracketProp(path.substr(0, end)));
        } else if (path.front() == '.') {
            while (end < path.size() && path[end] != '.' && path[end] != '[') {
                ++end;
            }
            if (end > 1) {
                output.emplace_back(path.substr(1, end - 1));
            }
        } else {
            return;
        }
        // A scan that took nothing beyond the first character ends the chain (a lone "[", "..", ".[").
        if (end <= 1 || end >= path.size()) {
            return;
        }
        path.remove_prefix(end);
    }
}

std::string MappingBodyTrieNode::parseBracketProp(std::string_view accessor) {
    for (const Regex& regex : bracketPropRegexes()) {
        if (const auto match = regex.matchFull(accessor)) {
            return match->group(1);
        }
    }
    // An unquoted index, variable or expression: some array element.
    return "0";
}

}  // namespace base::task::shared_checks
