/*
 * Recognises single references, takes them apart and turns object paths into patterns. Each
 * regular expression is compiled on first use into a function-local static that later calls share;
 * the functions hold no other state, so they can be called in any order. The tests take a text
 * with its ${ and }, while getStatementName and getFlowIndex expect the bare body that
 * getRefTargets cuts out.
 */
#include "base/task/shared_checks/mapping_check_common.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/common/repos/repo_path_util.h"
#include "base/util/regex.h"

namespace base::task::shared_checks {

namespace {

using base::util::Regex;

const Regex& refRegex() {
    static const Regex REGEX(MappingCheckCommon::REF_REGEX);
    return REGEX;
}

const Regex& statementsRegex() {
    static const Regex REGEX(MappingCheckCommon::STATEMENTS_REGEX);
    return REGEX;
}

const std::vector<Regex>& validKeyRegexes() {
    static const std::vector<Regex> REGEXES = [] {
        std::vector<Regex> out;
        for (const std::string& pattern : MappingCheckCommon::VALID_KEY_REFERENCES()) {
            out.emplace_back(pattern);
        }
        return out;
    }();
    return REGEXES;
}

}  // namespace

const std::vector<std::string>& MappingCheckCommon::VALID_KEY_REFERENCES() {
    static const std::vector<std::string> PATTERNS = {std::string(PROCESSING_FLOW_REF_REGEX),
                                                      std::string(STATEMENTS_REGEX), std::string(URI_REGEX),
                                                      std::string(REQBODY_REGEX)};
    return PATTERNS;
}

const std::vector<std::pair<std::string, std::string>>& MappingCheckCommon::PATH_PATTERN_MAP() {
    static const std::vector<std::pair<std::string, std::string>> MAP = {{R"(\$\{.*?\})", "*"}, {R"(/\d+)", "/*"}};
    return MAP;
}

bool MappingCheckCommon::isRef(const std::string& value) {
    return refRegex().search(value);
}

bool MappingCheckCommon::pathIsRef(const std::string& path) {
    // Tested first because a literal path may hold a reference further on: /bmc/a/${x} is still a
    // literal path.
    if (path.starts_with("/bmc")) {
        return false;
    }
    return isRef(path);
}

bool MappingCheckCommon::isStamentsRef(const std::string& value) {
    return statementsRegex().search(value);
}

bool MappingCheckCommon::isValidateRef(const std::string& key) {
    const auto& regexes = validKeyRegexes();
    // Needs fullMatch: with a search, a value such as x-${Uri/id}, which merely holds a reference,
    // would pass.
    return std::any_of(regexes.begin(), regexes.end(), [&](const Regex& regex) { return regex.fullMatch(key); });
}

std::vector<std::string> MappingCheckCommon::getRefTargets(const std::string& value) {
    std::vector<std::string> targets;
    refRegex().forEachMatch(value, [&](const base::util::RegexMatch& match) { targets.push_back(match.group(1)); });
    return targets;
}

std::string MappingCheckCommon::getStatementName(const std::string& target) {
    std::string name = target;
    static const std::string PREFIX = "Statements/";
    if (name.starts_with(PREFIX)) {
        name.erase(0, PREFIX.size());
    }
    const std::size_t paren = name.find('(');
    // Cuts the call and all that follows, so GetInfo()/Members leaves GetInfo. Without a
    // parenthesis the rest stays whole.
    if (paren != std::string::npos) {
        name.erase(paren);
    }
    return name;
}

std::int64_t MappingCheckCommon::getFlowIndex(const std::string& target) {
    std::string_view rest = target;
    static constexpr std::string_view PREFIX = "ProcessingFlow[";
    if (rest.starts_with(PREFIX)) {
        rest.remove_prefix(PREFIX.size());
    }
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
        return 0;
    }
    const std::string_view digits = rest.substr(0, close);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses partly numeric text: 3a] gives 0, not 3. Overflow and empty brackets
    // give 0 too, so a caller cannot tell these from a real flow 0.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return 0;
    }
    return value;
}

bool MappingCheckCommon::matchMethod(const std::string& methodType,
                                     const std::vector<base::common::http::RequestMethod>& expectedMethods) {
    std::string upper = methodType;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Only methodType is upper-cased; the expected texts are compared as they are.
    return std::any_of(expectedMethods.begin(), expectedMethods.end(),
                       [&](const base::common::http::RequestMethod& method) { return method.toString() == upper; });
}

std::string MappingCheckCommon::getRegexPath(const std::string& rawPath) {
    return base::common::repos::replacePathByRegex(PATH_PATTERN_MAP(), rawPath);
}

}  // namespace base::task::shared_checks
