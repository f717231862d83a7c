#pragma once
// Declarative checks of one JSON value, built once from a configuration in the keywords of the schema
// format ("type", "required", "typeCheck", "uniqueInFile", "uniqueGlobal", "if"/"then"/"else", "allOf",
// "anyOf", "objectKey", "params", and per kind "const", "enum", "pattern", "minLength", "maxLength",
// "minimum", "maximum", "nonEmpty", "duplicateKeyCheck", "uniqueValues", "required" keys,
// "requiredAnyOf", "requiredNotExists", "properties", "keys", "values", "items").
//
// A validator answers pass or fail and never reports or logs. Three failures leave a message parameter
// on the file context's validatorParams: "Params" (uniqueness), "MissingKeys" and "DuplicateKeys".
// Validators are immutable after construction and hold no per-run state.
//
// Construction failures are exceptions: the JSON object's missing-key error ("type", "if", "then",
// "label"), "Invalid json data type: <name>", the JSON kind error for a keyword of the wrong kind, the
// regular-expression error of a bad "pattern", "Failed to convert to StringValidator", and the
// reference errors of ValidatorContext.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/task/grammar/schema/validator_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"
#include "base/util/regex.h"

namespace base::task::grammar {
class GrammarFileContext;
}  // namespace base::task::grammar

namespace base::task::grammar::schema {

class SchemaCheckPayLoad;
class StringValidator;
class ConditionalValidators;

// A failure signal that validate turns into false. The built-in kinds answer false from basicValidate
// instead: a failing condition is routine (every "if" that does not hold), and unwinding for it would
// dominate the schema walk.
class JsonValidatorException : public std::exception {
  public:
    JsonValidatorException() = default;
    const char* what() const noexcept override { return ""; }
};

class JsonValidator {
  public:
    // A uniqueness declaration: the label of the value pool and the message parameter whose current
    // value is recorded with each occurrence ("" for none).
    struct UniqueDecl {
        std::string label;
        std::string param;
    };

    // A configuration that names its own kind through "type" or "$ref".
    static std::unique_ptr<JsonValidator> fromConfig(const util::json::FastJsonObject& config,
                                                     const ValidatorContextPtr& context);
    // A configuration of the given kind ("type" not read); a "$ref" still decides the kind itself.
    static std::unique_ptr<JsonValidator> fromConfig(const util::json::FastJsonObject& config,
                                                     util::json::JsonDataType dataType,
                                                     const ValidatorContextPtr& context);

    // The common keywords; run first by every kind's constructor.
    JsonValidator(util::json::JsonDataType dataType, const util::json::FastJsonObject& config,
                  const ValidatorContextPtr& context);
    virtual ~JsonValidator();
    JsonValidator(const JsonValidator&) = delete;
    JsonValidator& operator=(const JsonValidator&) = delete;

    util::json::JsonDataType dataType;
    // The schema file's definitions; only building reads it.
    ValidatorContextPtr validatorCtx;
    // "required": true. Not checked here: a base rule reports a missing value for it.
    bool required = false;
    std::optional<UniqueDecl> uniqueInFile;
    std::optional<UniqueDecl> uniqueGlobal;

    // True when the value passes. A value of another kind passes unchecked unless "typeCheck" is set.
    bool validate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const;
    // The same for a bare value (no duplicate-key annotation).
    bool validate(const util::json::JsonValue& value, GrammarFileContext& context) const;
    // Pre-check pass: registers the value for this validator's own uniqueness declarations (no type
    // test, no conditions; nested validators register nothing).
    void preValidate(const util::json::JsonValue& value, GrammarFileContext& context) const;

    // This validator as a string validator; another kind throws "Failed to convert to StringValidator".
    const StringValidator& asString() const;
    // Takes ownership as a string validator, with the same failure.
    static std::unique_ptr<StringValidator> asString(std::unique_ptr<JsonValidator> validator);
    // The integer under key; none when absent; another kind throws the JSON kind error.
    static std::optional<std::int64_t> parseIntItem(const util::json::FastJsonObject& config, std::string_view key);

