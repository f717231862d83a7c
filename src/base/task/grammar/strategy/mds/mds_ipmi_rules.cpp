/*
 * Checks the "req" and "rsp" parameter lists of one IPMI command for repeated names and for length
 * declarations that do not fit. The base class's validate splits the command and passes each list
 * to the virtual handleCheck, so a rule sees one list at a time and never compares request names
 * with response names. Both rules keep their name sets in local variables, so nothing carries over
 * from one list to the next. Issues carry the command's object key, which the context must hold by
 * the time something is reported.
 */
#include "base/task/grammar/strategy/mds/mds_ipmi_rules.h"

#include "base/task/grammar/strategy/mds/mds_rule_util.h"
#include "base/util/regex.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mds {

using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

namespace {

// The object items of the array under `key`, or none when the key holds no array.
std::optional<std::vector<FastJsonObject>> paramList(const FastJsonObject& command, const char* key) {
    // A key that is absent and one that holds another kind look the same to validate: the list is
    // skipped. An empty array still reaches handleCheck, where neither rule finds anything to
    // report.
    if (!command.hasKey(key, JsonKind::Array)) {
        return std::nullopt;
    }
    return command.getObjectArray(key);
}

// The function-local static compiles the pattern on the first call, and later calls share that one
// object.
const util::Regex& byteCountPattern() {
    static const util::Regex PATTERN(R"(\d+[Bb])");
    return PATTERN;
}

}  // namespace

GrammarIpmiParamCheck::GrammarIpmiParamCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void GrammarIpmiParamCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject command(value);
    if (std::optional<std::vector<FastJsonObject>> req = paramList(command, "req")) {
        handleCheck(*req, "请求", context);
    }
    if (std::optional<std::vector<FastJsonObject>> rsp = paramList(command, "rsp")) {
        handleCheck(*rsp, "响应", context);
    }
}

void GrammarIpmiParamCheck::handleCheck(const std::vector<FastJsonObject>&, const std::string&,
                                        GrammarFileContext&) const {}

GrammarRuleMds12::GrammarRuleMds12(const FastJsonObject& config) : GrammarIpmiParamCheck(RULE_ID, config) {}

void GrammarRuleMds12::handleCheck(const std::vector<FastJsonObject>& params, const std::string& label,
                                   GrammarFileContext& context) const {
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> repeatedSet;
    std::vector<std::string> repeated;
    for (const FastJsonObject& param : params) {
        if (!param.hasKey("data", JsonKind::String)) {
            continue;
        }
        std::string name = param.getString("data");
        // The first insert fails only for a name already seen, and the second succeeds only the
        // first time that happens. For the names A, B, A, A the vector gets A once, at the third
        // item. The vector also keeps the order of discovery, which the unordered sets would lose.
        if (!seen.insert(name).second && repeatedSet.insert(name).second) {
            repeated.push_back(std::move(name));
        }
    }
    if (repeated.empty()) {
        return;
    }
    // The key is fetched only once a repetition is known, so a list without one cannot throw here
    // for want of a key.
    const std::string key = requireObjectKey(context);
    reportIssue(*this, context, 0, {context.appName, key, label, util::stringConcat(repeated)},
                {context.appName, key, label});
}

GrammarRuleMds13::GrammarRuleMds13(const FastJsonObject& config) : GrammarIpmiParamCheck(RULE_ID, config) {}

void GrammarRuleMds13::handleCheck(const std::vector<FastJsonObject>& params, const std::string& label,
                                   GrammarFileContext& context) const {
    std::unordered_set<std::string> names;
    for (std::size_t i = 0; i < params.size(); ++i) {
        // A name joins the set only after its own check, so a "len" can refer to earlier
        // parameters but not to later ones. With Count first, Data may use the "len" "Count"; with
        // Data first, the same text is reported.
        std::string name = checkLen(params[i], i + 1 == params.size(), names, label, context);
        if (!name.empty()) {
            names.insert(std::move(name));
        }
    }
}

std::string GrammarRuleMds13::checkLen(const FastJsonObject& param, bool isLast,
                                       const std::unordered_set<std::string>& names, const std::string& label,
                                       GrammarFileContext& context) const {
    std::string name = param.getString("data", false);
    if (!param.hasKey("len", JsonKind::String)) {
        return name;
    }
    const std::string key = requireObjectKey(context);
    const std::string baseType = param.getString("baseType", false);
    const std::string len = param.getString("len");
    // The type test comes first and returns, so a "*" on an unsuitable type gives one issue even
    // when it also stands in the wrong place. A "*" on "String" or "U8[]" goes on to the position
    // test below.
    if (len == "*" && baseType != "String" && baseType != "U8[]") {
        // Suggestion 0 serves all three error texts.
        reportIssue(*this, context, 2, 0, {context.appName, key, label, name}, {context.appName, key, label, name});
        return name;
    }
    if (!isLenValid(len, names, isLast)) {
        reportIssue(*this, context, isLast ? 0 : 1, 0, {context.appName, key, label, name, len},
                    {context.appName, key, label, name});
    }
    return name;
}

bool GrammarRuleMds13::isLenValid(const std::string& len, const std::unordered_set<std::string>& names, bool isLast) {
    if (len == "*") {
        return isLast;
    }
    if (names.contains(len)) {
        return true;
    }
    // The unit is required: "16B" and "4b" pass, while a bare "16" passes only if an earlier
    // parameter has that name.
    return byteCountPattern().search(len);
}

}  // namespace base::task::grammar::strategy::mds
