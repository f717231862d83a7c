// Schema trees, validators and base rules together: a schema and base rules are loaded, the files of one
// model are pre-checked and checked, and the texts of the issues they report are compared. Every row
// builds its own tiny rules and schema.
#include "base/task/grammar/schema/model_json_schema.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/users/user.h"
#include "base/constant/model_name.h"
#include "base/task/grammar/base/base_check_rule.h"
#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/schema/validator_context.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::common::repos::RepoFileItem;
using base::common::repos::RepoGenrePool;
using base::common::repos::RepoInstance;
using base::common::users::User;
using base::constant::ModelName;
using base::task::grammar::CheckRuleCollection;
using base::task::grammar::ComplexCheckRule;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::GrammarModelContext;
using base::task::grammar::base::BaseCheckRule;
using base::task::grammar::schema::ModelJsonSchema;
using base::task::grammar::schema::SchemaCheckPayLoad;
using base::task::grammar::schema::ValidatorContext;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

// Reports the string values it sees as "coded:<value>@<ObjectKey>"; throws on "boom".
class EchoRule : public ComplexCheckRule {
  public:
    // The configuration is built in, so a test gives only the id. The tests pass the same id they
    // register the rule under, and it is the name they later look for in the debug log and in
    // errorRulesSet.
    explicit EchoRule(const std::string& id)
        : ComplexCheckRule(
              id, FastJsonObject(std::string(R"({"name": "回显", "category": "mds", "alarmLevel": "low"})"))) {}
    using ComplexCheckRule::validate;
    // Called with the value at the node the rule is bound to. Only a string equal to boom throws,
    // so the object {"a":"boom"} is still reported; CodedRuleFailureIsLoggedAndTheWalkGoesOn
    // relies on that difference.
    void validate(const JsonValue& value, GrammarFileContext& context) const override {
        if (value.isString() && value.asString() == "boom") {
            throw std::runtime_error("boom");
        }
        // The dump is JSON text, so a string keeps its quotes: "x" under key a is reported as
        // coded:"x"@a, and the integer 1 as coded:1@a. Where no object key is in force, a dash
        // takes its place.
        appendIssue(context, "coded:" + value.dump() + "@" + context.objectKey().value_or("-"), "");
    }
};

// A class registered under an id that no test loads into the registry.
class UnloadedRule : public ComplexCheckRule {
  public:
    // Needs no validate of its own: BindingOfAnUnloadedCodedRuleIsLeftOutAndLogged registers the
    // class but puts no such rule into the collection, so no object of it takes part in a check.
    explicit UnloadedRule(const FastJsonObject& config) : ComplexCheckRule("rule_schema_unloaded", config) {}
};

constexpr std::array<base::task::grammar::strategy::RuleRegistration, 1> UNLOADED_RULES{{
    {"rule_schema_unloaded", &base::task::grammar::strategy::makeComplexRule<UnloadedRule>},
}};

// One row of the tables: rules and schema to load, file contents to check and the issue texts
// wanted. runCase looks at loadError first; when it is set, files, issues and annotation play no
// part, because the schema is not expected to load.
struct Case {
    std::string label;
    // Base rules, id -> entry; "name" and "category" are added where missing.
    std::string rules;
    std::string schema;
    // Contents of the model's files "f1.json", "f2.json", ...: all pre-checked, then checked in order.
    std::vector<std::string> files;
    // Error text of every issue in order; with several files prefixed by "<file name>: ".
    std::vector<std::string> issues;
    // When set, loading must fail with exactly this text (a trailing "*": with this beginning).
    std::string loadError = "";
    // The duplicate-key annotation given to every file.
    std::string annotation = "";
};

// A base rule "r" with one sub-rule (error line "E" unless it brings its own) at the member "v" of kind
// `type`, checked on {"v": value}; `fails` tells whether the one issue "E" is expected.
Case keyword(const std::string& label, const std::string& type, const std::string& subRule, const std::string& value,
             bool fails) {
    // Worked through for {"minLength": 3} with type string and value 5: the sub-rule becomes
    // {"minLength": 3, "errorTemplate": "E"}, the schema binds rule r at property v, and the one
    // file is {"v": 5}. The arguments are pasted in as JSON text, so a string value must bring its
    // own quotes.
    FastJsonObject sub(subRule);
    if (!sub.hasKey("errorTemplate")) {
        sub.put("errorTemplate", "E");
    }
    return Case{label,
                R"({"r": {"subRules": [)" + sub.toString() + "]}}",
                R"({"type": "object", "properties": {"v": {"type": ")" + type + R"(", "baseRules": ["r"]}}})",
                {R"({"v": )" + value + "}"},
                fails ? std::vector<std::string>{"E"} : std::vector<std::string>{}};
}

// A load that must fail with `error`.
Case loadFailure(const std::string& label, const std::string& schema, const std::string& error,
                 const std::string& rules = "{}") {
    return Case{label, rules, schema, {}, {}, error};
}

class SchemaCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base::util::files::KestrelPath::init(home_.path());
        base::util::files::KestrelPath::createDirs();
        CheckRuleCollection::clear();
        // Writing one file creates comp/mds on disk, the folder the repository below points to.
        // The files under check are not written: f1.json, f2.json and so on are only names, and
        // their content reaches the schema as parsed values.
        workspace_.write("comp/mds/service.json", "{}");
        repo_ = std::make_unique<RepoInstance>("comp", (workspace_.path() / "comp").string(), RepoGenrePool::MDS());
        // The file contexts of the suite share this item, taken from the first sub-folder of the
        // MDS genre. It is built on *repo_, so repo_ must be made first.
        item_ = std::make_unique<RepoFileItem>(RepoGenrePool::MDS().subDirsInfo.front(), *repo_);
        user_.setNeedRefresh(false);
        user_.setRepoPaths({{"comp", repo_->path}});
        // Rules are looked up while a schema loads, so rule_echo has to be in the collection
        // before load is called. Tests that skip runCase depend on this line; runCase clears the
        // collection and puts the rule in again.
        CheckRuleCollection::putComplexRule("rule_echo", std::make_shared<const EchoRule>("rule_echo"));
    }
    void TearDown() override {
        CheckRuleCollection::clear();
        base::util::files::KestrelPath::reset();
    }

    static void registerRules(const std::string& rules) {
        // Takes each member as id and entry. Missing names and categories are filled in before the
        // rule is built, because the rows give only the parts under test: an entry "r" without
        // them gets the name r and the category mds.
        for (auto [id, entry] : FastJsonObject(rules)) {
            if (!entry.hasKey("name")) {
                entry.put("name", id);
            }
            if (!entry.hasKey("category")) {
                entry.put("category", "mds");
            }
            CheckRuleCollection::putBaseRule(id, std::make_shared<const BaseCheckRule>(id, entry));
        }
    }

    static std::unique_ptr<ModelJsonSchema> load(const std::string& schema) {
        // The schema tree and its ValidatorContext come from the same root, and each call makes a
        // new context. That keeps the definitions of two schemas apart: "#/$defs/limit" is looked
        // up in the schema being loaded.
        const FastJsonObject root(schema);
        return ModelJsonSchema::fromConfig(root, std::make_shared<ValidatorContext>(root));
    }

    // Pre-checks every file, then checks them in order; returns the issues' error texts.
    std::vector<std::string> run(ModelJsonSchema& schema, const std::vector<std::string>& files,
                                 const std::string& annotation = "") {
        // One model context serves all files of the call, so values watched across files meet
        // here. Each run starts with a new one and sees nothing of an earlier run.
        GrammarModelContext model(option_, ModelName::mds, user_);
        std::vector<std::unique_ptr<GrammarFileContext>> contexts;
        std::vector<JsonValue> values;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string path = "comp/mds/f" + std::to_string(i + 1) + ".json";
            contexts.push_back(std::make_unique<GrammarFileContext>(path, *item_, model, &schema));
            values.push_back(JsonValue::parse(files[i]));
            // This pass registers the values that uniqueness rules watch. It has to finish for all
            // files before the first check: with "x" in f1.json and f2.json the issue appears at
            // f1.json, which is checked first and could not know of the second occurrence
            // otherwise.
            schema.preCheck(values.back(), *contexts.back());
        }
        std::vector<std::string> issues;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // An empty annotation means no tracker at all, which is not the same as a tracker that
            // names no duplicates. The same annotation text is parsed anew for each file.
            std::optional<JsonValue> tracker;
            if (!annotation.empty()) {
                tracker = JsonValue::parse(annotation);
            }
            schema.check(SchemaCheckPayLoad(values[i], tracker), *contexts[i]);
            for (const auto& issue : contexts[i]->issues()) {
                // The file name is added only when several files are checked, so single-file rows
                // can state the bare text. The issues are collected file by file, in the order
                // each file context lists them.
                issues.push_back(files.size() > 1 ? contexts[i]->fileName + ": " + issue.errorMsg : issue.errorMsg);
            }
        }
        return issues;
    }

    void runCase(const Case& c) {
        SCOPED_TRACE(c.label);
        // Many rows define a rule called r. Clearing first keeps the r of one row out of the next;
        // rule_echo goes with it and is put back before the schema is loaded.
        CheckRuleCollection::clear();
        CheckRuleCollection::putComplexRule("rule_echo", std::make_shared<const EchoRule>("rule_echo"));
        registerRules(c.rules);
        if (!c.loadError.empty()) {
            try {
                load(c.schema);
                ADD_FAILURE() << "loaded";
            } catch (const std::exception& e) {
                // A trailing star turns the text into a prefix. With "*" alone the prefix is empty
                // and matches whatever the exception says, so such a row demands no more than that
                // loading throws.
                if (c.loadError.ends_with("*")) {
                    EXPECT_TRUE(std::string(e.what()).starts_with(c.loadError.substr(0, c.loadError.size() - 1)))
                        << e.what();
                } else {
                    EXPECT_EQ(std::string(e.what()), c.loadError);
                }
            }
            return;
        }
        const auto schema = load(c.schema);
        EXPECT_EQ(run(*schema, c.files, c.annotation), c.issues);
    }

    test::TempDir home_;
    test::TempDir workspace_;
    User user_{"0"};
    std::unique_ptr<RepoInstance> repo_;
    std::unique_ptr<RepoFileItem> item_;
    const GrammarCheckOption option_{true, false};
};