    // Whether validate may leave anything behind besides its answer: a message parameter, a uniqueness
    // registration it answered, or a regular-expression error. False means it only answers.
    bool mayLeaveState() const { return leavesState_; }

  protected:
    // Set by each kind's constructor from its own keywords and nested validators.
    bool leavesState_ = false;

    // The kind's own checks: false at the first failure.
    virtual bool basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const;

  private:
    // False for a value registered twice ("Params" then names the occurrences).
    bool checkUnique(const util::json::JsonValue& value, GrammarFileContext& context) const;

    std::optional<std::vector<std::unique_ptr<JsonValidator>>> anyOf_;
    std::vector<std::unique_ptr<ConditionalValidators>> conditions_;
    bool typeCheck_ = false;
    std::unique_ptr<StringValidator> objectKeyValidator_;
    std::map<std::string, std::unique_ptr<StringValidator>> paramValidators_;
};

class ObjectValidator : public JsonValidator {
  public:
    ObjectValidator(const util::json::FastJsonObject& config, const ValidatorContextPtr& context);

  protected:
    bool basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;

  private:
    bool duplicateKeyCheck_ = false;
    bool nonEmpty_ = false;
    bool uniqueValues_ = false;
    std::vector<std::string> requiredKeys_;
    std::vector<std::string> requiredAnyOf_;
    std::vector<std::string> requiredNotExists_;
    std::unique_ptr<StringValidator> keyValidator_;
    std::unique_ptr<JsonValidator> valueValidator_;
    std::unordered_map<std::string, std::unique_ptr<JsonValidator>> propertyValidators_;
};

class ArrayValidator : public JsonValidator {
  public:
    ArrayValidator(const util::json::FastJsonObject& config, const ValidatorContextPtr& context);

  protected:
    bool basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;

  private:
    bool nonEmpty_ = false;
    std::unique_ptr<JsonValidator> itemValidator_;
};

class StringValidator : public JsonValidator {
  public:
    StringValidator(const util::json::FastJsonObject& config, const ValidatorContextPtr& context);

    std::optional<std::string> constant;
    bool duplicateKeyCheck = false;

  protected:
    bool basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;

  private:
    bool nonEmpty_ = false;
    std::optional<std::int64_t> maxLength_;
    std::optional<std::int64_t> minLength_;
    std::optional<std::vector<std::string>> enum_;
    std::optional<util::Regex> pattern_;
};

class NumberValidator : public JsonValidator {
  public:
    NumberValidator(const util::json::FastJsonObject& schema, const ValidatorContextPtr& context);

  protected:
    bool basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;

  private:
    std::optional<double> const_;
    std::optional<double> maximum_;
    std::optional<double> minimum_;
    std::optional<std::vector<double>> enum_;
};

class IntegerValidator : public JsonValidator {
  public:
    IntegerValidator(const util::json::FastJsonObject& schema, const ValidatorContextPtr& context);

  protected:
    bool basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;

  private:
    std::optional<std::int64_t> const_;
    std::optional<std::int64_t> maximum_;
    std::optional<std::int64_t> minimum_;
    std::optional<std::vector<std::int64_t>> enum_;
};

class BooleanValidator : public JsonValidator {
  public:
    BooleanValidator(const util::json::FastJsonObject& schema, const ValidatorContextPtr& context);

  protected:
    bool basicValidate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;

  private:
    std::optional<bool> const_;
};

class NullValidator : public JsonValidator {
  public:
    NullValidator(const util::json::FastJsonObject& schema, const ValidatorContextPtr& context);
};

// "if" / "then" / optional "else" of one condition, all of the owner's kind.
class ConditionalValidators {
  public:
    // "if" and "then" must be present objects, "else" an object when present.
    ConditionalValidators(const util::json::FastJsonObject& condition, util::json::JsonDataType dataType,
                          const ValidatorContextPtr& context);

    // The then result when "if" accepts; else the else result, or true without "else".
    bool validate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const;
    bool mayLeaveState() const;

  private:
    std::unique_ptr<JsonValidator> if_;
    std::unique_ptr<JsonValidator> then_;
    std::unique_ptr<JsonValidator> else_;
};

}  // namespace base::task::grammar::schema
