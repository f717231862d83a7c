/*
 * Turns a configuration into a tree of validator objects and runs JSON values through it.
 * fromConfig resolves a "$ref" or picks the kind; the JsonValidator constructor reads the common
 * keywords and the subclass constructors add their own, building nested validators through
 * fromConfig again. At check time validate tests the kind, then conditions, uniqueness, object
 * key, parameters and "anyOf", and hands over to the kind's basicValidate; objects and arrays call
 * validate on their members, so control recurses down the value. Uniqueness takes two passes:
 * preValidate registers values on the file context, and validate later asks about them.
 */
#include "base/task/grammar/schema/json_validator.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/schema/unique_value_checker.h"
#include "base/util/string_util.h"

namespace base::task::grammar::schema {

using util::json::FastJsonObject;
using util::json::JsonDataType;
using util::json::JsonValue;

namespace {

std::unique_ptr<JsonValidator> buildByDataType(const FastJsonObject& config, JsonDataType dataType,
                                               const ValidatorContextPtr& context) {
    switch (dataType.value()) {
        case JsonDataType::object:
            return std::make_unique<ObjectValidator>(config, context);
        case JsonDataType::array:
            return std::make_unique<ArrayValidator>(config, context);
        case JsonDataType::string:
            return std::make_unique<StringValidator>(config, context);
        case JsonDataType::boolean:
            return std::make_unique<BooleanValidator>(config, context);
        case JsonDataType::number:
            return std::make_unique<NumberValidator>(config, context);
        case JsonDataType::integer:
            return std::make_unique<IntegerValidator>(config, context);
        case JsonDataType::null:
            return std::make_unique<NullValidator>(config, context);
    }
    // The switch has no default, so a type without a case of its own ends up here instead of
    // yielding a null validator.
    throw std::runtime_error("Invalid json data type: " + dataType.toString());
}

// A string validator for a member that must hold an object ("objectKey", "keys", "params" entries).
std::unique_ptr<StringValidator> stringValidatorOf(const FastJsonObject& config, const ValidatorContextPtr& context) {
    // The kind is given as string, but a "$ref" decides its own kind, so the result still has to
    // be converted: a reference to an object definition throws here, while the configuration is
    // being read.
    return JsonValidator::asString(JsonValidator::fromConfig(config, JsonDataType::string, context));
}

std::optional<JsonValidator::UniqueDecl> readUniqueDecl(const FastJsonObject& config, const char* key,
                                                        JsonDataType dataType) {
    // On an object or array the declaration is ignored without an error, and so is one that is not
    // itself an object, such as "uniqueInFile": true.
    if (dataType == JsonDataType::object || dataType == JsonDataType::array ||
        !config.hasKey(key, util::json::JsonKind::Object)) {
        return std::nullopt;
    }
    FastJsonObject decl = config.getChild(key);
    return JsonValidator::UniqueDecl{decl.getString("label"), decl.getString("param", "")};
}

// The items of an array keyword, each read by `read`; absent: none; another kind fails.
template <typename T, typename Read>
std::optional<std::vector<T>> readArrayItems(const FastJsonObject& config, const char* key, Read read) {
    // Absent and empty differ: without the keyword the result is nullopt and nothing is
    // restricted, while an empty "enum" array gives an engaged, empty vector that no value can
    // match.
    if (!config.hasKey(key)) {
        return std::nullopt;
    }
    std::vector<T> items;
    for (const JsonValue& item : *config.getArray(key)) {
        items.push_back(read(item));
    }
    return items;
}

// Whether a number meets the "const", "enum", "maximum" and "minimum" keywords that are set.
template <typename T>
bool meetsBounds(T v, const std::optional<T>& constant, const std::optional<std::vector<T>>& values,
                 const std::optional<T>& maximum, const std::optional<T>& minimum) {
    // Unset keywords are skipped and both limits are inclusive: with minimum 1 and maximum 5, the
    // values 1 and 5 pass and 6 fails.
    if (constant && v != *constant) {
        return false;
    }
    if (values && std::find(values->begin(), values->end(), v) == values->end()) {
        return false;
    }
    if (maximum && v > *maximum) {
        return false;
    }
    if (minimum && v < *minimum) {
        return false;
    }
    return true;
}

template <typename V>
bool leavesState(const std::unique_ptr<V>& validator) {
    // A nested validator that was not configured is a null pointer and counts as leaving nothing.
    return validator && validator->mayLeaveState();
}

}  // namespace

// ---- JsonValidator ----

std::unique_ptr<JsonValidator> JsonValidator::fromConfig(const FastJsonObject& config,
                                                         const ValidatorContextPtr& context) {
    std::string ref = config.getString("$ref", "");
    if (!ref.empty()) {
        // The builder gets the merged configuration and goes through fromConfig again, so a "$ref"
        // still present in it is resolved in turn, and otherwise its "type" is read.
        return context->fromRef(ref, config, [&context](const FastJsonObject& merged, ValidatorContext&) {
            return fromConfig(merged, context);
        });
    }
    return buildByDataType(config, JsonDataType::fromStr(config.getString("type")), context);
}

std::unique_ptr<JsonValidator> JsonValidator::fromConfig(const FastJsonObject& config, JsonDataType dataType,
                                                         const ValidatorContextPtr& context) {
    std::string ref = config.getString("$ref", "");
    if (!ref.empty()) {
        // Calls the overload without a kind on purpose of the reference: dataType is dropped here,
        // and the merged configuration must name its own type.
        return context->fromRef(ref, config, [&context](const FastJsonObject& merged, ValidatorContext&) {
            return fromConfig(merged, context);
        });
    }
    return buildByDataType(config, dataType, context);
}

JsonValidator::JsonValidator(JsonDataType type, const FastJsonObject& config, const ValidatorContextPtr& context)
    : dataType(type) {
    // ObjectValidator reads the same key a second time, as an array of member names.
    required = config.getBool("required", false);
    typeCheck_ = config.getBool("typeCheck", false);
    uniqueInFile = readUniqueDecl(config, "uniqueInFile", dataType);
    uniqueGlobal = readUniqueDecl(config, "uniqueGlobal", dataType);
    // A condition written directly in the configuration is built from the configuration itself,
    // whose "if", "then" and "else" sit beside the other keywords. It comes before the "allOf"
    // entries, so it is also evaluated first.
    if (config.hasKey("if")) {
        conditions_.push_back(std::make_unique<ConditionalValidators>(config, dataType, context));
    }
    for (const FastJsonObject& item : config.getObjectArray("allOf", false)) {
        // An "allOf" entry is read as a condition, not as a plain schema: it needs an "if" and a
        // "then" of its own.
        conditions_.push_back(std::make_unique<ConditionalValidators>(item, dataType, context));
    }
    if (config.hasKey("anyOf", util::json::JsonKind::Array)) {
        std::vector<std::unique_ptr<JsonValidator>> alternatives;
        for (const FastJsonObject& item : config.getObjectArray("anyOf")) {
            // Alternatives inherit the owner's kind, so they need no "type" of their own.
            alternatives.push_back(fromConfig(item, dataType, context));
        }
        anyOf_ = std::move(alternatives);
    }
    if (config.hasKey("objectKey")) {
        objectKeyValidator_ = stringValidatorOf(config.getChild("objectKey"), context);
    }
    if (config.hasKey("params", util::json::JsonKind::Object)) {
        for (const auto& [name, member] : config.getChild("params")) {
            paramValidators_[name] = stringValidatorOf(member, context);
        }
    }
    validatorCtx = context;
    // Computed last, because it asks the nested validators built above. Subclass constructors only
    // add to it. A new keyword that pushes a message parameter or can throw while checking has to
    // be included, or mayLeaveState would promise that validate does nothing but answer.
    leavesState_ =
        uniqueInFile || uniqueGlobal || leavesState(objectKeyValidator_) ||
        std::any_of(conditions_.begin(), conditions_.end(), [](const auto& c) { return c->mayLeaveState(); }) ||
        std::any_of(paramValidators_.begin(), paramValidators_.end(),
                    [](const auto& entry) { return leavesState(entry.second); });
    if (anyOf_) {
        leavesState_ = leavesState_ || std::any_of(anyOf_->begin(), anyOf_->end(), leavesState<JsonValidator>);
    }
}

// Defined here, where StringValidator and ConditionalValidators are complete types, as deleting
// the unique_ptr members requires.
JsonValidator::~JsonValidator() = default;

bool JsonValidator::validate(const JsonValue& value, GrammarFileContext& context) const {
    return validate(SchemaCheckPayLoad(value), context);
}

bool JsonValidator::validate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    // The kind is tested before any other keyword, so basicValidate can read the value as its kind
    // without asking again. Without "typeCheck", a string given to a number validator with a
    // "minimum" passes, and none of its keywords is looked at.
    if (!dataType.matchType(payload.value)) {
        return !typeCheck_;
    }
    // Conditions come first: when one fails, the uniqueness check is not reached and leaves no
    // "Params" behind.
    for (const auto& condition : conditions_) {
        if (!condition->validate(payload, context)) {
            return false;
        }
    }
    try {
        if (!checkUnique(payload.value, context)) {
            return false;
        }
        if (objectKeyValidator_) {
            // With no current object key there is nothing to test and the check is skipped; the
            // parameters below are treated the same way when they have no current value.
            const std::string* key = context.objectKeyParamTop();
            if (key != nullptr && !objectKeyValidator_->validate(JsonValue(*key), context)) {
                return false;
            }
        }
        for (const auto& [name, validator] : paramValidators_) {
            const std::string* current = context.params.top(name);
            if (current != nullptr && !validator->validate(JsonValue(*current), context)) {
                return false;
            }
        }
        // An empty "anyOf" restricts nothing; without this test any_of over no alternatives would
        // reject every value. The search stops at the first alternative that accepts, but message
        // parameters pushed by alternatives rejected before it stay on the context.
        if (anyOf_ && !anyOf_->empty()) {
            bool accepted = std::any_of(anyOf_->begin(), anyOf_->end(),
                                        [&](const auto& alt) { return alt->validate(payload.value, context); });
            if (!accepted) {
                return false;
            }
        }
        return basicValidate(payload, context);
    } catch (const JsonValidatorException&) {
        return false;
    }
}