TEST_F(SchemaCheckTest, EveryValidatorKeyword) {
    // Many rows sit at a border: the text 中文 is 6 bytes, so minLength 6 and maxLength 6 pass and
    // maxLength 5 fails. A value of another kind skips the remaining keywords, which is why 2.0 at
    // an integer node passes minimum 5, while typeCheck turns the mismatch itself into the
    // failure. 2.0 counts as a float although it has no fraction; the integer 2 is accepted by
    // number.
    const std::vector<Case> cases = {
        // Type test and typeCheck.
        keyword("other kind passes unchecked", "string", R"({"minLength": 3})", "5", false),
        keyword("other kind fails with typeCheck", "string", R"({"minLength": 3, "typeCheck": true})", "5", true),
        keyword("integer accepted by number", "number", R"({"typeCheck": true})", "2", false),
        keyword("float refused by integer", "integer", R"({"typeCheck": true})", "2.0", true),
        keyword("float under integer skips bounds", "integer", R"({"minimum": 5})", "2.0", false),
        keyword("null kind", "null", R"({"typeCheck": true})", "null", false),
        keyword("null kind refuses a number", "null", R"({"typeCheck": true})", "1", true),
        // Strings: lengths in UTF-8 bytes, bounds inclusive.
        keyword("minLength counts bytes", "string", R"({"minLength": 6})", R"("中文")", false),
        keyword("maxLength counts bytes", "string", R"({"maxLength": 5})", R"("中文")", true),
        keyword("maxLength equal passes", "string", R"({"maxLength": 6})", R"("中文")", false),
        keyword("string const is case-sensitive", "string", R"({"const": "a"})", R"("A")", true),
        keyword("string const", "string", R"({"const": "a"})", R"("a")", false),
        keyword("nonEmpty string", "string", R"({"nonEmpty": true})", R"("")", true),
        keyword("string enum miss", "string", R"({"enum": ["a", "b"]})", R"("c")", true),
        keyword("string enum hit", "string", R"({"enum": ["a", "b"]})", R"("b")", false),
        keyword("pattern must match the whole string", "string", R"({"pattern": "a+"})", R"("aab")", true),
        keyword("pattern whole match", "string", R"({"pattern": "a+"})", R"("aaa")", false),
        keyword("pattern of another kind is ignored", "string", R"({"pattern": 3})", R"("x")", false),
        // Numbers and integers.
        keyword("number minimum equal", "number", R"({"minimum": 0})", "0.0", false),
        keyword("number minimum", "number", R"({"minimum": 0})", "-0.5", true),
        keyword("number maximum", "number", R"({"maximum": 1.5})", "2", true),
        keyword("number const takes integers as floats", "number", R"({"const": 1})", "1.0", false),
        keyword("number enum hit", "number", R"({"enum": [1, 2.5]})", "2.5", false),
        keyword("number enum miss", "number", R"({"enum": [1, 2.5]})", "3", true),
        keyword("integer const", "integer", R"({"const": 3})", "4", true),
        keyword("integer enum", "integer", R"({"enum": [1, 2]})", "3", true),
        keyword("integer maximum equal", "integer", R"({"maximum": 5})", "5", false),
        keyword("integer maximum", "integer", R"({"maximum": 5})", "6", true),
        keyword("integer minimum", "integer", R"({"minimum": 0})", "-1", true),
        keyword("integer beyond Int64 is above any maximum", "integer", R"({"maximum": 5})", "18446744073709551615",
                true),
        keyword("boolean const", "boolean", R"({"const": true})", "false", true),
        // Objects and arrays.
        keyword("nonEmpty array", "array", R"({"nonEmpty": true})", "[]", true),
        keyword("nonEmpty object", "object", R"({"nonEmpty": true})", "{}", true),
        keyword("uniqueValues", "object", R"({"uniqueValues": true})", R"({"x": 1, "y": 1})", true),
        keyword("uniqueValues tells kinds apart", "object", R"({"uniqueValues": true})", R"({"x": 1, "y": "1"})",
                false),
        keyword("required keys", "object", R"({"required": ["a", "b"]})", R"({"a": 1, "b": null})", false),
        keyword("requiredAnyOf none present", "object", R"({"requiredAnyOf": ["a", "b"]})", R"({"c": 1})", true),
        keyword("requiredAnyOf one present", "object", R"({"requiredAnyOf": ["a", "b"]})", R"({"b": 1})", false),
        keyword("empty requiredAnyOf checks nothing", "object", R"({"requiredAnyOf": []})", "{}", false),
        keyword("requiredNotExists", "object", R"({"requiredNotExists": ["x"]})", R"({"x": 1})", true),
        keyword("properties", "object", R"({"properties": {"n": {"type": "integer", "typeCheck": true}}})",
                R"({"n": "s", "free": "s"})", true),
        keyword("keys", "object", R"({"keys": {"pattern": "[a-z]+"}})", R"({"ok": 1, "aB": 2})", true),
        keyword("values", "object", R"({"values": {"type": "string", "typeCheck": true}})", R"({"a": "s", "b": 1})",
                true),
        keyword("items", "array", R"({"items": {"type": "integer", "minimum": 0}})", "[1, -1]", true),
        keyword("items all pass", "array", R"({"items": {"type": "integer", "minimum": 0}})", "[0, 1]", false),
        // Conditions and alternatives.
        keyword("then applies", "string", R"({"if": {"const": "a"}, "then": {"minLength": 2}})", R"("a")", true),
        keyword("if rejects without else", "string", R"({"if": {"const": "a"}, "then": {"minLength": 2}})", R"("b")",
                false),
        keyword("else applies", "string",
                R"({"if": {"const": "a"}, "then": {"minLength": 2}, "else": {"maxLength": 0}})", R"("b")", true),
        keyword("allOf", "string", R"({"allOf": [{"if": {"nonEmpty": true}, "then": {"pattern": "x+"}}, 7]})", R"("y")",
                true),
        keyword("allOf condition not met", "string",
                R"({"allOf": [{"if": {"nonEmpty": true}, "then": {"pattern": "x+"}}]})", R"("")", false),
        keyword("anyOf accepted by the second", "string", R"({"anyOf": [{"const": "a"}, {"const": "b"}]})", R"("b")",
                false),
        keyword("anyOf none accepts", "string", R"({"anyOf": [{"const": "a"}, {"const": "b"}]})", R"("c")", true),
        keyword("empty anyOf accepts", "string", R"({"anyOf": [], "const": "z"})", R"("z")", false),
        keyword("anyOf of another kind is ignored", "string", R"({"anyOf": "x"})", R"("c")", false),
        keyword("objectKey", "string", R"({"objectKey": {"pattern": "k.*"}})", R"("x")", true),
        keyword("objectKey passes", "string", R"({"objectKey": {"const": "v"}})", R"("x")", false),
        keyword("params", "string", R"({"params": {"FileName": {"pattern": "x.*"}}})", R"("x")", true),
        keyword("params pass", "string", R"({"params": {"FileName": {"const": "f1.json"}}})", R"("x")", false),
        keyword("params without a value are skipped", "string", R"({"params": {"Nope": {"const": "z"}}})", R"("x")",
                false),
        // Nested declarations are not registered: their check finds nothing.
        keyword("uniqueness is not read for objects", "object", R"({"uniqueInFile": {}})", "{}", false),
        keyword("nested uniqueInFile never fails", "object",
                R"({"values": {"type": "string", "uniqueInFile": {"label": "n"}}})", R"({"a": "x", "b": "x"})", false),
        {"$ref in a sub-rule",
         R"({"r": {"subRules": [{"$ref": "#/$defs/short", "errorTemplate": "E"}]}})",
         R"({"type": "object", "$defs": {"short": {"type": "string", "maxLength": 2}},
             "properties": {"v": {"type": "string", "baseRules": ["r"]}}})",
         {R"({"v": "abc"})"},
         {"E"}},
        {"object duplicateKeyCheck",
         R"({"r": {"subRules": [{"duplicateKeyCheck": true, "errorTemplate": "重复键${DuplicateKeys}"}]}})",
         R"({"type": "object", "properties": {"v": {"type": "object", "baseRules": ["r"]}}})",
         {R"({"v": {"b": 1, "A": 2}})"},
         {"重复键A, b"},
         "",
         R"({"v": {"__duplicate_keys": ["b", "A"]}})"},
        {"string duplicateKeyCheck on a keys node",
         R"({"r": {"subRules": [{"duplicateKeyCheck": true, "errorTemplate": "键${InputValue}重复"}]}})",
         R"({"type": "object", "keys": {"baseRules": ["r"]}})",
         {R"({"a": 1, "b": 2})"},
         {R"(键"b"重复)"},
         "",
         R"({"__duplicate_keys": ["b"]})"},
        {"required property missing",
         R"({"r": {"subRules": [{"minLength": 9, "errorTemplate": "短"}, {"required": true, "errorTemplate": "缺"}]}})",
         R"({"type": "object", "properties": {"v": {"type": "string", "baseRules": ["r"]}}})",
         {"{}", R"({"v": null})"},
         {"f1.json: 缺"}},
    };
    // In the last row f1.json lacks v and f2.json has v as null: only the required sub-rule
    // reports, and only for f1.json, since a null member counts as present. In the duplicate-key
    // row for objects the annotation says ["b", "A"] and the text reads A, b, so the keys are put
    // in order before they are shown, here with the capital first.
    for (const Case& c : cases) {
        runCase(c);
    }
}

