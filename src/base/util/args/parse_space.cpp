/*
 * Collects the argument declarations of one sub-command and parses a command line against them.
 * The declaring overloads wrap each argument in the class that fits the type of its default;
 * parseArgument then runs two phases over one list and one result object. The option phase hands
 * the declarations to scanOptions, stores the values found and keeps the rest of the list. The
 * positional phase deals out that rest in declaration order and records what is left in ignored_.
 * Both phases finish with required checks and defaults for arguments whose setData flag is still
 * false.
 */
#include "base/util/args/parse_space.h"

#include <utility>

#include "base/util/args/arg_parser.h"

namespace base::util::args {

namespace {

// "--repo" gives "repo"; failing a "--", one "-" is removed.
std::string keyOf(const std::string& param) {
    // The longer prefix has to be tested first: "--repo" also starts with "-", and the second
    // branch would turn it into "-repo".
    if (param.starts_with("--")) {
        return param.substr(2);
    }
    if (param.starts_with("-")) {
        return param.substr(1);
    }
    return param;
}

std::string shortLetters(const std::string& shortName) {
    return shortName.starts_with("-") ? shortName.substr(1) : shortName;
}

// The keys under which the scanner reports an option.
std::string longKey(const DefaultArgument& arg) {
    // Built from desc, not name, so an option declared as "repo" or "-repo" is matched as "--repo"
    // too.
    return "--" + arg.desc();
}
// Empty when no short name was declared; parseOptArg tests for that before it searches the scan
// for the other form.
std::string shortKey(const DefaultArgument& arg) {
    std::string letters = shortLetters(arg.shortName());
    return letters.empty() ? std::string() : "-" + letters;
}

}  // namespace

ParseSpace::ParseSpace(std::string help, std::string spaceName)
    : help_(std::move(help)), spaceName_(std::move(spaceName)) {}

void ParseSpace::addOptArg(const std::string& optParam, const std::string& shortParam, std::string defaultValue,
                           std::vector<std::string> choices, bool required, std::string help) {
    optArgs_.push_back(std::make_unique<StringArgument>(
        optParam, keyOf(optParam), std::move(choices), std::move(defaultValue), required, std::move(help), shortParam));
}

// Without this overload a string literal would pick the bool form, because pointer-to-bool is a
// standard conversion and beats the user-defined one to std::string. A null default counts as
// empty. The explicit std::string below selects the string overload; passing the pointer on would
// call this function again.
void ParseSpace::addOptArg(const std::string& optParam, const std::string& shortParam, const char* defaultValue,
                           std::vector<std::string> choices, bool required, std::string help) {
    addOptArg(optParam, shortParam, std::string(defaultValue ? defaultValue : ""), std::move(choices), required,
              std::move(help));
}

void ParseSpace::addOptArg(const std::string& optParam, const std::string& shortParam, bool defaultValue,
                           std::vector<bool> choices, bool required, std::string help) {
    optArgs_.push_back(std::make_unique<BoolArgument>(optParam, keyOf(optParam), std::move(choices), defaultValue,
                                                      required, std::move(help), shortParam));
}

void ParseSpace::addOptArg(const std::string& optParam, const std::string& shortParam, std::int64_t defaultValue,
                           std::vector<std::int64_t> choices, bool required, std::string help) {
    optArgs_.push_back(std::make_unique<IntArgument>(optParam, keyOf(optParam), std::move(choices), defaultValue,
                                                     required, std::move(help), shortParam));
}

void ParseSpace::addOptArg(const std::string& optParam, const std::string& shortParam, double defaultValue,
                           std::vector<double> choices, bool required, std::string help) {
    optArgs_.push_back(std::make_unique<FloatArgument>(optParam, keyOf(optParam), std::move(choices), defaultValue,
                                                       required, std::move(help), shortParam));
}

void ParseSpace::addPositArg(const std::string& positionParam, std::string defaultValue,
                             std::vector<std::string> choices, bool required, std::string help) {
    // The order of these calls decides which command-line text each positional argument receives.
    // No short name is passed, so shortName() stays empty.
    positArgs_.push_back(std::make_unique<StringArgument>(positionParam, keyOf(positionParam), std::move(choices),
                                                          std::move(defaultValue), required, std::move(help)));
}

void ParseSpace::addPositArg(const std::string& positionParam, const char* defaultValue,
                             std::vector<std::string> choices, bool required, std::string help) {
    addPositArg(positionParam, std::string(defaultValue ? defaultValue : ""), std::move(choices), required,
                std::move(help));
}

void ParseSpace::addPositArg(const std::string& positionParam, bool defaultValue, std::vector<bool> choices,
                             bool required, std::string help) {
    positArgs_.push_back(std::make_unique<BoolArgument>(positionParam, keyOf(positionParam), std::move(choices),
                                                        defaultValue, required, std::move(help)));
}

void ParseSpace::addPositArg(const std::string& positionParam, std::int64_t defaultValue,
                             std::vector<std::int64_t> choices, bool required, std::string help) {
    positArgs_.push_back(std::make_unique<IntArgument>(positionParam, keyOf(positionParam), std::move(choices),
                                                       defaultValue, required, std::move(help)));
}

// Appends to the same list as addPositArg, so its place among those calls counts in the same way.
void ParseSpace::addArgument(const std::string& positionParam, double defaultValue, std::vector<double> choices,
                             bool required, std::string help) {
    positArgs_.push_back(std::make_unique<FloatArgument>(positionParam, keyOf(positionParam), std::move(choices),
                                                         defaultValue, required, std::move(help)));
}

void ParseSpace::addFunc(ArgFunction f) {
    func_ = std::move(f);
}

json::FastJsonObject ParseSpace::parseArgument(std::vector<std::string>& argList) {
    json::FastJsonObject parseObj;
    ignored_.clear();
    // Options must go first: this call removes them and their values from argList, and the
    // positional phase would otherwise see them as leftovers to skip.
    parseOptArg(argList, parseObj);
    parsePositionArg(argList, parseObj);
    return parseObj;
}

IgnoredArgument::Kind ParseSpace::ignoredKind(const std::string& arg) const {
    // An empty text, a lone "-" and a lone "--" name no option, so they count as surplus.
    if (arg.size() < 2 || arg == "--" || !arg.starts_with("-")) {
        return IgnoredArgument::Kind::SURPLUS;
    }
    for (const auto& option : optArgs_) {
        // The scanner consumes a declared option with its value; one left over had none after it.
        if (arg == longKey(*option) || arg == shortKey(*option)) {
            return IgnoredArgument::Kind::MISSING_VALUE;
        }
    }
    return IgnoredArgument::Kind::UNKNOWN_OPTION;
}

void ParseSpace::parseOptArg(std::vector<std::string>& argList, json::FastJsonObject& parseObj) {
    // With no options declared the scan is skipped and the list reaches the positional phase
    // untouched.
    if (optArgs_.empty()) {
        return;
    }
    std::vector<std::string> longOptions;
    std::string shortFormat;
    // Builds both declaration forms for the scanner. Options "--repo"/"-r" and "--tag"/"-t" give
    // the long list "repo=", "tag=" and the short format "r:t:"; the last colon is added after the
    // loop.
    for (std::size_t i = 0; i < optArgs_.size(); ++i) {
        longOptions.push_back(optArgs_[i]->desc() + "=");
        if (i > 0) {
            shortFormat += ":";
        }
        shortFormat += shortLetters(optArgs_[i]->shortName());
    }
    shortFormat += ":";

    OptionScan scan = scanOptions(argList, shortFormat, longOptions);
    argList = scan.rest;

    for (const OptionScan::Found& found : scan.options) {
        for (const auto& arg : optArgs_) {
            // A stored option is not written again, so a later entry for its other form has no
            // effect.
            if (arg->setData()) {
                continue;
            }
            const std::string longName = longKey(*arg);
            const std::string shortName = shortKey(*arg);
            if (found.key != longName && found.key != shortName) {
                continue;
            }
            // Given in both forms: the one written last wins, like a repetition in one form.
            const std::string& otherName = found.key == longName ? shortName : longName;
            // For "-r a --repo b", the "-r" entry is passed over because "--repo" has the higher
            // lastPos, and the "--repo" entry stores "b". The result is the same whichever entry
            // the scan lists first.
            const OptionScan::Found* other = otherName.empty() ? nullptr : scan.find(otherName);
            if (other != nullptr && other->lastPos > found.lastPos) {
                continue;
            }
            // Verification has to come before putArg, which would quietly store the default for a
            // number or bool that does not convert. A bad value throws here, before anything is
            // stored for this option.
            arg->verifyArg(found.value);
            arg->putArg(parseObj, found.value);
            arg->setData(true);
        }
    }

    for (const auto& arg : optArgs_) {
        if (!arg->setData()) {
            // The check must precede putDefault: a default written first would add the key and
            // hide a missing required option.
            arg->checkJson(parseObj);
            arg->putDefault(parseObj);
        }
    }
}

void ParseSpace::parsePositionArg(const std::vector<std::string>& argList, json::FastJsonObject& parseObj) {
    std::vector<bool> taken(argList.size(), false);
    // Shared by all positional arguments, so each search resumes behind the text taken by the
    // previous one. For "-x 1 build" and one positional argument, "-x" is passed over together
    // with "1", and "build" is taken; the other two end up in ignored_.
    std::size_t cursor = 0;
    for (const auto& arg : positArgs_) {
        while (cursor < argList.size()) {
            const std::string& element = argList[cursor++];
            if (!element.starts_with("-")) {
                arg->putArg(parseObj, element);
                arg->setData(true);
                // The cursor has already moved on, so the element just taken is at cursor - 1.
                taken[cursor - 1] = true;
                break;
            }
            // Taken for an undeclared option: skip its value too.
            ++cursor;
        }
    }
    // Runs before the required check below, so ignored_ is filled even when that check throws.
    for (std::size_t i = 0; i < argList.size(); ++i) {
        if (!taken[i]) {
            ignored_.push_back({argList[i], ignoredKind(argList[i])});
        }
    }
    for (const auto& arg : positArgs_) {
        // Reached with the flag unset when the list ran out before this argument found a text.
        if (!arg->setData()) {
            arg->checkJson(parseObj);
            arg->putDefault(parseObj);
        }
    }
}

}  // namespace base::util::args