void JsonValidator::preValidate(const JsonValue& value, GrammarFileContext& context) const {
    if (!uniqueInFile && !uniqueGlobal) {
        return;
    }
    // The dumped text is what identifies a value in the pool. checkUnique must build it the same
    // way and use the same label, or it would ask about an entry that was never registered.
    std::string text = value.dump();
    auto paramOf = [&context](const UniqueDecl& decl) -> std::optional<std::string> {
        return decl.param.empty() ? std::nullopt : context.params.get(decl.param);
    };
    if (uniqueInFile) {
        context.uniqueInFileChecker.add(text, uniqueInFile->label, paramOf(*uniqueInFile));
    }
    if (uniqueGlobal) {
        context.addGlobalUnique(text, uniqueGlobal->label, paramOf(*uniqueGlobal));
    }
}

bool JsonValidator::checkUnique(const JsonValue& value, GrammarFileContext& context) const {
    if (!uniqueInFile && !uniqueGlobal) {
        return true;
    }
    std::string text = value.dump();
    auto answered = [&](const std::pair<bool, std::string>& answer) {
        if (!answer.first) {
            context.validatorParams.push("Params", answer.second);
        }
        return answer.first;
    };
    // The file pool is asked first, and a duplicate there ends the check, so a value failing in
    // both pools pushes "Params" once, from the file's answer.
    if (uniqueInFile && !answered(context.uniqueInFileChecker.check(text, uniqueInFile->label))) {
        return false;
    }
    return !uniqueGlobal || answered(context.checkGlobalUnique(text, uniqueGlobal->label));
}