TEST_F(SchemaCheckTest, MessagesOfBaseRules) {
    // A string property named v, the place where most message rows put their rule. The value "z"
    // fails both const x and const y, so one file can yield two error lines.
    const std::string stringAtV = R"({"type": "object", "properties": {"v": {"type": "string", "baseRules": ["r"]}}})";
    // How the text is put together: each failing sub-rule gives a line, equal lines are merged,
    // and a heading or a second line leads to numbering. H with A and B gives H, then 1、A, then
    // 2、B, each after a line break; without a heading two lines still begin with a line break, but
    // a single A stays bare. A sub-rule without a string errorTemplate falls back to the entry's:
    // const x and const y both give A, so one line remains. Members of subRules that are no
    // objects are skipped.
    const std::vector<Case> cases = {
        {"heading and two lines",
         R"({"r": {"errorPromptTemplate": "H", "subRules": [{"const": "x", "errorTemplate": "A"},
                                                           {"const": "y", "errorTemplate": "B"}]}})",
         stringAtV,
         {R"({"v": "z"})"},
         {"H\n1、A\n2、B"}},
        {"heading and one line",
         R"({"r": {"errorPromptTemplate": "H", "subRules": [{"const": "x", "errorTemplate": "A"}, {}]}})",
         stringAtV,
         {R"({"v": "z"})"},
         {"H\n1、A"}},
        {"one line without heading",
         R"({"r": {"subRules": [{"const": "x", "errorTemplate": "A"}]}})",
         stringAtV,
         {R"({"v": "z"})"},
         {"A"}},
        {"two lines without heading",
         R"({"r": {"subRules": [{"const": "x", "errorTemplate": "A"}, {"const": "y", "errorTemplate": "B"}]}})",
         stringAtV,
         {R"({"v": "z"})"},
         {"\n1、A\n2、B"}},
        {"equal lines once, entry template as fallback",
         R"({"r": {"errorPromptTemplate": "H", "errorTemplate": "A",
                   "subRules": [1, {"const": "x"}, "s", {"const": "y", "errorTemplate": 5}]}})",
         stringAtV,
         {R"({"v": "z"})"},
         {"H\n1、A"}},
        {"missing keys in configured order",
         R"({"r": {"subRules": [{"required": ["b", "a"], "errorTemplate": "缺少${MissingKeys}"}]}})",
         R"({"type": "object", "properties": {"v": {"type": "object", "baseRules": ["r"]}}})",
         {R"({"v": {}})"},
         {"缺少b, a"}},
        {"input length in UTF-8 bytes and input value",
         R"({"r": {"subRules": [{"maxLength": 1, "errorTemplate": "${InputValue}长${InputLength}"}]}})",
         stringAtV,
         {R"({"v": "中文"})"},
         {R"("中文"长6)"}},
        {"object input: data type only",
         R"({"r": {"subRules": [{"nonEmpty": true, "errorTemplate": "${InputDataType}${InputValue}${InputLength}"}]}})",
         R"({"type": "object", "properties": {"v": {"type": "object", "baseRules": ["r"]}}})",
         {R"({"v": {}})"},
         {"对象${InputValue}${InputLength}"}},
        {"float input at a number node",
         R"({"r": {"subRules": [{"maximum": 0, "errorTemplate": "${InputDataType}${InputValue}"}]}})",
         R"({"type": "object", "properties": {"v": {"type": "number", "baseRules": ["r"]}}})",
         {R"({"v": 1.5})"},
         {"浮点数1.5"}},
        {"condition keeps the rule out",
         R"({"r": {"condition": {"const": "only"}, "subRules": [{"minLength": 9, "errorTemplate": "A"}]}})",
         stringAtV,
         {R"({"v": "z"})", R"({"v": "only"})"},
         {"f2.json: A"}},
        {"suggestion heading is not part of the error",
         R"({"r": {"suggestionPromptTemplate": "S", "subRules": [{"const": "x", "errorTemplate": "A"}]}})",
         stringAtV,
         {R"({"v": "z"})"},
         {"A"}},
        {"uniqueness parameters of all occurrences, reported once",
         R"({"r": {"subRules": [{"uniqueInFile": {"label": "L", "param": "ObjectKey"},
                                 "errorTemplate": "${InputValue}重复于${Params}"}]}})",
         R"({"type": "object", "values": {"type": "string", "baseRules": ["r"]}})",
         {R"({"a": "x", "b": "y", "c": "x"})"},
         {R"("x"重复于a, c)"}},
        {"uniqueInFile stays within a file",
         R"({"r": {"subRules": [{"uniqueInFile": {"label": "L", "param": "FileName"}, "errorTemplate": "${Params}"}]}})",
         stringAtV,
         {R"({"v": "x"})", R"({"v": "x"})"},
         {}},
        {"uniqueGlobal across two files",
         R"({"r": {"subRules": [{"uniqueGlobal": {"label": "L", "param": "FileName"},
                                 "errorTemplate": "${InputValue}已在${Params}中定义"}]}})",
         stringAtV,
         {R"({"v": "x"})", R"({"v": "x"})", R"({"v": "y"})"},
         {R"(f1.json: "x"已在f1.json, f2.json中定义)"}},
    };
    // The uniqueness rows report once, at the first place: for {"a": "x", "b": "y", "c": "x"} the
    // issue names both a and c. Across files, f1.json and f2.json share "x"; only f1.json gets the
    // issue, and "y" in f3.json gets none. Placeholders without a value for an object input, such
    // as ${InputLength}, stay in the text as they are.
    for (const Case& c : cases) {
        runCase(c);
    }
}

TEST_F(SchemaCheckTest, WatchedValuesAreRegisteredWhereverTheirRuleSits) {
    // "u" watches values within a file, "g" across files; each schema puts the rule at one kind of place the
    // pre-check pass must reach, beside members that watch nothing.
    const std::string rules =
        R"({"u": {"subRules": [{"uniqueInFile": {"label": "L"}, "errorTemplate": "${InputValue}重复"}]},
            "g": {"subRules": [{"uniqueGlobal": {"label": "G"}, "errorTemplate": "${InputValue}重复"}]}})";
    // A branch without watched values, placed beside the watched one. The pre-check pass has
    // nothing to register in it, but must not stop there and miss the neighbour.
    const std::string plain = R"("other": {"type": "object", "properties": {"z": {"type": "string"}}})";
    // Each row repeats a value and wants exactly one issue, which can arise only if the pre-check
    // pass reached the node and registered both occurrences. Conditions count too: where "if"
    // requires k, members a and c hold k and are registered, while b has only j and takes no part.
    // In the else row no member has the key none, so the else part applies to both a and b.
    const std::vector<Case> cases = {
        {"array items",
         rules,
         R"({"type": "object", "properties": {)" + plain +
             R"(, "list": {"type": "array", "items": {"type": "string", "baseRules": ["u"]}}}})",
         {R"({"other": {"z": "q"}, "list": ["x", "y", "x"]})"},
         {R"("x"重复)"}},
        {"object keys across files",
         rules,
         R"({"type": "object", "properties": {)" + plain + R"(}, "keys": {"baseRules": ["g"]}})",
         {R"({"other": {}, "a": 1})", R"({"a": 2})"},
         {R"(f1.json: "a"重复)"}},
        {"member key of a nested object",
         rules,
         R"({"type": "object", "values": {"type": "object", "objectKey": {"baseRules": ["g"]}}})",
         {R"({"a": {}})", R"({"a": {}})"},
         {R"(f1.json: "a"重复)"}},
        {"then part of a condition",
         rules,
         R"({"type": "object", "values": {"type": "object", "if": {"required": ["k"]},
             "then": {"properties": {"k": {"type": "string", "baseRules": ["u"]}}}}})",
         {R"({"a": {"k": "x"}, "b": {"j": "x"}, "c": {"k": "x"}})"},
         {R"("x"重复)"}},
        {"else part of an allOf item",
         rules,
         R"({"type": "object", "values": {"type": "object", "allOf": [{"if": {"required": ["none"]}, "then": {},
             "else": {"properties": {"k": {"type": "string", "baseRules": ["u"]}}}}]}})",
         {R"({"a": {"k": "x"}, "b": {"k": "x"}})"},
         {R"("x"重复)"}},
        {"definition behind a reference",
         rules,
         R"({"$defs": {"d": {"type": "string", "baseRules": ["u"]}}, "type": "object",
             "properties": {)" +
             plain + R"(}, "values": {"$ref": "#/$defs/d"}})",
         {R"({"a": "x", "b": "x", "other": {}})"},
         {R"("x"重复)"}},
    };
    // For rules on key nodes the key itself is the watched value: a in f1.json and f2.json is one
    // value seen twice, though the members hold 1 and 2.
    for (const Case& c : cases) {
        runCase(c);
    }
}

