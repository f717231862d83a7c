#pragma once
// MDS type checks and lookups.
//
// The static members judge JSON values and type texts against the MDS type syntax (basic types, their
// "[]" arrays, Array/Struct/Dictionary/Enum) and describe ranges for messages; they raise no issues, the
// calling rule words them. Instances made for a User read the MDS parse tables of the current workspace
// anew on every call: the type definitions of each component and the class paths as a trie.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"
#include "base/dao/parse_table/mds_service_types_parser_dao.h"
#include "base/util/domain/path_trie_node.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"

namespace base::task::shared_checks {

class MdsCheckCommon {
  public:
    // (type text for the message, ok). The text is the property's "baseType", or "Array<...>" for a
    // failed element of an "Array" property.
    using TypeCheckResult = std::pair<std::string, bool>;
    // (interface name, property name, property definition); the interface name is "" for the class's
    // own properties.
    using ClassProp = std::tuple<std::string, std::string, base::util::json::FastJsonObject>;

    explicit MdsCheckCommon(base::common::users::User& user);

    // ---- Type checks ----

    // Whether value fits the definition's "baseType" (ranges of the integer types included). Strings
    // starting with "<" or "#" stand for other values and pass; with ignoreDynamicValue, references, data
    // syncs and "${...}" placeholders pass too. Unknown, empty and nested array types are not checked.
    static TypeCheckResult checkPropType(const base::util::json::JsonValue& value,
                                         const base::util::json::FastJsonObject& propDef, bool ignoreDynamicValue);
    // The same with the definition's "baseType" as read by a caller that checks many values against it.
    static TypeCheckResult checkPropType(const base::util::json::JsonValue& value,
                                         const base::util::json::FastJsonObject& propDef, const std::string& baseType,
                                         bool ignoreDynamicValue);
    // ("", true) without a "baseType", else (baseType, checkValueCastTo(value, baseType)).
    static TypeCheckResult checkTypeCast(const base::util::json::JsonValue& value,
                                         const base::util::json::FastJsonObject& targetPropDef);
    // Whether the value's text converts to the basic type. A target outside the basic types throws
    // std::runtime_error "Invalid json data type: <type>" unless the value is a boolean.
    static bool checkValueCastTo(const base::util::json::JsonValue& value, const std::string& targetType);
    // A JSON boolean; for a "Boolean" target also a value whose text is 0 or 1 (within 1e-6).
    static bool checkBoolCast(const base::util::json::JsonValue& value, const std::string& targetType);
    // Whether a value of that kind suits the type text; ranges are not checked and a float passes
    // for an integer type.
    static bool checkWithBaseType(base::util::json::JsonDataType valueType, const std::string& baseType);
    static bool checkWithBaseType(const base::util::json::JsonValue& value, const std::string& baseType);
    // A basic or complex type name, or a basic type name + "[]".
    static bool baseTypeIsValid(const std::string& baseType);
    // The eight integer types and "Double".
    static bool isBaseTypeNumeric(const std::string& baseType);
    // The allowed values for messages: "[1, 2]" for an "enum", "0-255" for U8, "[true, false]" for
    // Boolean, else the type text itself.
    static std::string getPropRange(const base::util::json::FastJsonObject& propDef);

    // Kinds of a types.json definition.
    static bool defIsEnum(const base::util::json::FastJsonObject& def);
    static bool defIsStruct(const base::util::json::FastJsonObject& def);
    static bool defIsDict(const base::util::json::FastJsonObject& def);
    // Names of the enumerators whose value an earlier enumerator already has, in member order. A value
    // that is not an integer throws the JSON layer's JsonKindError (confirm with defIsEnum first).
    static std::vector<std::string> getDuplicateEnumValues(const base::util::json::FastJsonObject& def);

    // ---- Lookups ----

    // Component name -> its type definitions (the "defs" object of its types.json); a row whose text does
    // not parse gives {}. An unreadable table gives {}.
    base::util::json::FastJsonObject getTypesByApp() const;
    // Adds the pattern-form path of every class (all components, all batches) to the trie.
    void buildModelPathTrie(base::util::domain::PathTrieNode& root) const;
    // The object-valued properties of a model.json class: its own first, then those of each interface,
    // in member order.
    static std::vector<ClassProp> getClassProps(const base::util::json::FastJsonObject& classData);

  private:
    static bool checkBasicType(const std::string& typeName, const base::util::json::JsonValue& value);
    static TypeCheckResult checkArrayItemType(const base::util::json::JsonValue& value,
                                              const base::util::json::FastJsonObject& propDef, bool ignoreDynamicValue);

    base::dao::parse_table::MdsServiceTypesParserDao typesDao_;
    base::dao::parse_table::MdsModelIntfPathParserDao intfPathDao_;
};

}  // namespace base::task::shared_checks
