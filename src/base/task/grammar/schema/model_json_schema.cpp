/*
 * Builds a tree of schema nodes from JSON configuration and walks model values against it in two
 * passes. The fromConfig overloads resolve a "$ref" or pick the node class, and each constructor
 * builds its child nodes through them, so loading recurses down the configuration. ModelJsonSchema
 * holds what every kind of node shares and calls virtual hooks for the members of an object or the
 * items of an array. The pre-check pass visits only subtrees flagged by preCheckWork_, while the
 * check pass runs the base rules, conditions and coded rules. Nodes are const during both walks;
 * what changes is the GrammarFileContext, whose parameters are pushed and popped by scope guards
 * and must balance even when a rule throws.
 */
#include "base/task/grammar/schema/model_json_schema.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace base::task::grammar::schema {

using util::json::FastJsonObject;
using util::json::JsonDataType;
using util::json::JsonValue;

namespace {

// A message parameter in force for one scope of the walk. The name outlives the scope (a schema node's
// or a literal), so it is not copied for every member and item walked.
class ScopedParam {
  public:
    ScopedParam(base::ContextParams& params, std::string_view name, const std::string& value)
        : params_(params), name_(name) {
        params_.push(name_, value);
    }
    ~ScopedParam() { params_.pop(name_); }
    // Not copyable, because a copy would pop the same name a second time and uncover or remove a
    // value that belongs to an outer scope.
    ScopedParam(const ScopedParam&) = delete;
    ScopedParam& operator=(const ScopedParam&) = delete;

  private:
    base::ContextParams& params_;
    std::string_view name_;
};

// "ObjectKey" of the member being walked.
class ScopedObjectKey {
  public:
    ScopedObjectKey(GrammarFileContext& context, const std::string& key) : context_(context) {
        context_.setObjectKey(key);
    }
    ~ScopedObjectKey() { context_.unsetObjectKey(); }
    ScopedObjectKey(const ScopedObjectKey&) = delete;
    ScopedObjectKey& operator=(const ScopedObjectKey&) = delete;

  private:
    GrammarFileContext& context_;
};

}  // namespace

// Names pushed onto params by one node's check, popped in reverse when it ends. The names are the schema's
// own ("castParam" aliases, "asParam" of properties), which outlive every walk.
class PublishedParams {
  public:
    explicit PublishedParams(base::ContextParams& params) : params_(params) {}
    ~PublishedParams() {
        // One pop per recorded push, so a name published twice is popped twice and the outer
        // value, if there was one, is on top again.
        for (auto it = names_.rbegin(); it != names_.rend(); ++it) {
            params_.pop(*it);
        }
    }
    PublishedParams(const PublishedParams&) = delete;
    PublishedParams& operator=(const PublishedParams&) = delete;
    void push(std::string_view name, const std::string& value) {
        // Only an empty name is dropped. An empty value is still pushed and hides an outer value
        // of the same name.
        if (name.empty()) {
            return;
        }
        params_.push(name, value);
        names_.push_back(name);
    }

  private:
    base::ContextParams& params_;
    std::vector<std::string_view> names_;
};

// ---- building ----

std::unique_ptr<ModelJsonSchema> ModelJsonSchema::fromConfig(const FastJsonObject& config,
                                                             const ValidatorContextPtr& context) {
    // The reference is looked at before "type", so a node that consists of a "$ref" needs no
    // "type" of its own; the merged object supplies it.
    std::string ref = config.getString("$ref", "");
    if (!ref.empty()) {
        return context->fromRef(ref, config, [&context](const FastJsonObject& merged, ValidatorContext&) {
            return fromConfig(merged, context);
        });
    }
    return fromDataType(config, JsonDataType::fromStr(config.getString("type")), context);
}

// The given type applies only when there is no "$ref". With one, the callback goes to the
// two-argument overload, which reads "type" from the merged object, so dataType is dropped.
std::unique_ptr<ModelJsonSchema> ModelJsonSchema::fromConfig(const FastJsonObject& config, JsonDataType dataType,
                                                             const ValidatorContextPtr& context) {
    std::string ref = config.getString("$ref", "");
    if (!ref.empty()) {
        return context->fromRef(ref, config, [&context](const FastJsonObject& merged, ValidatorContext&) {
            return fromConfig(merged, context);
        });
    }
    return fromDataType(config, dataType, context);
}