TEST_F(SchemaCheckTest, ParametersOfTheWalk) {
    // "r" reports every value of its node's kind with the template given per row.
    auto rule = [](const std::string& tpl) {
        // FileName is f1.json and so cannot equal the constant "-", which makes the sub-rule fail
        // wherever it is run. Each value checked by the rule thus yields an issue whose text shows
        // the parameters in force at that point.
        return R"({"r": {"subRules": [{"params": {"FileName": {"const": "-"}}, "errorTemplate": ")" + tpl + R"("}]}})";
    };
    // Reading the rows: the key node of {"m": {"k": 1}} still sees m as ObjectKey, as k is the
    // value under check there, giving k/m; the value node sees k as both, giving k/k. Name holds
    // within the object that publishes it and is gone for the sibling, which shows the untouched
    // text ${Name}. A published member that is no string, like 5, gives an empty text rather than
    // 5.
    const std::vector<Case> cases = {
        {"array indexes and the holding member's key",
         rule("${ObjectKey}[${ArrayIndex}/${ArrayIndexOneBased}]"),
         R"({"type": "object", "properties": {"list": {"type": "array", "items": {"type": "string", "baseRules": ["r"]}}}})",
         {R"({"list": ["a", "b"]})"},
         {"list[0/1]", "list[1/2]"}},
        {"key parameter on the key node and the value, ObjectKey on the value only",
         rule("${Key}/${ObjectKey}"),
         R"({"type": "object", "properties": {"m": {"type": "object",
             "keys": {"asParam": "Key", "baseRules": ["r"]},
             "values": {"type": "integer", "baseRules": ["r"]}}}})",
         {R"({"m": {"k": 1}})"},
         {"k/m", "k/k"}},
        {"published member text for the object's subtree, not for siblings",
         rule("${Name}"),
         R"({"type": "object", "properties": {
             "obj": {"type": "object", "properties": {
                 "name": {"type": "string", "asParam": "Name"},
                 "deep": {"type": "object", "properties": {"x": {"type": "integer", "baseRules": ["r"]}}}}},
             "sibling": {"type": "integer", "baseRules": ["r"]}}})",
         {R"({"obj": {"name": "N1", "deep": {"x": 1}}, "sibling": 2})"},
         {"N1", "${Name}"}},
        {"published text of a member that is not a string is empty",
         rule("[${Name}]"),
         R"({"type": "object", "properties": {"name": {"type": "string", "asParam": "Name"},
                                              "x": {"type": "integer", "baseRules": ["r"]}}})",
         {R"({"name": 5, "x": 1})"},
         {"[]"}},
        {"alias takes the value in force before the node",
         rule("${Owner}"),
         R"({"type": "object", "properties": {"m": {"type": "integer", "castParam": {"ObjectKey": "Owner", "n": 1},
                                                    "baseRules": ["r"]}}})",
         {R"({"m": 1})"},
         {"m"}},
        {"$ref keeps the node's own asParam",
         rule("${Name}"),
         R"({"type": "object", "$defs": {"s": {"type": "string"}},
             "properties": {"name": {"$ref": "#/$defs/s", "asParam": "Name"}, "x": {"type": "integer", "baseRules": ["r"]}}})",
         {R"({"name": "N", "x": 1})"},
         {"N"}},
        {"file-name node",
         R"({"r": {"subRules": [{"pattern": "service\\.json", "errorTemplate": "${InputValue}"}]}})",
         R"({"type": "object", "fileName": {"baseRules": ["r"]}})",
         {"{}"},
         {R"("f1.json")"}},
        {"object-key node checks the member key",
         R"({"r": {"subRules": [{"pattern": "[a-z]+", "errorTemplate": "${InputValue}"}]}})",
         R"({"type": "object", "values": {"type": "integer", "objectKey": {"type": "integer", "baseRules": ["r"]}}})",
         {R"({"ok": 1, "Bad": 2})"},
         {R"("Bad")"}},
        {"a member under a property node and the values node is checked twice, property first",
         rule("${ObjectKey}"),
         R"({"type": "object", "properties": {"a": {"type": "integer", "baseRules": ["r"]}},
             "values": {"type": "integer", "complexRules": ["rule_echo"]}})",
         {R"({"a": 1})"},
         {"a", "coded:1@a"}},
        {"other kind: base rules run, coded rules and nested nodes do not",
         R"({"r": {"subRules": [{"typeCheck": true, "errorTemplate": "类型${InputDataType}"}]}})",
         R"({"type": "object", "properties": {"v": {"type": "integer", "baseRules": ["r"], "complexRules": ["rule_echo"]},
             "w": {"type": "number", "complexRules": ["rule_echo"]}}})",
         {R"({"v": "s", "w": 3})"},
         {"类型字符串", "coded:3@w"}},
        {"conditional node with the owner's kind",
         R"({"r": {"subRules": [{"params": {"FileName": {"const": "-"}}, "errorTemplate": "then${ObjectKey}"}]},
             "e": {"subRules": [{"params": {"FileName": {"const": "-"}}, "errorTemplate": "else${ObjectKey}"}]}})",
         R"({"type": "object", "values": {"type": "string", "if": {"const": "a"}, "then": {"baseRules": ["r"]},
                                          "else": {"baseRules": ["e"]}}})",
         {R"({"x": "a", "y": "b"})"},
         {"thenx", "elsey"}},
        {"definitions used side by side are no cycle",
         rule("${ObjectKey}"),
         R"({"type": "object", "$defs": {"leaf": {"type": "integer", "baseRules": ["r"]},
                                         "pair": {"type": "object", "properties": {"p": {"$ref": "#/$defs/leaf"},
                                                                                   "q": {"$ref": "#/$defs/leaf"}}}},
             "properties": {"a": {"$ref": "#/$defs/pair"}, "b": {"$ref": "#/$defs/pair"}}})",
         {R"({"a": {"p": 1}, "b": {"q": 2}})"},
         {"p", "q"}},
    };
    // Two nodes may cover one member: a is checked by its property node first and by the values
    // node second, giving a and then coded:1@a. When the kind is wrong, as "s" at an integer node,
    // the base rule still reports but rule_echo is not run; 3 at the number node has an accepted
    // kind and reaches it. The definition leaf may be used under both p and q; what LoadFailures
    // refuses is a chain that leads back to itself.
    for (const Case& c : cases) {
        runCase(c);
    }
}

