#pragma once
// An interface mapping file under check (the shared rule-run driver's RuleFile), for running one mapping rule at a time
// on a resource, an interface or the whole file, with the parameters the schema walk would publish. Rule entries come
// from the shared echoing templates (echoConfig), so an issue names each template line and argument.
#include <cstdint>
#include <string>
#include <vector>

#include "base/common/repos/repo_genre_pool.h"
#include "base/constant/model_name.h"
#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/rule_driver.h"

namespace mappingtest {

using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using test::cat;
using test::TemplateShape;

inline FastJsonObject echoConfig(const TemplateShape& shape) {
    return test::echoConfig(shape, "interface_mapping");
}

// "E<i>:a|b", the echoed line i.
inline std::string echo(const char* head, int index, const std::vector<std::string>& args) {
    std::string text = cat(head, std::to_string(index), ":");
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            text += '|';
        }
        text += args[i];
    }
    return text;
}
inline std::string e(int index, const std::vector<std::string>& args = {}) {
    return echo("E", index, args);
}
inline std::string s(int index, const std::vector<std::string>& args = {}) {
    return echo("S", index, args);
}

// An issue text: the heading, then "\n<n>、<line>" per line.
inline std::string numbered(const std::string& heading, const std::vector<std::string>& lines) {
    std::string text = heading;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += cat("\n", std::to_string(i + 1), "、", lines[i]);
    }
    return text;
}

// A heading constant with its placeholders filled.
inline std::string fill(const std::string& tpl, const std::vector<std::string>& args) {
    std::string text = tpl;
    for (std::size_t i = args.size(); i >= 1; --i) {
        const std::string mark = cat(std::to_string(i), "%");
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + args[i - 1].size())) {
            text.replace(at, mark.size(), args[i - 1]);
        }
    }
    return text;
}

class MappingFile {
  public:
    explicit MappingFile(const std::string& fileType = "redfish")
        : file_({"rackmount", &base::common::repos::RepoGenrePool::MAPPING(),
                 base::constant::ModelName::interface_mapping,
                 "rackmount/interface_config/" + fileType + "/mapping_config/Test.json"}) {
        file_.context().fileType = fileType;
        file_.context().fileName = "Test.json";
        file_.model().dataMap.put("globalVariables", FastJsonObject());
    }

    base::task::grammar::GrammarFileContext& context() { return file_.context(); }
    void setGlobals(const std::string& json) { file_.setModelData("globalVariables", json); }
    void setModelData(const std::string& key, const std::string& json) { file_.setModelData(key, json); }
    base::task::grammar::MappingModelContext& model() { return file_.model(); }

    // The rule on a resource node at position `index` (1-based) of "Resources".
    std::vector<std::string> resource(const base::task::grammar::ComplexCheckRule& rule, const std::string& json,
                                      std::int64_t index = 1) {
        Pushed pushed(context(), {{"ArrayIndexOneBased", std::to_string(index)}});
        return run(rule, json);
    }
    // The rule on an interface node of resource `resourceIndex` with that resource's Uri.
    std::vector<std::string> interface(const base::task::grammar::ComplexCheckRule& rule, const std::string& json,
                                       std::int64_t resourceIndex = 2, const std::string& uri = "") {
        Pushed pushed(context(), {{"ResourceIndex", std::to_string(resourceIndex)}, {"ResourceUri", uri}});
        return run(rule, json);
    }
    // The rule on an interface node given as the schema walk's payload, with the node's duplicate-key
    // annotation (the script's form: objects map keys to their values' annotations, "__duplicate_keys"
    // lists an object's repeated keys).
    std::vector<std::string> payload(const base::task::grammar::ComplexCheckRule& rule, const std::string& json,
                                     const std::string& annotation = "{}", std::int64_t resourceIndex = 2) {
        Pushed pushed(context(), {{"ResourceIndex", std::to_string(resourceIndex)}, {"ResourceUri", ""}});
        const std::size_t before = context().issues().size();
        rule.validate(
            base::task::grammar::schema::SchemaCheckPayLoad(JsonValue::parse(json), JsonValue::parse(annotation)),
            context());
        return since(before);
    }
    // The rule on the file root.
    std::vector<std::string> root(const base::task::grammar::ComplexCheckRule& rule, const std::string& json) {
        return run(rule, json);
    }

    std::vector<std::string> run(const base::task::grammar::ComplexCheckRule& rule, const std::string& json) {
        const std::size_t before = context().issues().size();
        rule.validate(JsonValue::parse(json), context());
        return since(before);
    }

    // The issue texts added after the first `before` ones.
    std::vector<std::string> since(std::size_t before) {
        std::vector<std::string> lines;
        for (std::size_t i = before; i < context().issues().size(); ++i) {
            const base::task::grammar::GrammarIssue& issue = context().issues()[i];
            lines.push_back(cat(issue.errorMsg, " => ", issue.repairSuggestion));
        }
        return lines;
    }

  private:
    struct Pushed {
        Pushed(base::task::grammar::GrammarFileContext& c, std::vector<std::pair<std::string, std::string>> values)
            : context(c), entries(std::move(values)) {
            for (const auto& [key, value] : entries) {
                context.params.push(key, value);
            }
        }
        ~Pushed() {
            for (const auto& entry : entries) {
                context.params.pop(entry.first);
            }
        }
        base::task::grammar::GrammarFileContext& context;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    test::RuleFile<base::task::grammar::MappingModelContext> file_;
};

}  // namespace mappingtest