// The default for a kind without keywords of its own: NullValidator relies on it, so a null that
// got through the common checks passes.
bool JsonValidator::basicValidate(const SchemaCheckPayLoad&, GrammarFileContext&) const {
    return true;
}

const StringValidator& JsonValidator::asString() const {
    const auto* sv = dynamic_cast<const StringValidator*>(this);
    if (sv == nullptr) {
        throw std::runtime_error("Failed to convert to StringValidator");
    }
    return *sv;
}

std::unique_ptr<StringValidator> JsonValidator::asString(std::unique_ptr<JsonValidator> validator) {
    auto* sv = dynamic_cast<StringValidator*>(validator.get());
    if (sv == nullptr) {
        throw std::runtime_error("Failed to convert to StringValidator");
    }
    // Ownership is given up only after the cast has succeeded; on the throw above, the parameter
    // still owns the validator and frees it. Nothing between these two statements may throw, or
    // the object would leak.
    validator.release();
    return std::unique_ptr<StringValidator>(sv);
}

std::optional<std::int64_t> JsonValidator::parseIntItem(const FastJsonObject& config, std::string_view key) {
    if (!config.hasKey(key)) {
        return std::nullopt;
    }
    return config.getInt(key);
}

// ---- ObjectValidator ----

ObjectValidator::ObjectValidator(const FastJsonObject& config, const ValidatorContextPtr& context)
    : JsonValidator(JsonDataType::object, config, context) {
    duplicateKeyCheck_ = config.getBool("duplicateKeyCheck", false);
    nonEmpty_ = config.getBool("nonEmpty", false);
    uniqueValues_ = config.getBool("uniqueValues", false);
    requiredKeys_ = config.getStringArray("required", false);
    requiredAnyOf_ = config.getStringArray("requiredAnyOf", false);
    requiredNotExists_ = config.getStringArray("requiredNotExists", false);
    if (config.hasKey("properties", util::json::JsonKind::Object)) {
        for (const auto& [name, member] : config.getChild("properties")) {
            // Properties are built without a given kind, so a member configuration must carry its
            // own "type" or "$ref"; the same holds for "values", but not for "keys", which are
            // strings by nature.
            propertyValidators_[name] = fromConfig(member, context);
        }
    }
    if (config.hasKey("keys")) {
        keyValidator_ = stringValidatorOf(config.getChild("keys"), context);
    }
    if (config.hasKey("values")) {
        valueValidator_ = fromConfig(config.getChild("values"), context);
    }
    // Lists just the keywords that can leave something behind. "nonEmpty", "uniqueValues",
    // "requiredAnyOf" and "requiredNotExists" are missing because they fail without a message
    // parameter.
    leavesState_ = leavesState_ || duplicateKeyCheck_ || !requiredKeys_.empty() || leavesState(keyValidator_) ||
                   leavesState(valueValidator_) ||
                   std::any_of(propertyValidators_.begin(), propertyValidators_.end(),
                               [](const auto& entry) { return leavesState(entry.second); });
}