TEST_F(SchemaCheckTest, LoadFailures) {
    const std::string rule = R"({"r": {"subRules": [{"minLength": 1}]}})";
    // These faults must be found while the schema is loaded, not at the first file. A cycle
    // message lists the definitions of the chain: a refers to b and b to a, hence "a, b". A
    // reference outside $defs is refused, and so is a name that leads to no object. The rows with
    // base rules show that sub-rules are bound during loading as well: a bad reference, a missing
    // label or an invalid pattern inside a rule stops the schema that uses it.
    const std::vector<Case> cases = {
        loadFailure("two definitions referring to each other",
                    R"({"type": "object", "$defs": {
                        "a": {"type": "object", "properties": {"x": {"$ref": "#/$defs/b"}}},
                        "b": {"type": "object", "properties": {"y": {"$ref": "#/$defs/a"}}}},
                       "properties": {"p": {"$ref": "#/$defs/a"}}})",
                    "Schema $ref cycle: a, b"),
        loadFailure("definition referring to itself",
                    R"({"type": "object", "$defs": {"a": {"type": "array", "items": {"$ref": "#/$defs/a"}}},
                        "properties": {"p": {"$ref": "#/$defs/a"}}})",
                    "Schema $ref cycle: a"),
        loadFailure(
            "cycle through a validator",
            R"({"type": "object", "$defs": {"a": {"type": "object", "properties": {"x": {"$ref": "#/$defs/a"}}}},
                        "properties": {"p": {"type": "object", "if": {"$ref": "#/$defs/a"}, "then": {}}}})",
            "Schema $ref cycle: a"),
        loadFailure("reference outside the definitions",
                    R"({"type": "object", "properties": {"p": {"$ref": "#/definitions/a"}}})",
                    "Invalid schema ref: #/definitions/a"),
        loadFailure("unknown definition",
                    R"({"type": "object", "$defs": {}, "properties": {"p": {"$ref": "#/$defs/zz"}}})",
                    "Reference target not found: zz"),
        loadFailure("definition that is not an object",
                    R"({"type": "object", "$defs": {"n": 3}, "properties": {"p": {"$ref": "#/$defs/n"}}})",
                    "Reference target not found: n"),
        loadFailure("bad reference inside a base rule", R"({"type": "object", "baseRules": ["r"]})",
                    "Reference target not found: gone", R"({"r": {"subRules": [{"$ref": "#/$defs/gone"}]}})"),
        loadFailure("property without type", R"({"type": "object", "properties": {"p": {}}})",
                    "Missing key 'type' in json object"),
        loadFailure("unknown type", R"({"type": "strin"})", "Invalid json data type: strin"),
        loadFailure("if without then", R"({"type": "object", "if": {}})", "Missing key 'then' in json object"),
        loadFailure("allOf item without if", R"({"type": "object", "allOf": [{"then": {}}]})",
                    "Missing key 'if' in json object"),
        loadFailure("member that must be an object", R"({"type": "object", "values": 3})", "*"),
        loadFailure("unknown base rule", R"({"type": "object", "baseRules": ["nope"]})",
                    "Rule nope not defined in base_rules.json"),
        loadFailure("unknown invalid-JSON rule", R"({"type": "object", "validJsonCheckRule": "nope"})",
                    "ValidJsonCheckRule nope not defined in base_rules.json"),
        loadFailure("object key validator of another kind",
                    R"({"type": "object", "$defs": {"i": {"type": "integer"}},
                        "if": {"objectKey": {"$ref": "#/$defs/i"}}, "then": {}})",
                    "Failed to convert to StringValidator"),
        loadFailure("uniqueness without label", R"({"type": "object", "keys": {"baseRules": ["u"]}})",
                    "Missing key 'label' in json object", R"({"u": {"subRules": [{"uniqueGlobal": {}}]}})"),
        loadFailure("integer bound given as float", R"({"type": "object", "properties": {"v": {"type": "integer",
                        "baseRules": ["i"]}}})",
                    "*", R"({"i": {"subRules": [{"minimum": 0.5}]}})"),
        loadFailure("invalid pattern", R"({"type": "object", "keys": {"baseRules": ["p"]}})", "*",
                    R"({"p": {"subRules": [{"pattern": "("}]}})"),
    };
    for (const Case& c : cases) {
        runCase(c);
    }
}

TEST_F(SchemaCheckTest, KeysNodeIsAStringNodeWhateverItsType) {
    // typeCheck alone makes the rule report a value whose kind differs from its node, so the empty
    // issue list at the end shows that both nodes got a fitting kind.
    registerRules(R"({"r": {"subRules": [{"typeCheck": true, "errorTemplate": "${InputDataType}"}]}})");
    // The keys node asks for integer and the then node gives no type. Both are settled at load:
    // keys becomes string, since object keys are strings in JSON, and then takes the kind of the
    // node that owns the condition.
    const auto schema = load(R"({"type": "object", "keys": {"type": "integer", "baseRules": ["r"]},
                                 "if": {"required": ["x"]}, "then": {"baseRules": ["r"]}})");
    EXPECT_EQ(schema->dataType, base::util::json::JsonDataType::object);
    ASSERT_TRUE(schema->conditions.size() == 1 && schema->conditions[0]->thenSchema);
    EXPECT_EQ(schema->conditions[0]->thenSchema->dataType, base::util::json::JsonDataType::object);
    // keysSchema belongs to the object form of the schema node, so the root must really be one;
    // the cast gives null otherwise.
    const auto* object = dynamic_cast<const base::task::grammar::schema::ModelObjectSchema*>(schema.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->keysSchema->dataType, base::util::json::JsonDataType::string);
    // String keys pass the string node's type check; the "then" part sees the object with its own kind.
    EXPECT_EQ(run(*schema, {R"({"x": 1})"}), std::vector<std::string>{});
}

