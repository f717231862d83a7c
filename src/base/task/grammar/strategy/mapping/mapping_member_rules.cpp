/*
 * Checks single members of a mapping resource or interface: the paths in "IgnoreEtags" (019, 020),
 * the files named by "Echoes" (040) and the items of "Sequence" (041). Apart from 020, which works
 * on the extracted paths alone, a handler returns at once when its member is absent and looks
 * further only if the value is an array. Findings gather in one GrammarIssue per resource or
 * interface, so several come out as one report. Messages are picked by fixed index, so the order
 * of the configured templates matters.
 */
#include "base/task/grammar/strategy/mapping/mapping_member_rules.h"

#include <algorithm>
#include <utility>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/util/collection_util.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::contains;
using util::stringConcat;
using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

namespace {

// Split at every "/", empty parts kept.
std::vector<std::string> segmentsOf(const std::string& path) {
    // Holds at least one element on return, which the back() calls in this file rely on. "A/B"
    // gives A and B, "A/" gives A and an empty part, and an empty path gives one empty part.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            return parts;
        }
        start = slash + 1;
    }
}

}  // namespace

// ---- 019 ----

RuleIntfMapping019::RuleIntfMapping019(const FastJsonObject& config) : MappingResourceCheck(RULE_ID, config) {}

void RuleIntfMapping019::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    if (!resource.data.hasKey("IgnoreEtags")) {
        return;
    }
    GrammarIssue issue = headlessIssue();
    // Paths are looked up only once the value is known to be an array, so a wrong kind gives one
    // message and no list of paths after it.
    if (checkIgnoreEtagsType(issue, resource.data["IgnoreEtags"])) {
        checkIgnoreEtagsFromRspbody(issue, resource.ignoreEtags, resource.interfaces);
    }
    // The headings are put on last, once there is a finding to stand under them; 040 and 041 start
    // their issue with them instead.
    if (issue.needAppend) {
        appendIssue(context,
                    withHeadings(issue, ERROR_HEADING, SUGGESTION_HEADING, {context.fileName, num(resource.index)}));
    }
}

bool RuleIntfMapping019::checkIgnoreEtagsType(GrammarIssue& issue, const JsonValue& value) const {
    const auto [isArray, typeName] = checkAndGetType(value, {JsonKind::Array});
    if (!isArray) {
        issue.err(errorListTemplate.at(0), {typeName});
        issue.suggest(repairSugTemplate.at(0));
    }
    return isArray;
}

void RuleIntfMapping019::checkIgnoreEtagsFromRspbody(GrammarIssue& issue, const std::vector<std::string>& ignoreEtags,
                                                     const std::vector<MappingInterface>& interfaces) const {
    // Only the first interface with method GET supplies the response body. Without one an empty
    // object stands in, and getErrorIgnoreEtags then returns the paths unchecked, as errors.
    const auto get = std::find_if(interfaces.begin(), interfaces.end(),
                                  [](const MappingInterface& intf) { return intf.methodType == "GET"; });
    // The conditional yields a temporary object that dies with this statement, so the result must
    // hold copies of the paths and nothing that points into the body.
    const std::vector<std::string> errors =
        getErrorIgnoreEtags(ignoreEtags, get == interfaces.end() ? FastJsonObject() : get->rspBody);
    if (!errors.empty()) {
        issue.err(errorListTemplate.at(1), {stringConcat(errors)});
        issue.suggest(repairSugTemplate.at(1), {stringConcat(errors)});
    }
}

std::vector<std::string> RuleIntfMapping019::getErrorIgnoreEtags(const std::vector<std::string>& ignoreEtags,
                                                                 const FastJsonObject& rspBody) {
    if (rspBody.isEmpty() || ignoreEtags.empty()) {
        return ignoreEtags;
    }
    std::vector<std::string> errors;
    for (const std::string& path : ignoreEtags) {
        if (!validateIgnoreEtag(path, rspBody)) {
            errors.push_back(path);
        }
    }
    return errors;
}

// Walks down the body one segment at a time. For "A/B/C", A and then B must be members holding
// objects, while C need only exist, whatever its value. An array on the way ends the walk with
// false. A single segment skips the loop and is looked up at the top level.
bool RuleIntfMapping019::validateIgnoreEtag(const std::string& path, const FastJsonObject& rspBody) {
    // Without this exit an empty path would become one empty segment and be searched for as a
    // member with an empty name.
    if (path.empty()) {
        return true;
    }
    const std::vector<std::string> segments = segmentsOf(path);
    // Borrowed from `rspBody` and moved down without copying, so the body must outlive the walk.
    const util::json::JsonObject* current = &rspBody.getFields();
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        const JsonValue* member = current->find(segments[i]);
        if (member == nullptr || !member->isObject()) {
            return false;
        }
        current = &member->objectRef();
    }
    return current->contains(segments.back());
}