bool ObjectValidator::basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    const util::json::JsonObject& obj = payload.value.objectRef();
    if (duplicateKeyCheck_) {
        std::vector<std::string> dups = payload.dupTracker.getDuplicateKeys();
        if (!dups.empty()) {
            // Orders without regard to case and breaks ties by the exact text, so the message is
            // the same whatever order the tracker gives: "b", "a", "A" becomes "A", "a", "b".
            std::sort(dups.begin(), dups.end(), [](const std::string& a, const std::string& b) {
                std::string la = util::toLower(a);
                std::string lb = util::toLower(b);
                return la != lb ? la < lb : a < b;
            });
            // Sorted, an empty key can only come first: it is left out of the list.
            context.validatorParams.push("DuplicateKeys", util::stringConcat(dups, ", ", true));
            return false;
        }
    }
    if (nonEmpty_ && obj.empty()) {
        return false;
    }
    if (uniqueValues_) {
        // Values are compared by their dumped text, whatever their keys: {"a": 1, "b": 1} fails on
        // the second member.
        std::unordered_set<std::string> seen;
        for (const auto& [key, value] : obj) {
            if (!seen.insert(value.dump()).second) {
                return false;
            }
        }
    }
    if (!requiredKeys_.empty()) {
        // Collects the absent keys instead of stopping at the first, so that "MissingKeys" names
        // them together.
        std::vector<std::string> missing;
        for (const std::string& key : requiredKeys_) {
            if (!obj.contains(key)) {
                missing.push_back(key);
            }
        }
        if (!missing.empty()) {
            context.validatorParams.push("MissingKeys", util::stringConcat(missing));
            return false;
        }
    }
    // An empty list has to be tested for, since none_of over nothing is true and would reject
    // every object. With ["a", "b"], an object holding just "b" passes and one holding just "c"
    // fails.
    if (!requiredAnyOf_.empty() &&
        std::none_of(requiredAnyOf_.begin(), requiredAnyOf_.end(), [&](const auto& k) { return obj.contains(k); })) {
        return false;
    }
    if (std::any_of(requiredNotExists_.begin(), requiredNotExists_.end(),
                    [&](const auto& k) { return obj.contains(k); })) {
        return false;
    }
    // A member can meet three validators: its own property's, the one for keys and the one for
    // values, the last even when it has a property validator. A member that none of them covers
    // passes. A configured property that is absent is not noticed here; only the required-key
    // checks above see that.
    for (const auto& [key, value] : obj) {
        auto prop = propertyValidators_.find(key);
        if (prop != propertyValidators_.end() && !prop->second->validate(value, context)) {
            return false;
        }
        if (keyValidator_ && !keyValidator_->validate(JsonValue(key), context)) {
            return false;
        }
        if (valueValidator_ && !valueValidator_->validate(value, context)) {
            return false;
        }
    }
    return true;
}

