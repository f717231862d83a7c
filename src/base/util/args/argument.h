#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "base/util/kestrel_result.h"

namespace base::util::args {

// How the parser finds the name of the parse space (sub-command) to use.
enum class ArgType {
    POSITION,  // the argument at a fixed index
    OPTIONAL,  // the value of a dedicated space option
};

// "position" or "optional".
std::string toString(ArgType type);

// Every failure of the argument parser itself. The spelling is part of the interface.
class ParseExcetion : public std::runtime_error {
  public:
    explicit ParseExcetion(const std::string& message) : std::runtime_error(message) {}
    // "Exception: " + message.
    std::string toString() const;
};

// The command function a parse space dispatches to.
using ArgFunction = std::function<KestrelResult<std::string>(json::FastJsonObject)>;

// A command-line argument the parse left unused: neither an option's value nor a positional argument's.
struct IgnoredArgument {
    enum class Kind : std::uint8_t {
        UNKNOWN_OPTION,  // starts with "-" and names no declared option
        MISSING_VALUE,   // a declared option as the last argument, no value after it
        SURPLUS,         // any other argument
    };
    std::string text;
    Kind kind = Kind::SURPLUS;
};

// One option or positional argument of a parse space.
class DefaultArgument {
  public:
    virtual ~DefaultArgument() = default;
    DefaultArgument(const DefaultArgument&) = delete;
    DefaultArgument& operator=(const DefaultArgument&) = delete;

    // As declared: "--repo" for an option, the declared name for a positional argument.
    const std::string& name() const { return name_; }
    // "-r", or empty.
    const std::string& shortName() const { return shortName_; }
    // Key of the value in the result object ("repo").
    const std::string& desc() const { return desc_; }
    bool required() const { return required_; }
    const std::string& help() const { return help_; }

    // True once a value from the command line was stored.
    bool setData() const { return setData_; }
    void setData(bool value) { setData_ = value; }

    // Throws ParseExcetion "<name> value is required." when required and `parseObj` lacks `desc`.
    void checkJson(const json::FastJsonObject& parseObj) const;

    // Checks a value taken from the command line; throws ParseExcetion on a bad one.
    virtual void verifyArg(const std::string& arg) const = 0;
    // Writes the value under `desc` with the JSON kind of the argument's type.
    virtual void putArg(json::FastJsonObject& parseObj, const std::string& arg) const = 0;
    // Writes the default under `desc`.
    virtual void putDefault(json::FastJsonObject& parseObj) const = 0;

  protected:
    DefaultArgument(std::string name, std::string shortName, std::string desc, bool required, std::string help);

  private:
    std::string name_;
    std::string shortName_;
    std::string desc_;
    bool required_;
    std::string help_;
    bool setData_ = false;
};

class StringArgument : public DefaultArgument {
  public:
    StringArgument(std::string name, std::string desc, std::vector<std::string> choices, std::string defaultValue,
                   bool required, std::string help, std::string shortName = "");

    const std::string& defaultValue() const { return default_; }
    const std::vector<std::string>& choices() const { return choices_; }

    void verifyArg(const std::string& arg) const override;
    void putArg(json::FastJsonObject& parseObj, const std::string& arg) const override;
    // An empty default writes nothing.
    void putDefault(json::FastJsonObject& parseObj) const override;

  private:
    std::string default_;
    std::vector<std::string> choices_;
};

// Accepts exactly "true" and "false".
class BoolArgument : public DefaultArgument {
  public:
    BoolArgument(std::string name, std::string desc, std::vector<bool> choices, bool defaultValue, bool required,
                 std::string help, std::string shortName = "");

    bool defaultValue() const { return default_; }
    const std::vector<bool>& choices() const { return choices_; }

    void verifyArg(const std::string& arg) const override;
    // A text that does not convert writes the default.
    void putArg(json::FastJsonObject& parseObj, const std::string& arg) const override;
    void putDefault(json::FastJsonObject& parseObj) const override;

  private:
    bool default_;
    std::vector<bool> choices_;
};

// Decimal Int64; a text outside the Int64 range throws std::overflow_error from verifyArg.
class IntArgument : public DefaultArgument {
  public:
    IntArgument(std::string name, std::string desc, std::vector<std::int64_t> choices, std::int64_t defaultValue,
                bool required, std::string help, std::string shortName = "");

    std::int64_t defaultValue() const { return default_; }
    const std::vector<std::int64_t>& choices() const { return choices_; }

    void verifyArg(const std::string& arg) const override;
    void putArg(json::FastJsonObject& parseObj, const std::string& arg) const override;
    void putDefault(json::FastJsonObject& parseObj) const override;

  private:
    std::int64_t default_;
    std::vector<std::int64_t> choices_;
};

// Float64 text ("1.5", "-2e3", "inf"); a value too large or too small for Float64 throws std::overflow_error
// from verifyArg.
class FloatArgument : public DefaultArgument {
  public:
    FloatArgument(std::string name, std::string desc, std::vector<double> choices, double defaultValue, bool required,
                  std::string help, std::string shortName = "");

    double defaultValue() const { return default_; }
    const std::vector<double>& choices() const { return choices_; }

    void verifyArg(const std::string& arg) const override;
    void putArg(json::FastJsonObject& parseObj, const std::string& arg) const override;
    void putDefault(json::FastJsonObject& parseObj) const override;

  private:
    double default_;
    std::vector<double> choices_;
};

// The outcome of a whole parse: the result object and the function to run with it.
class ParseContext {
  public:
    ParseContext() = default;

    json::FastJsonObject& argObj() { return argObj_; }
    const json::FastJsonObject& argObj() const { return argObj_; }
    void setArgObj(json::FastJsonObject obj) { argObj_ = std::move(obj); }

    // Throws std::bad_optional_access while unset; test hasFunc() first.
    const ArgFunction& function() const { return function_.value(); }
    void setFunction(ArgFunction f) { function_ = std::move(f); }
    bool hasFunc() const { return function_.has_value(); }

    // What the parse left unused, in command-line order.
    const std::vector<IgnoredArgument>& ignored() const { return ignored_; }
    void setIgnored(std::vector<IgnoredArgument> ignored) { ignored_ = std::move(ignored); }

  private:
    json::FastJsonObject argObj_;
    std::optional<ArgFunction> function_;
    std::vector<IgnoredArgument> ignored_;
};

}  // namespace base::util::args