// ---- 020 ----

RuleIntfMapping020::RuleIntfMapping020(const FastJsonObject& config) : MappingResourceCheck(RULE_ID, config) {}

// Built on the first call and shared afterwards, so callers may keep the reference.
const std::vector<std::string>& RuleIntfMapping020::DISABLED_ATTRIBUTES() {
    static const std::vector<std::string> LIST{"@odata",   "Description", "Id",         "Name",
                                               "Actions",  "Links",       "Status",     "Schedule",
                                               "Location", "IPv6Address", "IPv4Address"};
    return LIST;
}

std::vector<std::string> RuleIntfMapping020::getErrorIgnoreEtags(const std::vector<std::string>& ignoreEtags) {
    std::vector<std::string> errors;
    for (const std::string& path : ignoreEtags) {
        const std::vector<std::string> segments = segmentsOf(path);
        // A segment at any depth is enough, but it must equal a listed name: "Links/Foo" and
        // "Foo/Links" both match, "LinksFoo" does not. The whole path is then listed once, even if
        // several segments match.
        if (std::any_of(segments.begin(), segments.end(),
                        [](const std::string& s) { return contains(DISABLED_ATTRIBUTES(), s); })) {
            errors.push_back(path);
        }
    }
    return errors;
}

void RuleIntfMapping020::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    const std::vector<std::string> errors = getErrorIgnoreEtags(resource.ignoreEtags);
    if (errors.empty()) {
        return;
    }
    const std::vector<std::string> args{context.fileName, num(resource.index), stringConcat(errors)};
    GrammarIssue issue;
    issue.err(errorListTemplate.at(0), args);
    issue.suggest(repairSugTemplate.at(0), args);
    appendIssue(context, std::move(issue));
}

// ---- 040 ----

RuleIntfMapping040::RuleIntfMapping040(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping040::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    if (!intf.data.hasKey("Echoes")) {
        return;
    }
    const std::vector<std::string> args{context.fileName, num(intf.resourceIndex), intf.methodType};
    GrammarIssue issue;
    // Headings alone make no report here: the issue is appended only in the two branches below
    // that add a message, and is dropped when no echo is missing.
    issue.err(ERROR_HEADING, args);
    issue.suggest(SUGGESTION_HEADING, args);
    const JsonValue& echoes = intf.data["Echoes"];
    const auto [isArray, typeName] = checkAndGetType(echoes, {JsonKind::Array});
    if (!isArray) {
        issue.err(errorListTemplate.at(0), {typeName});
        issue.suggest(repairSugTemplate.at(0));
        appendIssue(context, std::move(issue));
        return;
    }
    const std::vector<std::string> missing = checkEchoes(echoes.arrayRef(), context);
    if (!missing.empty()) {
        issue.err(errorListTemplate.at(1), {stringConcat(missing)});
        issue.suggest(repairSugTemplate.at(1), {stringConcat(missing)});
        appendIssue(context, std::move(issue));
    }
}

std::vector<std::string> RuleIntfMapping040::checkEchoes(const util::json::JsonArray& echoes,
                                                         GrammarFileContext& context) const {
    const MappingModelContext& model = context.modelContext.asMapping();
    std::vector<std::string> missing;
    for (const JsonValue& item : echoes) {
        // Elements that are not strings, and empty strings, are passed over without a message. The
        // kind is tested first so that asString is reached only for strings.
        if (!item.isString() || item.asString().empty()) {
            continue;
        }
        const std::string& name = item.asString();
        // Only the part after the last "/" is looked up, together with the file's type: "a/b/c" is
        // searched for as c, but listed in full when missing.
        if (!model.echoesFileExists(segmentsOf(name).back(), context.fileType)) {
            missing.push_back(name);
        }
    }
    return missing;
}

// ---- 041 ----

RuleIntfMapping041::RuleIntfMapping041(const FastJsonObject& config)
    : MappingResourceCheck(RULE_ID, config),
      allowedTypes{"string", "integer", "IpAddress", "ObjectIdentifier"},
      allowedAccess{"Readonly", "Setonly", "Readwrite"} {}

void RuleIntfMapping041::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    if (!resource.data.hasKey("Sequence")) {
        return;
    }
    const std::vector<std::string> args{context.fileName, num(resource.index)};
    GrammarIssue issue;
    issue.err(ERROR_HEADING, args);
    issue.suggest(SUGGESTION_HEADING, args);
    checkSequenceType(resource.data["Sequence"], issue);
    if (issue.needAppend) {
        appendIssue(context, std::move(issue));
    }
}

