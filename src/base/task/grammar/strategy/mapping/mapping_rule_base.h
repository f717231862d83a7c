#pragma once
// What the coded rules of the interface mapping files stand on: read-only views of one resource, one
// interface and one processing flow (sharing the parsed JSON of the file, copying none), the three rule
// bases that turn the node under check into its view, and the small kind tests the rules share.
//
// Numbers: a resource is numbered by its 1-based position among all items of "Resources" (the schema
// publishes it as "ResourceIndex"); a flow by its 1-based position among all items of its
// "ProcessingFlow". A missing or malformed number is 0.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/task/grammar/base/rule_message_builder.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::mapping {

// One item of an interface's "ProcessingFlow".
class ProcessingFlow {
  public:
    ProcessingFlow(const util::json::FastJsonObject& data, std::int64_t index, std::int64_t resourceIndex,
                   std::string methodType);

    std::int64_t index;
    std::string flowType;
    std::string path;
    std::string name;
    std::string interfaceName;
    // The string-valued members of "Destination", in member order.
    std::vector<std::pair<std::string, std::string>> destination;
    util::json::FastJsonObject data;
    std::int64_t resourceIndex;
    std::string methodType;
    // Worked out once for the rules that look the path up in the models. pathIsRef: the path is a
    // reference (MappingCheckCommon::pathIsRef). regexPath: its trie form (getRegexPath), empty for a
    // reference. pathWhiteListed: a literal path of a flow that is no "List" on the MDB white list.
    bool pathIsRef;
    std::string regexPath;
    bool pathWhiteListed = false;

    // Some member of destination has this value.
    bool hasDestinationValue(const std::string& value) const;
    // The texts of the flow a reference can stand in, found on first use for every rule at the flow.
    const shared_checks::MappingCheckCommon::RefTexts& refTexts() const;
    // Throw the patterns' failure when they could not work out regexPath / pathWhiteListed (a path beyond
    // their match budget); a rule that reads the value calls its check first.
    void requireRegexPath() const;
    void requireWhiteList() const;

  private:
    bool regexPathFailed_ = false;
    bool whiteListFailed_ = false;
    mutable std::optional<shared_checks::MappingCheckCommon::RefTexts> refTexts_;
};

// One item of a resource's "Interfaces".
class MappingInterface {
  public:
    MappingInterface(const util::json::FastJsonObject& data, std::int64_t resourceIndex, std::string uri);

    util::json::FastJsonObject data;
    std::string methodType;
    util::json::FastJsonObject reqBody;
    util::json::FastJsonObject rspBody;
    util::json::FastJsonObject statements;
    // One view per object item; non-objects are skipped but counted in the flows' index.
    std::vector<ProcessingFlow> processingFlow;
    std::int64_t resourceIndex;
    std::string uri;
    // Flow number -> the processing-flow references to it in "ReqBody", "RspBody", "Statements" and the
    // flows themselves (MappingCheckCommon::findFlowRefs).
    std::map<std::int64_t, std::set<std::string>> flowRefs;

    // The texts of the interface a reference can stand in, found on first use for every rule that looks
    // for references in the whole interface.
    const shared_checks::MappingCheckCommon::RefTexts& refTexts() const;

  private:
    mutable std::optional<shared_checks::MappingCheckCommon::RefTexts> refTexts_;
};

// One item of "Resources".
class MappingResource {
  public:
    MappingResource(const util::json::FastJsonObject& data, std::int64_t index);

    util::json::FastJsonObject data;
    std::int64_t index;
    std::string uri;
    std::vector<std::string> ignoreEtags;
    // One view per object item of "Interfaces", in file order.
    std::vector<MappingInterface> interfaces;
};

// The latest value of the parameter as a decimal integer; 0 when absent, empty or not an integer.
std::int64_t getIndexParam(std::string_view name, const GrammarFileContext& context);

// (the value is of one of the kinds, the type name of its own kind). An integer does not match the
// float kind, nor a float the integer kind.
std::pair<bool, std::string> checkAndGetType(const util::json::JsonValue& value,
                                             const std::vector<util::json::JsonKind>& kinds);

// Whether the value's type is one of types (an integer is not a number here). Otherwise adds
// errTemplate with the Chinese name of the actual type and sugTemplate without arguments.
bool checkDataType(const std::string& errTemplate, const std::string& sugTemplate, base::RuleCheckResult& result,
                   const util::json::JsonValue& value, const std::vector<util::json::JsonDataType>& types);

// The first object item whose "Type" string equals type; an empty object when none does.
util::json::FastJsonObject getObjByValidatorType(const std::vector<util::json::JsonValue>& validators,
                                                 const std::string& type);

// Whether integer a is greater than integer b; integers above INT64_MAX compare exactly, never wrapped.
bool integerGreater(const util::json::JsonValue& a, const util::json::JsonValue& b);

// Formatting an issue's headings costs more than most checks, and most checks add no line: lines are
// collected in a headless issue (numbered as under its headings), and only an issue with a line gets its
// headings, each template formatted with args (neither to an empty text).
GrammarIssue headlessIssue();
GrammarIssue withHeadings(const GrammarIssue& lines, const std::string& errorHeading,
                          const std::string& suggestionHeading, const std::vector<std::string>& args);
// The same with arguments of its own for each heading.
GrammarIssue withHeadings(const GrammarIssue& lines, const std::string& errorHeading,
                          const std::vector<std::string>& errorArgs, const std::string& suggestionHeading,
                          const std::vector<std::string>& suggestionArgs);

// Hands the collected lines to the rule as one issue, both headings from template line 0 formatted with
// args; nothing when no error line was added.
void appendWithHeadings(const ComplexCheckRule& rule, GrammarFileContext& context, base::RuleCheckResult& result,
                        const std::vector<std::string>& args);

// The decimal text of a number for messages.
inline std::string num(std::int64_t n) {
    return std::to_string(n);
}

class MappingResourceCheck : public ComplexCheckRule {
  public:
    MappingResourceCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // Wraps the resource (a value that is no object throws) and hands its view to handleValidate.
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    // Nothing by default.
    virtual void handleValidate(const MappingResource& resource, GrammarFileContext& context) const;
};

class MappingInterfaceCheck : public ComplexCheckRule {
  public:
    MappingInterfaceCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // Builds the view from the interface, "ResourceIndex" and "ResourceUri".
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    virtual void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const;
};

class ProcessingFlowCheck : public ComplexCheckRule {
  public:
    ProcessingFlowCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // Builds the view from the flow, "ArrayIndexOneBased", "ResourceIndex" and "MethodType".
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    virtual void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const;
};

}  // namespace base::task::grammar::strategy::mapping
