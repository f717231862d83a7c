#pragma once
// A request-body schema ("ReqBody": nested "Type", "Properties", "Items") as a tree, and the lookup of
// the two path forms that name its fields:
//   flow form:   Members[#INDEX]/Id (references, RelatedProperties); "[#INDEX]" stands for an element;
//   script form: .Members[i].Id or ['Id'] (the accessor chain after the word ReqBody in a Lua script).
// A segment that is an integer steps into the array items, whatever its value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/json/fast_json_object.h"

namespace base::task::shared_checks {

class MappingBodyTrieNode {
  public:
    // A whole bracket accessor holding a quoted name, tried in this order; group 1 the name.
    static constexpr std::array<std::string_view, 2> BRACKET_PROP_PATTERNS = {R"re(\["(.+?)"\])re",
                                                                              R"re(\['(.+?)'\])re"};

    explicit MappingBodyTrieNode(std::string dataType);

    // The schema's "Type" when it is a string, else empty.
    std::string dataType;
    // "object" nodes: one child per object-valued member of "Properties".
    std::map<std::string, MappingBodyTrieNode> objectProps;
    // "array" nodes with a usable "Items": the alternative item schemas. Nothing for every other node.
    std::optional<std::vector<MappingBodyTrieNode>> arrayItems;

    static MappingBodyTrieNode parse(const base::util::json::FastJsonObject& body);

    // The node a path names (a copy of that subtree), or nothing; an empty path names this node.
    // fromFlow false reads the script form.
    std::optional<MappingBodyTrieNode> findChildFromPath(const std::string& path, bool fromFlow = true) const;
    bool matchChildFromPath(const std::string& path, bool fromFlow = true) const;

    // The segments of a script-form path: [a[1]].b -> 0, b; ['x'][2] -> x, 0; abc -> none.
    static std::vector<std::string> parseScriptRef(const std::string& path);

  private:
    static std::vector<std::string> segmentsOf(const std::string& path, bool fromFlow);
    const MappingBodyTrieNode* findChild(const std::vector<std::string>& segments, std::int64_t index) const;
    const MappingBodyTrieNode* findArrayItem(const std::vector<std::string>& segments, std::int64_t index) const;
    static void handleParseScriptRef(std::string_view path, std::vector<std::string>& output);
    static std::string parseBracketProp(std::string_view accessor);
};

}  // namespace base::task::shared_checks