TEST_F(SchemaCheckTest, OneBaseRuleServesNodesOfDifferentKindsAndSchemaFiles) {
    // The rule r names no type, and d refers to a definition it does not hold; what they check is
    // settled only when they are bound to a node of a schema.
    registerRules(R"({"r": {"subRules": [{"typeCheck": true, "errorTemplate": "${InputDataType}"}]},
                      "d": {"subRules": [{"$ref": "#/$defs/limit", "errorTemplate": "超限"}]}})");
    // Bound for a string node and for an integer node: each validates with its own kind.
    const auto kinds = load(R"({"type": "object", "properties": {"s": {"type": "string", "baseRules": ["r"]},
                                                                 "i": {"type": "integer", "baseRules": ["r"]}}})");
    EXPECT_EQ(run(*kinds, {R"({"s": "x", "i": 7})"}), std::vector<std::string>{});
    // Each value now has the kind that the other node wants. The text names the kind found, 整数 for
    // 1 and 字符串 for "x", not the kind the node asked for.
    EXPECT_EQ(run(*kinds, {R"({"s": 1, "i": "x"})"}), (std::vector<std::string>{"整数", "字符串"}));

    // The same rule resolves "#/$defs/limit" against each schema file's own definitions.
    const auto atLeast5 = load(R"({"type": "object", "$defs": {"limit": {"type": "string", "minLength": 5}},
                                   "properties": {"v": {"type": "string", "baseRules": ["d"]}}})");
    const auto atMost1 = load(R"({"type": "object", "$defs": {"limit": {"type": "string", "maxLength": 1}},
                                  "properties": {"v": {"type": "string", "baseRules": ["d"]}}})");
    // The three runs separate the limits: abcdef has 6 bytes, enough for minLength 5 and too long
    // for maxLength 1, and ab with 2 bytes is too short for the first schema. The first schema is
    // used again after the second has run, which shows that each keeps its own binding of the
    // shared rule.
    EXPECT_EQ(run(*atLeast5, {R"({"v": "abcdef"})"}), std::vector<std::string>{});
    EXPECT_EQ(run(*atMost1, {R"({"v": "abcdef"})"}), std::vector<std::string>{"超限"});
    EXPECT_EQ(run(*atLeast5, {R"({"v": "ab"})"}), std::vector<std::string>{"超限"});
    // The registered entry itself is never edited.
    EXPECT_EQ(CheckRuleCollection::findBaseRule("d")->subRules[0].config.getString("$ref"), "#/$defs/limit");
}

TEST_F(SchemaCheckTest, CodedRuleFailureIsLoggedAndTheWalkGoesOn) {
    // rule_echo sits at two depths, once on each member object and twice on the strings inside, so
    // one throwing value is met by two bindings.
    const auto schema = load(R"({"type": "object", "values": {"type": "object",
        "complexRules": ["rule_echo"], "values": {"type": "string", "complexRules": ["rule_echo", "rule_echo"]}}})");
    // The contexts are built by hand because the test looks at the model and the file context
    // after the walk, and run does not give them back.
    GrammarModelContext model(option_, ModelName::mds, user_);
    GrammarFileContext context("comp/mds/f1.json", *item_, model, schema.get());
    const JsonValue content = JsonValue::parse(R"({"m": {"a": "boom", "b": "fine"}})");
    schema->check(SchemaCheckPayLoad(content), context);

    std::vector<std::string> issues;
    for (const auto& issue : context.issues()) {
        issues.push_back(issue.errorMsg);
    }
    // Traced through: the object at m is reported first, as it is no string; "boom" at a throws in
    // both bindings and leaves no issue; "fine" at b is still reported by both.
    EXPECT_EQ(issues, (std::vector<std::string>{R"(coded:{"a":"boom","b":"fine"}@m)", R"(coded:"fine"@b)",
                                                R"(coded:"fine"@b)"}));
    // Two failures of one rule leave a single entry, because the ids are kept in a set.
    EXPECT_EQ(model.errorRulesSet, (std::set<std::string>{"rule_echo"}));
    const std::string log = test::readFile(base::util::files::KestrelPath::logDir() / "debug.log");
    EXPECT_NE(log.find("rule_echo check failed. err: runtime_error: boom"), std::string::npos) << log;
    // Every parameter the walk pushed is gone again.
    EXPECT_FALSE(context.objectKey().has_value());
}

// A half-added coded rule leaves only its own binding out, with one debug-log line: an error when its
// class is registered but it was not loaded (its configuration is missing), a warning when it has no class
// (the rule loading reported it already, were it configured). The bound rules beside it still run.
TEST_F(SchemaCheckTest, BindingOfAnUnloadedCodedRuleIsLeftOutAndLogged) {
    // Gives the id a class without loading a rule for it; nope gets neither. The class
    // registration and the collection of loaded rules are separate, and that difference decides
    // between the error and the warning below.
    base::task::grammar::strategy::registerComplexRules(UNLOADED_RULES);
    const fs::path logFile = base::util::logging::debugLogger().getLogPath();
    // Other tests may have written to the same log, so only the text behind this length is
    // examined later.
    const std::string before = fs::exists(logFile) ? test::readFile(logFile) : "";
    std::unique_ptr<ModelJsonSchema> schema;
    // rule_echo stands between the two unusable ids, so its issue below shows that the binding
    // went on after the first and was not undone by the second.
    ASSERT_NO_THROW(schema = load(R"({"type": "object", "values": {"type": "string",
        "complexRules": ["rule_schema_unloaded", "rule_echo", "nope"]}})"));
    EXPECT_EQ(run(*schema, {R"({"a": "x"})"}), std::vector<std::string>{R"(coded:"x"@a)"});

    // Read after both the load and the run: two lines in total mean that each left-out id was
    // logged once and that the checking added nothing.
    const std::string added = test::readFile(logFile).substr(before.size());
    std::vector<std::string> lines;
    std::istringstream in(added);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2U) << added;
    EXPECT_NE(lines[0].find("[ERROR]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Rule rule_schema_unloaded not defined in complex_rules.json: it is left out"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("[WARN]"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("Rule nope bound in a schema is not implemented: it is left out"), std::string::npos)
        << lines[1];
}

TEST_F(SchemaCheckTest, InvalidJsonIssueComesFromTheRootRule) {
    // The record takes the entry's own errorTemplate as the error and suggestionPromptTemplate as
    // the suggestion. suggestionTemplate holds a text that must not appear, and the sub-rule const
    // x adds nothing to the message, as there is no parsed value to compare.
    registerRules(R"({"j": {"errorTemplate": "文件${FileName}不是合法的JSON", "suggestionTemplate": "不用",
                            "suggestionPromptTemplate": "请修正${FileName}", "subRules": [{"const": "x"}]}})");
    struct Row {
        const char* label;
        const char* schema;
        std::size_t records;
    };
    // In the second row the rule is named at property p, not at the root. A file that cannot be
    // parsed has no property p to visit, so only a rule named at the root can give a record.
    const Row rows[] = {
        {"with the rule", R"({"type": "object", "validJsonCheckRule": "j"})", 1},
        {"without the rule",
         R"({"type": "object", "properties": {"p": {"type": "object", "validJsonCheckRule": "j"}}})", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const auto schema = load(row.schema);
        GrammarModelContext model(option_, ModelName::mds, user_);
        GrammarFileContext context("comp/mds/f1.json", *item_, model, schema.get());
        schema->generateInvalidJsonIssue(context);
        ASSERT_EQ(model.jsonResult.size(), row.records);
        if (row.records == 1) {
            EXPECT_EQ(model.jsonResult[0].getString("errorMessage"), "文件f1.json不是合法的JSON");
            EXPECT_EQ(model.jsonResult[0].getString("repairSuggestion"), "请修正f1.json");
        }
    }
}