std::unique_ptr<ModelJsonSchema> ModelJsonSchema::fromDataType(const FastJsonObject& config, JsonDataType dataType,
                                                               const ValidatorContextPtr& context) {
    if (dataType == JsonDataType::object) {
        return std::make_unique<ModelObjectSchema>(config, context);
    }
    if (dataType == JsonDataType::array) {
        return std::make_unique<ModelArraySchema>(config, context);
    }
    return std::make_unique<ModelJsonSchema>(dataType, config, context);
}

// Runs before the members of a derived class exist, so it covers only the parts shared by all
// kinds. The object and array constructors add their children's share to preCheckWork_ afterwards.
ModelJsonSchema::ModelJsonSchema(JsonDataType type, const FastJsonObject& config, const ValidatorContextPtr& context)
    : dataType(type), validatorCtx(context) {
    parseValidJsonCheckRule(config);
    asParam = config.getString("asParam", "");
    // The node's own configuration serves as the condition object, since its "if", "then" and
    // "else" sit beside the other keys. Each "allOf" item is read the same way and therefore needs
    // its own "if" and "then".
    if (config.hasKey("if")) {
        conditions.push_back(std::make_unique<ConditionalSchema>(config, dataType, context));
    }
    for (const FastJsonObject& item : config.getObjectArray("allOf", false)) {
        conditions.push_back(std::make_unique<ConditionalSchema>(item, dataType, context));
    }
    parseBaseRules(config, dataType, context);
    parseComplexRules(config);
    // A key or a file name is a string, so the type is given here and these nodes need no "type".
    if (config.hasKey("objectKey")) {
        objectKeySchema = fromConfig(config.getChild("objectKey"), JsonDataType::string, context);
    }
    if (config.hasKey("fileName")) {
        fileNameSchema = fromConfig(config.getChild("fileName"), JsonDataType::string, context);
    }
    if (config.hasKey("castParam", util::json::JsonKind::Object)) {
        castParams = config.getChild("castParam").toStringMap();
    }
    // Must come after parseBaseRules, which fills the list. One validator with uniqueInFile or
    // uniqueGlobal is enough to make the node part of the pre-check pass.
    for (const BoundBaseRule& br : baseRules) {
        for (const auto& v : br.validators.subValidators) {
            preCheckWork_ = preCheckWork_ || v->uniqueInFile || v->uniqueGlobal;
        }
    }
    for (const auto& condition : conditions) {
        preCheckWork_ = preCheckWork_ || condition->hasPreCheckWork();
    }
    // These terms must match what preCheck visits: a part that is walked there but not counted
    // here would be skipped without notice. The file-name node is in neither.
    preCheckWork_ = preCheckWork_ || (objectKeySchema && objectKeySchema->hasPreCheckWork());
}

// Defined here, where ConditionalSchema is a complete type; at the point of the class definition
// in the header it is only declared, and unique_ptr cannot delete an incomplete type.
ModelJsonSchema::~ModelJsonSchema() = default;

void ModelJsonSchema::parseValidJsonCheckRule(const FastJsonObject& config) {
    // A value of another kind than string counts as absent and leaves the rule null, which
    // generateInvalidJsonIssue tests for.
    if (!config.hasKey("validJsonCheckRule", util::json::JsonKind::String)) {
        return;
    }
    std::string id = config.getString("validJsonCheckRule");
    try {
        validJsonCheckRule = CheckRuleCollection::findBaseRule(id);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("ValidJsonCheckRule " + id + " not defined in base_rules.json");
    }
}

void ModelJsonSchema::parseBaseRules(const FastJsonObject& config, JsonDataType type,
                                     const ValidatorContextPtr& context) {
    for (const std::string& id : config.getStringArray("baseRules", false)) {
        // An unknown id is not caught here, so it ends the load, unlike an unknown coded rule in
        // parseComplexRules.
        BaseRulePtr rule = CheckRuleCollection::findBaseRule(id);
        // The validators are made for this node's data type and kept next to the rule, so every
        // later call on the rule has to pass them along. They are obtained before the rule pointer
        // is moved away.
        base::BaseRuleValidators validators = rule->setValidators(type, context);
        baseRules.push_back(BoundBaseRule{std::move(rule), std::move(validators)});
    }
}

