/*
 * Checks how a class and its properties are stored and named: table name and interfaces against
 * persistence (03), aliases against other names (04), and "usage" values against a permitted list
 * (05). Each handleCheck works on the complete property list of one class and keeps its working
 * data local, so classes do not affect each other. Rules 03 and 05 draw on the same persistence
 * types, but 05 also permits two values that do not by themselves make a property persisted.
 */
#include "base/task/grammar/strategy/mds/mds_usage_rules.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/constant/mds_constant.h"
#include "base/task/grammar/strategy/mds/mds_rule_util.h"
#include "base/util/collection_util.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mds {

using util::contains;
using util::json::FastJsonObject;
using util::json::JsonKind;

GrammarRuleMds03::GrammarRuleMds03(const FastJsonObject& config) : GrammarClassPropsCheck(RULE_ID, config) {}

void GrammarRuleMds03::handleCheck(const FastJsonObject& classJson, const std::string& className,
                                   const ClassPropList& props, GrammarFileContext& context) const {
    const std::vector<std::string> args{context.appName, className};
    // Issue 0 needs a persisted class and issue 2 one that is not, so they exclude each other.
    // Issue 1 is independent and can accompany either.
    const bool persisted = classContainsPersistType(classJson, props);
    if (persisted && !classJson.hasKey("tableName", JsonKind::String)) {
        reportIssue(*this, context, 0, args, args);
    }
    if (classJson.hasKey("path") && !classJson.hasKey("interfaces", JsonKind::Object)) {
        reportIssue(*this, context, 1, args, args);
    }
    // Any kind of "tableName" counts here, while the first test accepts only a string. A numeric
    // one therefore gives issue 0 on a persisted class, and issue 2 on one with neither
    // persistence nor a primary key.
    if (classJson.hasKey("tableName") && !persisted && !classContainsPrimaryKey(props)) {
        reportIssue(*this, context, 2, args, args);
    }
}

GrammarRuleMds04::GrammarRuleMds04(const FastJsonObject& config) : GrammarClassPropsCheck(RULE_ID, config) {}

std::string GrammarRuleMds04::getPropLabel(const std::string& interfaceName) {
    return interfaceName.empty() ? "私有" : "接口" + interfaceName;
}

void GrammarRuleMds04::handleCheck(const FastJsonObject&, const std::string& className, const ClassPropList& props,
                                   GrammarFileContext& context) const {
    struct Named {
        bool isAlias;
        std::string interfaceName;
        std::string propName;
    };
    // All properties without an alias are entered before any alias is examined, so a clash is
    // found whichever comes first in the list. A property with an alias is entered under the alias
    // only, which leaves its own name free.
    std::unordered_map<std::string, Named> names;
    for (const auto& [intf, name, def] : props) {
        if (!def.hasKey("alias", JsonKind::String)) {
            // When two properties without an alias share a name, the later one replaces the
            // earlier, and that is not reported here.
            names.insert_or_assign(name, Named{false, intf, name});
        }
    }
    for (const auto& [intf, name, def] : props) {
        if (!def.hasKey("alias", JsonKind::String)) {
            continue;
        }
        const std::string alias = def.getString("alias");
        auto found = names.find(alias);
        // The first property to use a free alias claims it, and later ones are reported against
        // that owner. If P and then Q both have the alias X, and no unaliased property is called
        // X, P takes X and Q is reported with P as the other side.
        if (found == names.end()) {
            names.emplace(alias, Named{true, intf, name});
            continue;
        }
        const Named& other = found->second;
        reportIssue(*this, context, 0,
                    {context.appName, className, getPropLabel(intf), name, alias, getPropLabel(other.interfaceName),
                     other.isAlias ? other.propName + "别名" : other.propName},
                    {context.appName, className, name});
    }
}

GrammarRuleMds05::GrammarRuleMds05(const FastJsonObject& config) : GrammarClassPropsCheck(RULE_ID, config) {}

void GrammarRuleMds05::handleCheck(const FastJsonObject&, const std::string& className, const ClassPropList& props,
                                   GrammarFileContext& context) const {
    // This is a copy, so the two values appended below do not enter the shared list that the
    // persistence tests read.
    std::vector<std::string> allowed = constant::MDS_PERSIST_TYPES();
    allowed.emplace_back("CSR");
    allowed.emplace_back("SHM");
    const std::string allowedText = util::stringConcat(allowed);
    for (const auto& [intf, name, def] : props) {
        std::vector<std::string> invalid;
        for (const std::string& usage : def.getStringArray("usage", false)) {
            // The second test keeps an unknown value listed twice from appearing twice. All
            // unknown values of a property go into one issue, in the order they were found.
            if (!contains(allowed, usage) && !contains(invalid, usage)) {
                invalid.push_back(usage);
            }
        }
        if (!invalid.empty()) {
            reportIssue(*this, context, 0, {context.appName, className, name, util::stringConcat(invalid)},
                        {context.appName, className, name, allowedText});
        }
    }
}

}  // namespace base::task::grammar::strategy::mds