TEST_F(SchemaCheckTest, FailingSubRulesLeaveTheParametersAsTheyWere) {
    // Both sub-rules fail on {"b": 1} as annotated below: a is missing, and b is named as a
    // duplicate. Each fills placeholders of its own, so there are parameters to take back after
    // both.
    registerRules(R"({"r": {"subRules": [{"required": ["a"], "errorTemplate": "${MissingKeys}${InputDataType}"},
                                         {"duplicateKeyCheck": true, "errorTemplate": "${DuplicateKeys}"}]}})");
    const auto schema = load(R"({"type": "object", "properties": {"v": {"type": "object", "baseRules": ["r"]}}})");
    GrammarModelContext model(option_, ModelName::mds, user_);
    GrammarFileContext context("comp/mds/f1.json", *item_, model, schema.get());
    // Copies the name and value pairs into a set, so that two states can be compared without
    // regard to the order in which the iterator gives them.
    auto snapshot = [](const base::task::grammar::base::ContextParams& params) {
        std::set<std::pair<std::string, std::string>> out;
        auto it = params.iterator();
        while (auto entry = it.next()) {
            out.insert(*entry);
        }
        return out;
    };
    const auto before = snapshot(context.params);
    schema->check(SchemaCheckPayLoad(JsonValue::parse(R"({"v": {"b": 1}})"),
                                     JsonValue::parse(R"({"v": {"__duplicate_keys": ["b"]}})")),
                  context);
    // Two failing sub-rules of one rule make one issue with two numbered lines. MissingKeys gives
    // a and InputDataType gives 对象, so the first line reads a对象; DuplicateKeys gives b for the
    // second.
    ASSERT_EQ(context.issuesCount(), 1);
    EXPECT_EQ(context.issues()[0].errorMsg, "\n1、a对象\n2、b");
    EXPECT_EQ(snapshot(context.params), before);
    EXPECT_TRUE(snapshot(context.validatorParams).empty());
    EXPECT_TRUE(snapshot(context.schemaParams).empty());
}

TEST_F(SchemaCheckTest, UnboundValidatorsAreRefused) {
    // The rule named empty gets just the name and category that registerRules adds, so it has no
    // sub-rules; r has one and therefore needs a bound validator.
    registerRules(R"({"r": {"subRules": [{"required": true}]}, "empty": {}})");
    GrammarModelContext model(option_, ModelName::mds, user_);
    GrammarFileContext context("comp/mds/f1.json", *item_, model);
    const base::task::grammar::base::BaseRuleValidators unbound;
    const auto rule = CheckRuleCollection::findBaseRule("r");
    const SchemaCheckPayLoad payload(JsonValue("x"));
    // Three ways into a base rule are tried one by one, and each must refuse on its own: a call
    // that let a missing binding pass would look the same as a value without faults. The lambdas
    // take their surroundings by reference and are called while those still exist.
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { rule->validate(unbound, payload, context); },
                                            [&] { rule->preValidate(unbound, payload.value, context); },
                                            [&] { rule->checkRequiredProp(unbound, context); }}) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "BaseSubRule validator not initialized");
        }
    }
    // A rule without sub-rules has nothing to bind and never reports.
    const auto empty = CheckRuleCollection::findBaseRule("empty");
    empty->validate(unbound, payload, context);
    empty->checkRequiredProp(unbound, context);
    EXPECT_EQ(context.issuesCount(), 0);
}

TEST_F(SchemaCheckTest, ShippedBaseRulesFillTheirPlaceholders) {
    // The shipped entries go in as they are, without the defaults of registerRules, so the file
    // has to be complete. This ties the test to data/base_rules.json: a template changed there
    // needs the expected text changed here.
    for (auto [id, entry] : FastJsonObject(fs::path(KESTREL_SOURCE_DIR) / "data" / "base_rules.json", true)) {
        CheckRuleCollection::putBaseRule(id, std::make_shared<const BaseCheckRule>(id, entry));
    }
    // base_rule_01 serves invalid JSON and base_rule_04 the root object, base_rule_05 sits on the
    // keys, and the others on properties or array items. The property need is declared but left
    // out of the content, so that base_rule_02 has a missing property to report.
    auto schema = load(R"({"type": "object", "validJsonCheckRule": "base_rule_01", "baseRules": ["base_rule_04"],
        "keys": {"baseRules": ["base_rule_05"]},
        "properties": {
            "need": {"type": "string", "baseRules": ["base_rule_02"]},
            "num": {"type": "integer", "baseRules": ["base_rule_03"]},
            "list": {"type": "array", "baseRules": ["base_rule_06"]},
            "name": {"type": "string", "baseRules": ["base_rule_07", "base_rule_10"]},
            "ids": {"type": "array", "items": {"type": "string", "baseRules": ["base_rule_08", "base_rule_09"]}}}})");
    // The character added in the loop takes 3 bytes in UTF-8, so the name is 1 + 100 * 3 = 301
    // bytes long, above the limit of 255 in the expected message, though it has only 101
    // characters.
    std::string longName = "1";
    for (int i = 0; i < 100; ++i) {
        longName += "中";
    }
    const std::string content =
        R"({"num": "x", "list": [], "name": ")" + longName + R"(", "ids": ["a", "a"], "dup": 1})";
    // The texts come in walk order: the root's own rule, the properties in schema order, the keys
    // node last. The content holds dup once; that it is a duplicate is told by the annotation
    // alone. Both "a" values of ids lie in one file, and the rule for several files names that
    // file twice: it lists occurrences, not distinct files.
    EXPECT_EQ(run(*schema, {content}, R"({"__duplicate_keys": ["dup"]})"),
              (std::vector<std::string>{
                  "对象中存在重复的键: dup",
                  "文件f1.json缺少必填属性",
                  "属性num的数据类型不能为字符串",
                  "属性list的值不能为空数组",
                  "名称\"" + longName + "\"不符合命名规范",
                  "属性name的长度为301字节, 超过上限255字节",
                  R"(值"a"在文件内重复出现: ids, ids)",
                  R"(值"a"在多个文件中重复定义: comp/mds/f1.json, comp/mds/f1.json)",
                  R"(键"dup"在同一对象中重复出现)",
              }));

    // run keeps its contexts to itself, so the rule for invalid JSON gets a fresh pair here and
    // the record count starts from zero.
    GrammarModelContext model(option_, ModelName::mds, user_);
    GrammarFileContext context("comp/mds/f1.json", *item_, model, schema.get());
    schema->generateInvalidJsonIssue(context);
    ASSERT_EQ(model.jsonResult.size(), 1U);
    EXPECT_EQ(model.jsonResult[0].getString("errorMessage"), "文件f1.json不是合法的JSON格式");
    EXPECT_EQ(model.jsonResult[0].getString("repairSuggestion"), "请修正文件f1.json中的JSON语法错误");
}

}  // namespace