void ModelJsonSchema::parseComplexRules(const FastJsonObject& config) {
    for (const std::string& id : config.getStringArray("complexRules", false)) {
        ComplexRulePtr rule;
        try {
            rule = CheckRuleCollection::findComplexRule(id);
        } catch (const std::runtime_error&) {
            // A half-added rule leaves only its own binding out. One without a class was reported by the
            // rule loading when it was configured.
            if (strategy::COMPLEX_RULES_MAP().find(id) != nullptr) {
                // Reached when the map has an entry for the id but the rule lookup failed; without
                // an entry the milder warning below is logged.
                DEBUG_LOG_ERROR("Rule " + id + " not defined in complex_rules.json: it is left out");
            } else {
                DEBUG_LOG_WARN("Rule " + id + " bound in a schema is not implemented: it is left out");
            }
            // The pointer is still null here and must not be stored, because handleCheck
            // dereferences each entry without a test. The load goes on with the next id.
            continue;
        }
        complexRules.push_back(std::move(rule));
    }
}

ModelObjectSchema::ModelObjectSchema(const FastJsonObject& config, const ValidatorContextPtr& context)
    : ModelJsonSchema(JsonDataType::object, config, context) {
    if (config.hasKey("properties", util::json::JsonKind::Object)) {
        for (const auto& [name, member] : config.getChild("properties")) {
            // The index is taken before the append, so it is the position the new entry will get:
            // the third property gets 2. Positions stay valid when the vector grows.
            propertyIndex_[name] = properties.size();
            properties.emplace_back(name, fromConfig(member, context));
        }
    }
    if (config.hasKey("keys")) {
        keysSchema = fromConfig(config.getChild("keys"), JsonDataType::string, context);
    }
    // Unlike "keys", values can be of any kind, so this node takes its type from its own "type" or
    // "$ref".
    if (config.hasKey("values")) {
        valuesSchema = fromConfig(config.getChild("values"), context);
    }
    // Repeats the sum of the base constructor for the children, so the flag of a node covers its
    // whole subtree and one watched value deep down keeps the path to it open.
    for (const auto& [name, node] : properties) {
        preCheckWork_ = preCheckWork_ || node->hasPreCheckWork();
    }
    preCheckWork_ = preCheckWork_ || (keysSchema && keysSchema->hasPreCheckWork()) ||
                    (valuesSchema && valuesSchema->hasPreCheckWork());
}

const ModelJsonSchema* ModelObjectSchema::property(const std::string& name) const {
    auto it = propertyIndex_.find(name);
    return it == propertyIndex_.end() ? nullptr : properties[it->second].second.get();
}

ModelArraySchema::ModelArraySchema(const FastJsonObject& config, const ValidatorContextPtr& context)
    : ModelJsonSchema(JsonDataType::array, config, context) {
    if (config.hasKey("items")) {
        itemsSchema = fromConfig(config.getChild("items"), context);
    }
    preCheckWork_ = preCheckWork_ || (itemsSchema && itemsSchema->hasPreCheckWork());
}

ConditionalSchema::ConditionalSchema(const FastJsonObject& condition, JsonDataType dataType,
                                     const ValidatorContextPtr& context) {
    ifValidator = JsonValidator::fromConfig(condition.getChild("if"), dataType, context);
    // Both branches get the owner's data type. For an object owner they are object nodes
    // themselves and can have "properties", which are then walked over the same value as the
    // owner's.
    thenSchema = ModelJsonSchema::fromConfig(condition.getChild("then"), dataType, context);
    if (condition.hasKey("else")) {
        elseSchema = ModelJsonSchema::fromConfig(condition.getChild("else"), dataType, context);
    }
}

bool ConditionalSchema::hasPreCheckWork() const {
    // The test itself counts too: if validating it may leave state, it has to run in the pre-check
    // pass even when neither branch has work there.
    return ifValidator->mayLeaveState() || thenSchema->hasPreCheckWork() ||
           (elseSchema && elseSchema->hasPreCheckWork());
}

// ---- pre-check pass ----

void ModelJsonSchema::preCheck(const JsonValue& value, GrammarFileContext& context) const {
    // Most subtrees watch no value: walking them would only push and pop their keys.
    if (!preCheckWork_) {
        return;
    }
    for (const BoundBaseRule& br : baseRules) {
        if (!br.rule->skipValidate(context)) {
            br.rule->preValidate(br.validators, value, context);
        }
    }
    for (const auto& condition : conditions) {
        condition->preCheck(value, context);
    }
    // The key is that of the member being walked, set by the enclosing object node. With no key in
    // force, as at the root of a file, the node is skipped.
    if (objectKeySchema) {
        if (const std::string* key = context.objectKeyParamTop()) {
            objectKeySchema->preCheck(JsonValue(*key), context);
        }
    }
    // The hooks call objectRef or arrayRef without testing the kind, so this test is their
    // precondition. Rules and conditions above run for a value of any kind.
    if (dataType.matchType(value)) {
        preCheckWithNestedSchema(value, context);
    }
}

