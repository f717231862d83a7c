#pragma once
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/util/args/argument.h"
#include "base/util/json/fast_json_object.h"

namespace base::util::args {

// One sub-command: its options, its positional arguments and the function to run.
//
// Options are declared with their dashes ("--repo", "-r"); every option takes a value. The argument
// objects keep their setData flags after a parse, so a space serves one parse.
class ParseSpace {
  public:
    explicit ParseSpace(std::string help, std::string spaceName = "default");
    ParseSpace(const ParseSpace&) = delete;
    ParseSpace& operator=(const ParseSpace&) = delete;

    const std::string& spaceName() const { return spaceName_; }
    const std::string& help() const { return help_; }

    void addOptArg(const std::string& optParam, const std::string& shortParam, std::string defaultValue,
                   std::vector<std::string> choices = {}, bool required = false, std::string help = "");
    void addOptArg(const std::string& optParam, const std::string& shortParam, const char* defaultValue,
                   std::vector<std::string> choices = {}, bool required = false, std::string help = "");
    void addOptArg(const std::string& optParam, const std::string& shortParam, bool defaultValue,
                   std::vector<bool> choices = {}, bool required = false, std::string help = "");
    void addOptArg(const std::string& optParam, const std::string& shortParam, std::int64_t defaultValue,
                   std::vector<std::int64_t> choices = {}, bool required = false, std::string help = "");
    void addOptArg(const std::string& optParam, const std::string& shortParam, double defaultValue,
                   std::vector<double> choices = {}, bool required = false, std::string help = "");
    // Other integer types (an int literal) go to the Int64 form.
    template <std::integral I>
    requires(!std::same_as<I, bool> &&
             !std::same_as<I, std::int64_t>) void addOptArg(const std::string& optParam, const std::string& shortParam,
                                                            I defaultValue, std::vector<std::int64_t> choices = {},
                                                            bool required = false, std::string help = "") {
        addOptArg(optParam, shortParam, static_cast<std::int64_t>(defaultValue), std::move(choices), required,
                  std::move(help));
    }

    void addPositArg(const std::string& positionParam, std::string defaultValue, std::vector<std::string> choices = {},
                     bool required = false, std::string help = "");
    void addPositArg(const std::string& positionParam, const char* defaultValue, std::vector<std::string> choices = {},
                     bool required = false, std::string help = "");
    void addPositArg(const std::string& positionParam, bool defaultValue, std::vector<bool> choices = {},
                     bool required = false, std::string help = "");
    void addPositArg(const std::string& positionParam, std::int64_t defaultValue,
                     std::vector<std::int64_t> choices = {}, bool required = false, std::string help = "");
    template <std::integral I>
    requires(!std::same_as<I, bool> &&
             !std::same_as<I, std::int64_t>) void addPositArg(const std::string& positionParam, I defaultValue,
                                                              std::vector<std::int64_t> choices = {},
                                                              bool required = false, std::string help = "") {
        addPositArg(positionParam, static_cast<std::int64_t>(defaultValue), std::move(choices), required,
                    std::move(help));
    }
    // The Float64 positional argument.
    void addArgument(const std::string& positionParam, double defaultValue, std::vector<double> choices = {},
                     bool required = false, std::string help = "");

    // A later call replaces the function.
    void addFunc(ArgFunction f);
    const std::optional<ArgFunction>& getFunc() const { return func_; }

    const std::vector<std::unique_ptr<DefaultArgument>>& optArgs() const { return optArgs_; }
    const std::vector<std::unique_ptr<DefaultArgument>>& positArgs() const { return positArgs_; }

    // Options first (values checked, then required checks and defaults), then positional arguments.
    // `argList` is reduced to the arguments the option scan did not consume.
    // Throws ParseExcetion for the first failing argument, std::invalid_argument for a malformed declaration.
    json::FastJsonObject parseArgument(std::vector<std::string>& argList);
    // What the last parseArgument left unused: the arguments of the reduced list that no positional
    // argument took.
    const std::vector<IgnoredArgument>& ignored() const { return ignored_; }

  private:
    void parseOptArg(std::vector<std::string>& argList, json::FastJsonObject& parseObj);
    void parsePositionArg(const std::vector<std::string>& argList, json::FastJsonObject& parseObj);
    // UNKNOWN_OPTION, MISSING_VALUE or SURPLUS for an argument the parse did not use.
    IgnoredArgument::Kind ignoredKind(const std::string& arg) const;

    std::string help_;
    std::string spaceName_;
    std::vector<std::unique_ptr<DefaultArgument>> optArgs_;
    std::vector<std::unique_ptr<DefaultArgument>> positArgs_;
    std::optional<ArgFunction> func_;
    std::vector<IgnoredArgument> ignored_;
};

}  // namespace base::util::args
