#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/task/shared_checks/mdb_check_common.h"
#include "base/util/domain/message_builder.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy::mapping {

using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

namespace {

// The member's object, shared; an empty object when absent or of another kind.
FastJsonObject childObject(const FastJsonObject& obj, std::string_view key) {
    const JsonValue* member = obj.getFields().find(key);
    return member != nullptr && member->isObject() ? FastJsonObject(member->asObject()) : FastJsonObject();
}

std::string stringMember(const FastJsonObject& obj, std::string_view key) {
    const JsonValue* member = obj.getFields().find(key);
    return member != nullptr && member->isString() ? member->asString() : std::string();
}

const util::json::JsonArray* arrayMember(const FastJsonObject& obj, std::string_view key) {
    const JsonValue* member = obj.getFields().find(key);
    return member != nullptr && member->isArray() ? &member->arrayRef() : nullptr;
}

// What the model lookups need of a literal flow path: its trie form and its white-list verdict. Files
// repeat the same paths, and both are pure functions of the text, so each thread keeps the last few
// thousand it worked out.
// A path the patterns fail on (their match budget) is not kept: the rules that need the failed value
// fail on their own.
struct PathFacts {
    std::string regexPath;
    bool whiteListed = false;
    bool regexPathFailed = false;
    bool whiteListFailed = false;
};

const PathFacts& literalPathFacts(const std::string& path) {
    thread_local std::unordered_map<std::string, PathFacts> known;
    if (const auto found = known.find(path); found != known.end()) {
        return found->second;
    }
    PathFacts facts;
    try {
        facts.regexPath = shared_checks::MappingCheckCommon::getRegexPath(path);
    } catch (const util::RegexError&) {
        facts.regexPathFailed = true;
    }
    try {
        facts.whiteListed = shared_checks::MdbCheckCommon::isPathWhiteListed(path);
    } catch (const util::RegexError&) {
        facts.whiteListFailed = true;
    }
    if (facts.regexPathFailed || facts.whiteListFailed) {
        thread_local PathFacts failed;
        failed = std::move(facts);
        return failed;
    }
    if (known.size() >= 4096) {
        known.clear();
    }
    return known.emplace(path, std::move(facts)).first->second;
}

}  // namespace

ProcessingFlow::ProcessingFlow(const FastJsonObject& flowData, std::int64_t flowIndex, std::int64_t resIndex,
                               std::string method)
    : index(flowIndex),
      flowType(stringMember(flowData, "Type")),
      path(stringMember(flowData, "Path")),
      name(stringMember(flowData, "Name")),
      interfaceName(stringMember(flowData, "Interface")),
      destination(childObject(flowData, "Destination").toStringMap()),
      data(flowData),
      resourceIndex(resIndex),
      methodType(std::move(method)),
      pathIsRef(shared_checks::MappingCheckCommon::pathIsRef(path)) {
    if (!pathIsRef) {
        const PathFacts& facts = literalPathFacts(path);
        regexPath = facts.regexPath;
        pathWhiteListed = flowType != "List" && facts.whiteListed;
        regexPathFailed_ = facts.regexPathFailed;
        whiteListFailed_ = facts.whiteListFailed && flowType != "List";
    }
}

// Each fails again, now in the rule that needs the value.
void ProcessingFlow::requireRegexPath() const {
    if (regexPathFailed_) {
        shared_checks::MappingCheckCommon::getRegexPath(path);
    }
}

void ProcessingFlow::requireWhiteList() const {
    if (whiteListFailed_) {
        shared_checks::MdbCheckCommon::isPathWhiteListed(path);
    }
}

bool ProcessingFlow::hasDestinationValue(const std::string& value) const {
    return std::any_of(destination.begin(), destination.end(),
                       [&](const auto& entry) { return entry.second == value; });
}