void ModelJsonSchema::preCheckWithNestedSchema(const JsonValue&, GrammarFileContext&) const {}

void ModelObjectSchema::preCheckWithNestedSchema(const JsonValue& value, GrammarFileContext& context) const {
    const std::string_view keyParam = keysSchema ? std::string_view(keysSchema->asParam) : std::string_view();
    for (const auto& [key, member] : value.objectRef()) {
        // Pushed before the key node runs, so the key's own rules and those of the member both see
        // the current key under this name.
        ScopedParam keyInForce(context.params, keyParam, key);
        if (keysSchema) {
            keysSchema->preCheck(JsonValue(key), context);
        }
        ScopedObjectKey objectKey(context, key);
        // A member can be visited twice, by its own property node and by the "values" node; the
        // latter is not limited to names missing from "properties".
        if (const ModelJsonSchema* prop = property(key)) {
            prop->preCheck(member, context);
        }
        if (valuesSchema) {
            valuesSchema->preCheck(member, context);
        }
    }
}

void ModelArraySchema::preCheckWithNestedSchema(const JsonValue& value, GrammarFileContext& context) const {
    if (!itemsSchema) {
        return;
    }
    for (const JsonValue& item : value.arrayRef()) {
        itemsSchema->preCheck(item, context);
    }
}

void ConditionalSchema::preCheck(const JsonValue& value, GrammarFileContext& context) const {
    // The test is evaluated anew in each pass, and the branch chosen here is not remembered for
    // check.
    if (ifValidator->validate(value, context)) {
        thenSchema->preCheck(value, context);
    } else if (elseSchema) {
        elseSchema->preCheck(value, context);
    }
}

// ---- check pass ----

void ModelJsonSchema::check(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    PublishedParams pushed(context.params);
    // Aliases are taken before the node publishes its own parameters, so they keep the value from
    // outside. If "a" is cast to "b" and a property here also publishes "a", "b" still holds the
    // outer "a". A source with no value in force yields no alias.
    for (const auto& [source, alias] : castParams) {
        if (const std::string* value = context.params.top(source)) {
            pushed.push(alias, *value);
        }
    }
    setSchemaParams(payload, pushed);
    // The pushed names stay in force for everything below this node and are popped when pushed
    // goes out of scope, also on an exception.
    handleCheck(payload, context);
}

void ModelJsonSchema::handleCheck(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    for (const BoundBaseRule& br : baseRules) {
        if (!br.rule->skipValidate(context)) {
            br.rule->validate(br.validators, payload, context);
        }
    }
    for (const auto& condition : conditions) {
        condition->check(payload, context);
    }
    if (objectKeySchema) {
        if (const std::string* key = context.objectKeyParamTop()) {
            objectKeySchema->check(SchemaCheckPayLoad(JsonValue(*key)), context);
        }
    }
    if (fileNameSchema) {
        // The last path component with its extension: "models/stone.json" gives "stone.json". A
        // path that ends in a separator gives an empty name, and the node is then not checked.
        std::string name = std::filesystem::path(context.filePath).filename().string();
        if (!name.empty()) {
            fileNameSchema->check(SchemaCheckPayLoad(JsonValue(name)), context);
        }
    }
    // Base rules have already run at this point, so a value of the wrong kind still reaches them.
    // Coded rules and the nested walk are kept from it.
    if (!dataType.matchType(payload.value)) {
        return;
    }
    for (const ComplexRulePtr& rule : complexRules) {
        if (rule->skipValidate(context)) {
            continue;
        }
        try {
            rule->validate(payload, context);
        } catch (const std::bad_alloc&) {
            // Running out of memory is not treated as the failure of one rule; it ends the walk.
            // Any other standard exception is logged and noted, and the next rule still runs.
            throw;
        } catch (const std::exception& e) {
            DEBUG_LOG_ERROR(rule->ruleId + " check failed. err: " + util::exceptionClassName(e) + ": " + e.what());
            context.modelContext.noteRuleError(rule->ruleId);
        }
    }
    checkWithNestedSchema(payload, context);
}

void ModelJsonSchema::setSchemaParams(const SchemaCheckPayLoad&, PublishedParams&) const {}