void RuleIntfMapping041::checkSequenceType(const JsonValue& value, GrammarIssue& issue) const {
    const auto [isArray, typeName] = checkAndGetType(value, {JsonKind::Array});
    if (!isArray) {
        issue.err(errorListTemplate.at(0), {typeName});
        issue.suggest(repairSugTemplate.at(0));
        return;
    }
    // Elements that are not objects are left out without a message, so an array with no objects
    // reaches checkSequenceItems as an empty list, just like [].
    std::vector<FastJsonObject> items;
    for (const JsonValue& item : value.arrayRef()) {
        if (item.isObject()) {
            items.emplace_back(item.asObject());
        }
    }
    checkSequenceItems(items, issue);
}

void RuleIntfMapping041::checkSequenceItems(const std::vector<FastJsonObject>& items, GrammarIssue& issue) const {
    // Returning here keeps the closing "Primary" check from adding a second message for an empty
    // list.
    if (items.empty()) {
        issue.err(errorListTemplate.at(1));
        issue.suggest(repairSugTemplate.at(1));
        return;
    }
    // The state of this one "Sequence".
    std::vector<std::string> names;
    std::vector<std::string> duplicates;
    // Numbers and values are filled in pairs, so a message can list the items and, in the same
    // order, their values.
    std::vector<std::string> typeNumbers, typeValues, accessNumbers, accessValues, primaryNumbers, primaryValues;
    bool hasPrimary = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const FastJsonObject& item = items[i];
        const std::string n = std::to_string(i + 1);
        std::vector<std::string> missing;
        // The lookup asks for a string, so a "Name" of another kind counts as missing, like an
        // absent one. "Type" and "Access" are treated the same way.
        if (item.hasKey("Name", JsonKind::String)) {
            const std::string name = item.getString("Name");
            if (contains(names, name)) {
                // Keeps a repeated name from being listed twice: for a, b, a, a, `names` ends as
                // a, b and `duplicates` as a.
                if (!contains(duplicates, name)) {
                    duplicates.push_back(name);
                }
            } else {
                names.push_back(name);
            }
        } else {
            missing.emplace_back("Name");
        }
        if (!item.hasKey("Type", JsonKind::String)) {
            missing.emplace_back("Type");
        } else if (const std::string type = item.getString("Type"); !contains(allowedTypes, type)) {
            typeNumbers.push_back(n);
            typeValues.push_back(type);
        }
        if (!item.hasKey("Access", JsonKind::String)) {
            missing.emplace_back("Access");
        } else if (const std::string access = item.getString("Access"); !contains(allowedAccess, access)) {
            accessNumbers.push_back(n);
            accessValues.push_back(access);
        }
        if (item.hasKey("Primary")) {
            // Set by the member's presence, whatever its value: an item with "Primary": false gets
            // the bad-value message, and the closing check stays quiet.
            hasPrimary = true;
            const JsonValue& primary = item["Primary"];
            // Only the JSON value true passes. isBool comes first so that asBool is reached only
            // for booleans.
            if (!primary.isBool() || !primary.asBool()) {
                primaryNumbers.push_back(n);
                primaryValues.push_back(primary.dump());
            }
        }
        // Missing members get one message per item, inside the loop; the findings below are
        // gathered over the whole list and added once.
        if (!missing.empty()) {
            issue.err(errorListTemplate.at(2), {n, stringConcat(missing)});
            issue.suggest(repairSugTemplate.at(2));
        }
    }
    if (!duplicates.empty()) {
        issue.err(errorListTemplate.at(3), {stringConcat(duplicates)});
        issue.suggest(repairSugTemplate.at(3));
    }
    if (!typeNumbers.empty()) {
        issue.err(errorListTemplate.at(4), {stringConcat(typeNumbers), stringConcat(typeValues)});
        issue.suggest(repairSugTemplate.at(4));
    }
    if (!accessNumbers.empty()) {
        issue.err(errorListTemplate.at(5), {stringConcat(accessNumbers), stringConcat(accessValues)});
        issue.suggest(repairSugTemplate.at(5));
    }
    if (!primaryNumbers.empty()) {
        issue.err(errorListTemplate.at(6), {stringConcat(primaryNumbers), stringConcat(primaryValues)});
        issue.suggest(repairSugTemplate.at(6));
    }
    // Has to wait for the end of the loop, since a single item with the member, even the last, is
    // enough to prevent this message.
    if (!hasPrimary) {
        issue.err(errorListTemplate.at(7));
        issue.suggest(repairSugTemplate.at(7));
    }
}

}  // namespace base::task::grammar::strategy::mapping
