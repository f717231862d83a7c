/*
 * Scans option lists and routes a command line to one of the registered parse spaces.
 * parseArgument copies the arguments, lets searchSpaceName take the space name out of the copy,
 * looks the name up and hands the rest to that ParseSpace. Spaces must be registered and have
 * their function set before parsing, and addNameSpace must be called first unless the name is the
 * first argument. scanOptions uses no parser state; searchSpaceName calls it to find the space
 * option.
 */
#include "base/util/args/arg_parser.h"

#include <set>
#include <stdexcept>
#include <utility>

namespace base::util::args {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[noreturn]] void refuseDeclaration(const std::string& text) {
    throw std::invalid_argument("Invalid string, please check the parameter: " + text + "\n");
}

// Letters of `shortFormat` that take a value (those followed by ":").
std::set<char> valueLetters(const std::string& shortFormat) {
    std::set<char> letters;
    for (std::size_t i = 0; i < shortFormat.size(); ++i) {
        char c = shortFormat[i];
        if (c == ':') {
            continue;
        }
        if (!isAsciiLetter(c)) {
            refuseDeclaration(shortFormat);
        }
        // A letter without ":" is valid but not returned, so scanOptions treats it as undeclared:
        // "ab:" gives only b.
        if (i + 1 < shortFormat.size() && shortFormat[i + 1] == ':') {
            letters.insert(c);
        }
    }
    return letters;
}

// Declared long names, without leading dashes and the trailing "=".
std::set<std::string> longNames(const std::vector<std::string>& longOptions) {
    std::set<std::string> names;
    for (const std::string& option : longOptions) {
        // All leading dashes are dropped, so "--repo=" and "repo" both give "repo". The "=" makes
        // no difference to the scan, where every declared name takes a value.
        std::size_t start = option.find_first_not_of('-');
        if (start == std::string::npos || !isAsciiLetter(option[start])) {
            refuseDeclaration(option);
        }
        std::string name = option.substr(start);
        if (name.ends_with("=")) {
            name.pop_back();
        }
        names.insert(std::move(name));
    }
    return names;
}

void record(OptionScan& scan, std::string key, std::string value, std::size_t pos) {
    // A repeated option keeps its first place in the list while its value and lastPos change: "-r
    // a -d b -r c" gives -r with c and lastPos 4, then -d with b and lastPos 2.
    for (OptionScan::Found& found : scan.options) {
        if (found.key == key) {
            found.value = std::move(value);
            found.lastPos = pos;
            return;
        }
    }
    scan.options.push_back({std::move(key), std::move(value), pos});
}

}  // namespace

const OptionScan::Found* OptionScan::find(const std::string& key) const {
    for (const Found& found : options) {
        if (found.key == key) {
            return &found;
        }
    }
    return nullptr;
}

OptionScan scanOptions(const std::vector<std::string>& args, const std::string& shortFormat,
                       const std::vector<std::string>& longOptions) {
    const std::set<char> letters = valueLetters(shortFormat);
    const std::set<std::string> names = longNames(longOptions);

    OptionScan scan;
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 2 && arg.starts_with("--")) {
            std::size_t eq = arg.find('=');
            // Splits at the first "=", so "--repo=a=b" gives the value "a=b", and "--repo=" gives
            // an empty one.
            std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (names.count(name) == 1) {
                if (eq != std::string::npos) {
                    record(scan, "--" + name, arg.substr(eq + 1), i);
                    continue;
                }
                // The next argument is taken as the value whatever it looks like, even if it
                // starts with a dash, and is then skipped.
                if (i + 1 < n) {
                    record(scan, "--" + name, args[i + 1], i);
                    ++i;
                    continue;
                }
            }
        } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && letters.count(arg[1]) == 1) {
            std::string key = arg.substr(0, 2);
            // Letters cannot be grouped: with r declared, "-rd" means the value "d", and "-r=x"
            // means the value "=x".
            if (arg.size() > 2) {
                record(scan, std::move(key), arg.substr(2), i);
                continue;
            }
            if (i + 1 < n) {
                record(scan, std::move(key), args[i + 1], i);
                ++i;
                continue;
            }
        }
        // The scan does not stop at "--" or at a plain argument, so declared options after them
        // are still found.
        scan.rest.push_back(arg);
    }
    return scan;
}