void ModelJsonSchema::checkWithNestedSchema(const SchemaCheckPayLoad&, GrammarFileContext&) const {}

void ModelObjectSchema::setSchemaParams(const SchemaCheckPayLoad& payload, PublishedParams& published) const {
    // Called from check before any kind test, so it needs its own before objectRef.
    if (!dataType.matchType(payload.value)) {
        return;
    }
    static const std::string NONE;
    const util::json::JsonObject& obj = payload.value.objectRef();
    for (const auto& [name, node] : properties) {
        if (node->asParam.empty()) {
            continue;
        }
        // A member that is absent or not a string publishes an empty string rather than nothing,
        // so a parameter of the same name from an enclosing object does not show through.
        const JsonValue* member = obj.find(name);
        // Two properties publishing one name leave the later one's value on top, as one push of it would.
        published.push(node->asParam, member != nullptr && member->isString() ? member->asString() : NONE);
    }
}

void ModelObjectSchema::checkWithNestedSchema(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    const util::json::JsonObject& obj = payload.value.objectRef();
    // An absent property is never passed to check, so its base rules get this separate call. It
    // covers the rules bound directly to the property node, not those inside its conditions.
    for (const auto& [name, node] : properties) {
        if (obj.contains(name)) {
            continue;
        }
        for (const BoundBaseRule& br : node->baseRules) {
            br.rule->checkRequiredProp(br.validators, context);
        }
    }
    // Collected once per object and looked up per key below. Without a "keys" node nobody would
    // read the flag, so the tracker is not asked.
    std::unordered_set<std::string> duplicateKeys;
    if (keysSchema) {
        for (std::string& key : payload.dupTracker.getDuplicateKeys()) {
            duplicateKeys.insert(std::move(key));
        }
    }
    const std::string_view keyParam = keysSchema ? std::string_view(keysSchema->asParam) : std::string_view();
    for (const auto& [key, member] : obj) {
        ScopedParam keyInForce(context.params, keyParam, key);
        if (keysSchema) {
            // The key is checked before ScopedObjectKey is set, so during this call "ObjectKey" is
            // still that of the enclosing member, if there is one.
            SchemaCheckPayLoad keyPayload{JsonValue(key)};
            keyPayload.isDuplicateKey = duplicateKeys.contains(key);
            keysSchema->check(keyPayload, context);
        }
        const ModelJsonSchema* prop = property(key);
        if (prop == nullptr && !valuesSchema) {
            continue;
        }
        // The tracker part for this member travels with its value, so duplicate keys in a nested
        // object are found when that object's node is checked.
        SchemaCheckPayLoad memberPayload(member, payload.dupTracker.getObjectProp(key));
        ScopedObjectKey objectKey(context, key);
        if (prop != nullptr) {
            prop->check(memberPayload, context);
        }
        if (valuesSchema) {
            valuesSchema->check(memberPayload, context);
        }
    }
}

void ModelArraySchema::checkWithNestedSchema(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    if (!itemsSchema) {
        return;
    }
    const util::json::JsonArray& arr = payload.value.arrayRef();
    for (std::size_t i = 0; i < arr.size(); ++i) {
        // Both positions are in force while the item is checked, nested levels included: the third
        // item has "2" and "3". An inner array pushes its own pair on top and pops it again.
        ScopedParam index(context.params, "ArrayIndex", std::to_string(i));
        ScopedParam oneBased(context.params, "ArrayIndexOneBased", std::to_string(i + 1));
        itemsSchema->check(SchemaCheckPayLoad(arr[i], payload.dupTracker.getArrayItem(static_cast<std::int64_t>(i))),
                           context);
    }
}

void ConditionalSchema::check(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    // The full payload, not just the value, goes to the chosen branch, so its nodes keep the
    // duplicate tracking. When the test fails and there is no "else", nothing is checked.
    if (ifValidator->validate(payload.value, context)) {
        thenSchema->check(payload, context);
    } else if (elseSchema) {
        elseSchema->check(payload, context);
    }
}

// ---- invalid JSON ----

void ModelJsonSchema::generateInvalidJsonIssue(GrammarFileContext& context) const {
    // Takes no value, because it needs none: only the context goes to the rule. On the early
    // return the results are not dumped either.
    if (!validJsonCheckRule || validJsonCheckRule->skipValidate(context)) {
        return;
    }
    validJsonCheckRule->appendIssue(context);
    context.dumpResult();
}

}  // namespace base::task::grammar::schema