MappingInterface::MappingInterface(const FastJsonObject& intfData, std::int64_t resIndex, std::string resourceUri)
    : data(intfData),
      methodType(stringMember(intfData, "Type")),
      reqBody(childObject(intfData, "ReqBody")),
      rspBody(childObject(intfData, "RspBody")),
      statements(childObject(intfData, "Statements")),
      resourceIndex(resIndex),
      uri(std::move(resourceUri)) {
    if (const util::json::JsonArray* flows = arrayMember(intfData, "ProcessingFlow")) {
        processingFlow.reserve(flows->size());
        for (std::size_t i = 0; i < flows->size(); ++i) {
            if ((*flows)[i].isObject()) {
                processingFlow.emplace_back(FastJsonObject((*flows)[i].asObject()), static_cast<std::int64_t>(i) + 1,
                                            resourceIndex, methodType);
            }
        }
    }
    shared_checks::MappingCheckCommon::findFlowRefs(reqBody, flowRefs);
    shared_checks::MappingCheckCommon::findFlowRefs(rspBody, flowRefs);
    shared_checks::MappingCheckCommon::findFlowRefs(statements, flowRefs);
    for (const ProcessingFlow& flow : processingFlow) {
        shared_checks::MappingCheckCommon::findFlowRefs(flow.data, flowRefs);
    }
}

const shared_checks::MappingCheckCommon::RefTexts& ProcessingFlow::refTexts() const {
    if (!refTexts_) {
        refTexts_ = shared_checks::MappingCheckCommon::findRefTexts(data);
    }
    return *refTexts_;
}

const shared_checks::MappingCheckCommon::RefTexts& MappingInterface::refTexts() const {
    if (!refTexts_) {
        refTexts_ = shared_checks::MappingCheckCommon::findRefTexts(data);
    }
    return *refTexts_;
}

MappingResource::MappingResource(const FastJsonObject& resData, std::int64_t resIndex)
    : data(resData), index(resIndex), uri(stringMember(resData, "Uri")) {
    if (const util::json::JsonArray* etags = arrayMember(resData, "IgnoreEtags")) {
        for (const JsonValue& item : *etags) {
            if (item.isString()) {
                ignoreEtags.push_back(item.asString());
            }
        }
    }
    if (const util::json::JsonArray* intfs = arrayMember(resData, "Interfaces")) {
        interfaces.reserve(intfs->size());
        for (const JsonValue& item : *intfs) {
            if (item.isObject()) {
                interfaces.emplace_back(FastJsonObject(item.asObject()), index, uri);
            }
        }
    }
}

std::int64_t getIndexParam(std::string_view name, const GrammarFileContext& context) {
    const std::string* text = context.params.top(name);
    if (text == nullptr || text->empty()) {
        return 0;
    }
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    return ec == std::errc() && ptr == end ? value : 0;
}

std::pair<bool, std::string> checkAndGetType(const JsonValue& value, const std::vector<JsonKind>& kinds) {
    const std::string name = util::json::JsonDataType::fromValue(value).toString();
    const bool matched = std::find(kinds.begin(), kinds.end(), value.kind()) != kinds.end();
    return {matched, name};
}

bool checkDataType(const std::string& errTemplate, const std::string& sugTemplate, base::RuleCheckResult& result,
                   const JsonValue& value, const std::vector<util::json::JsonDataType>& types) {
    const util::json::JsonDataType actual = util::json::JsonDataType::fromValue(value);
    if (std::find(types.begin(), types.end(), actual) != types.end()) {
        return true;
    }
    result.error.add(errTemplate, {actual.toStringCh()});
    result.sug.add(sugTemplate);
    return false;
}

void appendWithHeadings(const ComplexCheckRule& rule, GrammarFileContext& context, base::RuleCheckResult& result,
                        const std::vector<std::string>& args) {
    if (result.ok()) {
        return;
    }
    result.error.prompt(rule.errorListTemplate.at(0), args);
    result.sug.prompt(rule.repairSugTemplate.at(0), args);
    rule.appendIssue(context, result.asIssue());
}

bool integerGreater(const JsonValue& a, const JsonValue& b) {
    if (a.isBigUnsigned() || b.isBigUnsigned()) {
        return a.isBigUnsigned() && (!b.isBigUnsigned() || a.asUnsigned() > b.asUnsigned());
    }
    return a.asInt() > b.asInt();
}