// ---- ArrayValidator ----

ArrayValidator::ArrayValidator(const FastJsonObject& config, const ValidatorContextPtr& context)
    : JsonValidator(JsonDataType::array, config, context) {
    nonEmpty_ = config.getBool("nonEmpty", false);
    if (config.hasKey("items")) {
        // One validator serves all items, and like a property it must name its own kind.
        itemValidator_ = fromConfig(config.getChild("items"), context);
    }
    leavesState_ = leavesState_ || leavesState(itemValidator_);
}

bool ArrayValidator::basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    const util::json::JsonArray& arr = payload.value.arrayRef();
    if (nonEmpty_ && arr.empty()) {
        return false;
    }
    // An empty array passes here whatever the item validator demands; only "nonEmpty" rejects it.
    if (itemValidator_) {
        for (const JsonValue& item : arr) {
            if (!itemValidator_->validate(item, context)) {
                return false;
            }
        }
    }
    return true;
}

// ---- StringValidator ----

StringValidator::StringValidator(const FastJsonObject& config, const ValidatorContextPtr& context)
    : JsonValidator(JsonDataType::string, config, context) {
    duplicateKeyCheck = config.getBool("duplicateKeyCheck", false);
    nonEmpty_ = config.getBool("nonEmpty", false);
    if (config.hasKey("const")) {
        constant = config.getString("const");
    }
    maxLength_ = parseIntItem(config, "maxLength");
    minLength_ = parseIntItem(config, "minLength");
    enum_ = readArrayItems<std::string>(config, "enum", util::json::getJsonStringValue);
    if (config.hasKey("pattern", util::json::JsonKind::String)) {
        // The pattern is compiled once, at construction, so a malformed one fails while the
        // configuration is loaded and not at the first value.
        pattern_.emplace(config.getString("pattern"));
    }
    // A pattern counts as leaving state because matching may end in an exception instead of an
    // answer.
    leavesState_ = leavesState_ || pattern_.has_value();
}

bool StringValidator::basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext&) const {
    const std::string& s = payload.value.asString();
    if (duplicateKeyCheck && payload.isDuplicateKey) {
        return false;
    }
    if (constant && s != *constant) {
        return false;
    }
    if (nonEmpty_ && s.empty()) {
        return false;
    }
    // Length is counted in bytes, not characters: a letter that takes two bytes in UTF-8 uses up
    // two of "maxLength". Both limits are inclusive.
    auto length = static_cast<std::int64_t>(s.size());
    if (maxLength_ && length > *maxLength_) {
        return false;
    }
    if (minLength_ && length < *minLength_) {
        return false;
    }
    if (enum_ && std::find(enum_->begin(), enum_->end(), s) == enum_->end()) {
        return false;
    }
    // The whole string has to match: the pattern "a+" accepts "aa" but not "xaa".
    if (pattern_ && !pattern_->fullMatch(s)) {
        return false;
    }
    return true;
}