ArgParser::ArgParser(std::string projectName, std::string description)
    : projectName_(std::move(projectName)), description_(std::move(description)) {}

void ArgParser::addNameSpace(ArgType spaceType, std::int64_t spaceIndex, std::string spaceLong,
                             std::string spaceshort) {
    // The dashes are removed because searchSpaceName adds them again when it builds the option
    // keys.
    if (spaceLong.starts_with("--")) {
        spaceLong.erase(0, 2);
    }
    if (spaceshort.starts_with("-")) {
        spaceshort.erase(0, 1);
    }
    spaceType_ = spaceType;
    spaceIndex_ = spaceIndex;
    spaceLong_ = std::move(spaceLong);
    spaceshort_ = std::move(spaceshort);
}

ParseSpace& ArgParser::registSpace(const std::string& spaceName, const std::string& help) {
    if (spaces_.count(spaceName) == 1) {
        throw ParseExcetion("parse space " + spaceName + " has been registed.");
    }
    auto& slot = spaces_[spaceName];
    slot = std::make_unique<ParseSpace>(help, spaceName);
    // The parser owns the space, so the reference must not outlive it. Adding more spaces leaves
    // the reference valid.
    return *slot;
}

ParseSpace& ArgParser::registDefaultSpace(const std::string& help) {
    // Shares the map with registSpace, so a space registered there as "default" also counts as
    // taken.
    if (spaces_.count("default") == 1) {
        throw ParseExcetion("parse default space has been registed.");
    }
    auto& slot = spaces_["default"];
    slot = std::make_unique<ParseSpace>(help, "default");
    return *slot;
}

std::string ArgParser::searchSpaceName(std::vector<std::string>& args) const {
    if (spaceType_ == ArgType::POSITION) {
        if (spaceIndex_ < 0 || static_cast<std::uint64_t>(spaceIndex_) >= args.size()) {
            throw std::out_of_range("space index " + std::to_string(spaceIndex_) + " out of range for " +
                                    std::to_string(args.size()) + " arguments");
        }
        auto it = args.begin() + static_cast<std::ptrdiff_t>(spaceIndex_);
        // The name must be moved out before erase, which invalidates the iterator. With index 0,
        // "build -r x" gives "build" and leaves "-r x".
        std::string name = std::move(*it);
        args.erase(it);
        return name;
    }
    std::vector<std::string> longOptions;
    if (!spaceLong_.empty()) {
        longOptions.push_back(spaceLong_ + "=");
    }
    OptionScan scan = scanOptions(args, spaceshort_ + ":", longOptions);
    args = std::move(scan.rest);
    // The short form wins over the long one wherever they stand; an empty short value falls
    // through to the long form. Both are already gone from args by now.
    if (const OptionScan::Found* found = scan.find("-" + spaceshort_); found != nullptr && !found->value.empty()) {
        return found->value;
    }
    if (const OptionScan::Found* found = scan.find("--" + spaceLong_); found != nullptr && !found->value.empty()) {
        return found->value;
    }
    return "";
}

ParseContext ArgParser::parseArgument(const std::vector<std::string>& args) {
    ParseContext context;
    if (args.empty()) {
        throw ParseExcetion("argument is null");
    }
    // searchSpaceName edits its list, so it works on a copy and the caller's arguments stay as
    // they are.
    std::vector<std::string> argList = args;
    const std::string name = searchSpaceName(argList);
    auto it = spaces_.find(name);
    if (it == spaces_.end()) {
        throw ParseExcetion("can not find parse space.");
    }
    ParseSpace& space = *it->second;
    json::FastJsonObject parseObj = space.parseArgument(argList);
    // Tested only after parsing, so a bad argument is reported ahead of a function that was not
    // set.
    if (!space.getFunc().has_value()) {
        throw ParseExcetion("argument exit func is not been set.");
    }
    context.setFunction(*space.getFunc());
    context.setArgObj(std::move(parseObj));
    context.setIgnored(space.ignored());
    return context;
}

}  // namespace base::util::args
