#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/util/args/argument.h"
#include "base/util/args/parse_space.h"

namespace base::util::args {

// What the option scanner found: each option as written ("--repo", "-r") with its value, in the
// order of first appearance, and the arguments it did not consume, in their order.
struct OptionScan {
    struct Found {
        std::string key;
        std::string value;
        std::size_t lastPos;  // index in the scanned list of the option's last occurrence
    };
    std::vector<Found> options;
    std::vector<std::string> rest;

    // The entry found for `key`, or nullptr.
    const Found* find(const std::string& key) const;
};

// Scans `args` for options that all take a value, in the forms --name=value, --name value,
// -x value and -xvalue. `shortFormat` lists the letters, each followed by ":" ("r:d:"); `longOptions`
// the names, each followed by "=" ("repo="). Long names match in full; undeclared options, "-",
// "--" and an option without a following value are left in `rest`; a later repetition replaces the
// value. Throws std::invalid_argument "Invalid string, please check the parameter: " + text + "\n" for
// a short format holding anything but ASCII letters and ":", or a long option not starting with a letter.
OptionScan scanOptions(const std::vector<std::string>& args, const std::string& shortFormat,
                       const std::vector<std::string>& longOptions);

// The command-line parser: picks a parse space by its name and lets it parse the rest.
class ArgParser {
  public:
    explicit ArgParser(std::string projectName = "", std::string description = "");
    ArgParser(const ArgParser&) = delete;
    ArgParser& operator=(const ArgParser&) = delete;

    // One leading "--" is removed from `spaceLong`, one leading "-" from `spaceshort`.
    void addNameSpace(ArgType spaceType, std::int64_t spaceIndex = 0, std::string spaceLong = "",
                      std::string spaceshort = "");

    // Throws ParseExcetion "parse space <name> has been registed." for a name already taken.
    ParseSpace& registSpace(const std::string& spaceName, const std::string& help = "");
    // The space named "default"; throws ParseExcetion "parse default space has been registed." when taken.
    ParseSpace& registDefaultSpace(const std::string& help = "");

    // Finds the space name and removes it (for OPTIONAL, the space option and its value) from `args`.
    // POSITION with a list not longer than the index throws std::out_of_range.
    std::string searchSpaceName(std::vector<std::string>& args) const;

    // Throws ParseExcetion "argument is null", "can not find parse space.", "argument exit func is not
    // been set." or the failure of the first bad argument.
    ParseContext parseArgument(const std::vector<std::string>& args);

    ArgType spaceType() const { return spaceType_; }
    std::int64_t spaceIndex() const { return spaceIndex_; }
    const std::string& spaceLong() const { return spaceLong_; }
    const std::string& spaceshort() const { return spaceshort_; }
    const std::string& projectName() const { return projectName_; }
    const std::string& description() const { return description_; }

  private:
    std::string spaceLong_;
    std::string spaceshort_;
    ArgType spaceType_ = ArgType::POSITION;
    std::int64_t spaceIndex_ = 0;
    std::map<std::string, std::unique_ptr<ParseSpace>> spaces_;
    std::string projectName_;
    std::string description_;
};

}  // namespace base::util::args