// ---- NumberValidator ----

NumberValidator::NumberValidator(const FastJsonObject& schema, const ValidatorContextPtr& context)
    : JsonValidator(JsonDataType::number, schema, context) {
    if (schema.hasKey("const")) {
        const_ = schema.getFloat("const");
    }
    enum_ = readArrayItems<double>(schema, "enum", util::json::getJsonFloatValue);
    if (schema.hasKey("maximum")) {
        maximum_ = schema.getFloat("maximum");
    }
    if (schema.hasKey("minimum")) {
        minimum_ = schema.getFloat("minimum");
    }
}

bool NumberValidator::basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext&) const {
    // The comparison is between doubles, and "const" and "enum" need exact equality; there is no
    // tolerance for rounding.
    double v = payload.value.asFloat();
    return meetsBounds(v, const_, enum_, maximum_, minimum_);
}

// ---- IntegerValidator ----

IntegerValidator::IntegerValidator(const FastJsonObject& schema, const ValidatorContextPtr& context)
    : JsonValidator(JsonDataType::integer, schema, context) {
    const_ = parseIntItem(schema, "const");
    enum_ = readArrayItems<std::int64_t>(schema, "enum", util::json::getJsonIntValue);
    maximum_ = parseIntItem(schema, "maximum");
    minimum_ = parseIntItem(schema, "minimum");
}

bool IntegerValidator::basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext&) const {
    if (payload.value.isBigUnsigned()) {
        // Above every Int64 bound: equal to no configured integer, above any maximum, above any minimum.
        if (const_ || enum_ || maximum_) {
            return false;
        }
        // At most a "minimum" is set at this point, and a value this large meets it.
        return true;
    }
    // Reached only for values that fit: 9223372036854775808, one above the largest signed 64-bit
    // number, has to be handled by the branch above.
    std::int64_t v = payload.value.asInt();
    return meetsBounds(v, const_, enum_, maximum_, minimum_);
}

// ---- BooleanValidator / NullValidator ----

BooleanValidator::BooleanValidator(const FastJsonObject& schema, const ValidatorContextPtr& context)
    : JsonValidator(JsonDataType::boolean, schema, context) {
    if (schema.hasKey("const")) {
        const_ = schema.getBool("const");
    }
}

bool BooleanValidator::basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext&) const {
    // The first test asks whether "const" was configured, not what it holds: "const": false still
    // rejects true, and without the keyword both values pass.
    if (const_ && payload.value.asBool() != *const_) {
        return false;
    }
    return true;
}

NullValidator::NullValidator(const FastJsonObject& schema, const ValidatorContextPtr& context)
    : JsonValidator(JsonDataType::null, schema, context) {}

// ---- ConditionalValidators ----

ConditionalValidators::ConditionalValidators(const FastJsonObject& condition, JsonDataType dataType,
                                             const ValidatorContextPtr& context) {
    // The owner's kind is handed down, so the three parts can leave out "type". A "$ref" in one of
    // them still brings its own kind.
    if_ = JsonValidator::fromConfig(condition.getChild("if"), dataType, context);
    then_ = JsonValidator::fromConfig(condition.getChild("then"), dataType, context);
    if (condition.hasKey("else")) {
        else_ = JsonValidator::fromConfig(condition.getChild("else"), dataType, context);
    }
}

bool ConditionalValidators::mayLeaveState() const {
    // The "if" part counts too: even when it rejects and the value passes in the end, it may
    // already have pushed a message parameter.
    return if_->mayLeaveState() || then_->mayLeaveState() || (else_ && else_->mayLeaveState());
}

bool ConditionalValidators::validate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    // A rejecting "if" is not a failure in itself. For a string with "if": {"minLength": 3} and no
    // "else", "ab" passes without "then" being looked at, while "abc" has to satisfy "then".
    if (if_->validate(payload, context)) {
        return then_->validate(payload, context);
    }
    return else_ ? else_->validate(payload, context) : true;
}

}  // namespace base::task::grammar::schema