namespace {
// One character standing in for each heading of a headless issue.
const std::string& headingStandIn() {
    static const std::string STAND_IN(1, '\x01');
    return STAND_IN;
}
}  // namespace

GrammarIssue headlessIssue() {
    GrammarIssue lines;
    lines.errorMsg = headingStandIn();
    lines.repairSuggestion = headingStandIn();
    return lines;
}

GrammarIssue withHeadings(const GrammarIssue& lines, const std::string& errorHeading,
                          const std::string& suggestionHeading, const std::vector<std::string>& args) {
    return withHeadings(lines, errorHeading, args, suggestionHeading, args);
}

GrammarIssue withHeadings(const GrammarIssue& lines, const std::string& errorHeading,
                          const std::vector<std::string>& errorArgs, const std::string& suggestionHeading,
                          const std::vector<std::string>& suggestionArgs) {
    std::string error;
    util::domain::MessageBuilder::appendMessage(error, errorHeading, errorArgs);
    std::string suggestion;
    util::domain::MessageBuilder::appendMessage(suggestion, suggestionHeading, suggestionArgs);
    GrammarIssue issue;
    issue.rule = lines.rule;
    issue.isComplexRule = lines.isComplexRule;
    issue.itemId = lines.itemId;
    issue.needAppend = lines.needAppend;
    issue.ruleId = lines.ruleId;
    issue.errorMsg = std::move(error.append(lines.errorMsg, 1));
    issue.repairSuggestion = std::move(suggestion.append(lines.repairSuggestion, 1));
    return issue;
}

FastJsonObject getObjByValidatorType(const std::vector<JsonValue>& validators, const std::string& type) {
    for (const JsonValue& item : validators) {
        if (item.isObject()) {
            FastJsonObject validator(item.asObject());
            if (stringMember(validator, "Type") == type) {
                return validator;
            }
        }
    }
    return FastJsonObject();
}

namespace {

// The walk calls every rule bound at a node one after the other, each wanting the same view of it, and
// visits a node's rules before its children. The last view built on this thread is kept with its node
// (held, so its address names no other node while kept) and the parameters it was built from; a call with
// the same node and parameters shares it, and a child's view is taken from its parent's view when that
// was built from the same values. A view depends on nothing else, so rule objects stay stateless and
// concurrent runs share nothing. While the context's parameters keep the stamp they had at the last call,
// the rules that follow at the node take the view without reading them again.
template <typename View, typename Key>
class LastView {
  public:
    // The kept view of node when the parameters are unchanged since it was last handed out, else null.
    std::shared_ptr<const View> unchanged(const JsonValue& node, const base::ContextParams& params) {
        return view_ != nullptr && stamp_ == params.stamp() && node.isObject() && node_.get() == &node.objectRef()
                   ? view_
                   : nullptr;
    }
    // key is compared as it is and copied only when the view is built anew.
    template <typename KeyRef, typename Make>
    std::shared_ptr<const View> get(const util::json::JsonObjectPtr& node, const base::ContextParams& params,
                                    const KeyRef& key, Make&& make) {
        if (view_ == nullptr || node_ != node || !(key_ == key)) {
            view_.reset();
            node_ = node;
            key_ = Key(key);
            view_ = make();
        }
        stamp_ = params.stamp();
        return view_;
    }
    const std::shared_ptr<const View>& last() const { return view_; }

  private:
    util::json::JsonObjectPtr node_;
    Key key_{};
    std::shared_ptr<const View> view_;
    std::uint64_t stamp_ = 0;
};

// The values a view is built from besides its node (numbers and one text), and the same as read from the
// parameters, compared without a copy.
struct ViewKeyRef {
    std::int64_t first;
    std::int64_t second;
    std::string_view text;
};

struct ViewKey {
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::string text;

