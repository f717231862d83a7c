#pragma once
// The schema tree of one file of data/model_schema: per node the base rules, coded rules, conditional
// parts, key and file-name nodes and nested nodes that check a model file, and the message parameters
// the node publishes ("asParam", "castParam").
//
// Loading: ValidatorContext from the file's root object, then fromConfig(root, context). "#/$defs/..."
// references are merged in place (see ValidatorContext). Every failure ends the load with an exception:
// the reference errors, "Missing key 'type' in json object" (and for "if"/"then"), "Invalid json data
// type: <t>", "Rule <id> not defined in base_rules.json" / "... complex_rules.json", "ValidJsonCheckRule
// <id> not defined in base_rules.json", the JSON kind error for a member that must be an object, and
// the validators' construction errors.
//
// Checking a file (two passes per model): preCheck over every file registers the values that
// "uniqueInFile" / "uniqueGlobal" watch; then check walks each file and the rules report. After
// loading a tree is only read.
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/task/grammar/base/base_check_rule.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/schema/json_validator.h"
#include "base/task/grammar/schema/validator_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar {
class GrammarFileContext;
}  // namespace base::task::grammar

namespace base::task::grammar::schema {

class SchemaCheckPayLoad;
class ConditionalSchema;
class PublishedParams;

class ModelJsonSchema {
  public:
    // A base rule with the validators bound for this node.
    struct BoundBaseRule {
        BaseRulePtr rule;
        base::BaseRuleValidators validators;
    };

    // Data type from "type" (or the "$ref" target's "type").
    static std::unique_ptr<ModelJsonSchema> fromConfig(const util::json::FastJsonObject& config,
                                                       const ValidatorContextPtr& context);
    // Data type given by the owner; "type" is not read, but a "$ref" decides by its target's "type".
    static std::unique_ptr<ModelJsonSchema> fromConfig(const util::json::FastJsonObject& config,
                                                       util::json::JsonDataType dataType,
                                                       const ValidatorContextPtr& context);
    // object: ModelObjectSchema, array: ModelArraySchema, else ModelJsonSchema.
    static std::unique_ptr<ModelJsonSchema> fromDataType(const util::json::FastJsonObject& config,
                                                         util::json::JsonDataType dataType,
                                                         const ValidatorContextPtr& context);

    ModelJsonSchema(util::json::JsonDataType dataType, const util::json::FastJsonObject& config,
                    const ValidatorContextPtr& context);
    virtual ~ModelJsonSchema();
    ModelJsonSchema(const ModelJsonSchema&) = delete;
    ModelJsonSchema& operator=(const ModelJsonSchema&) = delete;

    util::json::JsonDataType dataType;
    ValidatorContextPtr validatorCtx;
    std::vector<BoundBaseRule> baseRules;
    std::vector<ComplexRulePtr> complexRules;
    std::string asParam;
    // The node's own "if" first, then the "allOf" items.
    std::vector<std::unique_ptr<ConditionalSchema>> conditions;
    std::unique_ptr<ModelJsonSchema> objectKeySchema;
    std::unique_ptr<ModelJsonSchema> fileNameSchema;
    // Only the root's is used: the rule that reports a file that is not valid JSON.
    BaseRulePtr validJsonCheckRule;
    // (source parameter, alias) pairs.
    std::vector<std::pair<std::string, std::string>> castParams;

    // Pre-check pass over a value: registers watched values; reports nothing.
    void preCheck(const util::json::JsonValue& value, GrammarFileContext& context) const;
    // Check pass: aliases and published parameters in force, then handleCheck; params unchanged after.
    void check(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const;
    // The invalid-JSON issue of the file (root node with "validJsonCheckRule" not skipped), then the
    // file's issues are dumped; otherwise nothing.
    void generateInvalidJsonIssue(GrammarFileContext& context) const;
    // Whether preCheck does anything for a value of this node.
    bool hasPreCheckWork() const { return preCheckWork_; }

  protected:
    // Base rules, conditions, key and file-name nodes; coded rules and nested nodes only for a value of
    // this node's kind. A coded rule that throws is logged and recorded in the model's errorRulesSet.
    void handleCheck(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const;
    // Pushes the parameters this node publishes for its own check ("asParam" of its properties).
    virtual void setSchemaParams(const SchemaCheckPayLoad& payload, PublishedParams& published) const;
    virtual void preCheckWithNestedSchema(const util::json::JsonValue& value, GrammarFileContext& context) const;
    virtual void checkWithNestedSchema(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const;

    // Whether the pre-check pass has anything to do at this node or below it: a base rule's uniqueness
    // declaration, or a condition whose test may leave state. Set by each kind's constructor.
    bool preCheckWork_ = false;

  private:
    void parseValidJsonCheckRule(const util::json::FastJsonObject& config);
    void parseBaseRules(const util::json::FastJsonObject& config, util::json::JsonDataType dataType,
                        const ValidatorContextPtr& context);
    void parseComplexRules(const util::json::FastJsonObject& config);
};

class ModelObjectSchema : public ModelJsonSchema {
  public:
    ModelObjectSchema(const util::json::FastJsonObject& config, const ValidatorContextPtr& context);

    // In the configuration's member order.
    std::vector<std::pair<std::string, std::unique_ptr<ModelJsonSchema>>> properties;
    std::unique_ptr<ModelJsonSchema> keysSchema;
    std::unique_ptr<ModelJsonSchema> valuesSchema;

    // The node under "properties" for a member name, or null.
    const ModelJsonSchema* property(const std::string& name) const;

  protected:
    void setSchemaParams(const SchemaCheckPayLoad& payload, PublishedParams& published) const override;
    void preCheckWithNestedSchema(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    void checkWithNestedSchema(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;

  private:
    std::unordered_map<std::string, std::size_t> propertyIndex_;
};

class ModelArraySchema : public ModelJsonSchema {
  public:
    ModelArraySchema(const util::json::FastJsonObject& config, const ValidatorContextPtr& context);

    std::unique_ptr<ModelJsonSchema> itemsSchema;

  protected:
    void preCheckWithNestedSchema(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    void checkWithNestedSchema(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;
};

// One conditional part of a node: "if" validator, "then" node, optional "else" node, all of the
// node's data type.
class ConditionalSchema {
  public:
    ConditionalSchema(const util::json::FastJsonObject& condition, util::json::JsonDataType dataType,
                      const ValidatorContextPtr& context);

    std::unique_ptr<JsonValidator> ifValidator;
    std::unique_ptr<ModelJsonSchema> thenSchema;
    std::unique_ptr<ModelJsonSchema> elseSchema;

    void preCheck(const util::json::JsonValue& value, GrammarFileContext& context) const;
    void check(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const;
    // The node's pre-check work (see ModelJsonSchema::preCheckWork_) for this part.
    bool hasPreCheckWork() const;
};

}  // namespace base::task::grammar::schema