    ViewKey() = default;
    explicit ViewKey(const ViewKeyRef& ref) : first(ref.first), second(ref.second), text(ref.text) {}
    bool operator==(const ViewKeyRef& ref) const {
        return first == ref.first && second == ref.second && text == ref.text;
    }
};

thread_local LastView<MappingResource, std::int64_t> lastResource;
thread_local LastView<MappingInterface, ViewKey> lastInterface;
thread_local LastView<ProcessingFlow, ViewKey> lastFlow;

// The latest value of a text parameter, "" when absent; valid while the rule runs.
std::string_view textParam(std::string_view name, const GrammarFileContext& context) {
    const std::string* text = context.params.top(name);
    return text == nullptr ? std::string_view() : std::string_view(*text);
}

// The item of parent's `items` built from node with the same values, sharing parent's ownership.
template <typename Parent, typename Item, typename Same>
std::shared_ptr<const Item> fromParent(const std::shared_ptr<const Parent>& parent,
                                       const std::vector<Item> Parent::*items, const util::json::JsonObjectPtr& node,
                                       Same&& same) {
    if (parent == nullptr) {
        return nullptr;
    }
    for (const Item& item : (*parent).*items) {
        if (item.data.asObject() == node && same(item)) {
            return std::shared_ptr<const Item>(parent, &item);
        }
    }
    return nullptr;
}

}  // namespace

MappingResourceCheck::MappingResourceCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void MappingResourceCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    if (const auto kept = lastResource.unchanged(value, context.params)) {
        handleValidate(*kept, context);
        return;
    }
    const FastJsonObject object(value);
    const std::int64_t index = getIndexParam("ArrayIndexOneBased", context);
    const auto view = lastResource.get(object.asObject(), context.params, index,
                                       [&] { return std::make_shared<const MappingResource>(object, index); });
    handleValidate(*view, context);
}

void MappingResourceCheck::handleValidate(const MappingResource&, GrammarFileContext&) const {}

MappingInterfaceCheck::MappingInterfaceCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void MappingInterfaceCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    if (const auto kept = lastInterface.unchanged(value, context.params)) {
        handleValidate(*kept, context);
        return;
    }
    const FastJsonObject object(value);
    const std::int64_t resourceIndex = getIndexParam("ResourceIndex", context);
    const std::string_view uri = textParam("ResourceUri", context);
    const auto view = lastInterface.get(object.asObject(), context.params, ViewKeyRef{resourceIndex, 0, uri}, [&] {
        auto shared = fromParent(
            lastResource.last(), &MappingResource::interfaces, object.asObject(),
            [&](const MappingInterface& intf) { return intf.resourceIndex == resourceIndex && intf.uri == uri; });
        return shared != nullptr ? shared
                                 : std::make_shared<const MappingInterface>(object, resourceIndex, std::string(uri));
    });
    handleValidate(*view, context);
}

void MappingInterfaceCheck::handleValidate(const MappingInterface&, GrammarFileContext&) const {}

ProcessingFlowCheck::ProcessingFlowCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void ProcessingFlowCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    if (const auto kept = lastFlow.unchanged(value, context.params)) {
        handleValidate(*kept, context);
        return;
    }
    const FastJsonObject object(value);
    const std::int64_t resourceIndex = getIndexParam("ResourceIndex", context);
    const std::string_view methodType = textParam("MethodType", context);
    const std::int64_t index = getIndexParam("ArrayIndexOneBased", context);
    const auto view =
        lastFlow.get(object.asObject(), context.params, ViewKeyRef{index, resourceIndex, methodType}, [&] {
            auto shared = fromParent(lastInterface.last(), &MappingInterface::processingFlow, object.asObject(),
                                     [&](const ProcessingFlow& flow) {
                                         return flow.index == index && flow.resourceIndex == resourceIndex &&
                                                flow.methodType == methodType;
                                     });
            return shared != nullptr
                       ? shared
                       : std::make_shared<const ProcessingFlow>(object, index, resourceIndex, std::string(methodType));
        });
    handleValidate(*view, context);
}

void ProcessingFlowCheck::handleValidate(const ProcessingFlow&, GrammarFileContext&) const {}

}  // namespace base::task::grammar::strategy::mapping
