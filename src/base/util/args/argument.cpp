/*
 * Checks command-line text against typed argument declarations and writes the values into the JSON
 * result object. The free helpers hold the shared work: convert turns text into a bool, Int64 or
 * Float64 and reports how that went, verifyTyped turns a failed conversion or a value outside the
 * choices into an exception, and convertOr replaces a failed conversion with the default. The
 * argument classes forward to these helpers with their own value type; StringArgument needs no
 * conversion and goes straight to checkChoice. For the converted types, verifyArg and putArg parse
 * the text separately and pass nothing between them.
 */
#include "base/util/args/argument.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ranges>
#include <system_error>

#include "base/util/string_util.h"

namespace base::util::args {

namespace {

// Outcome of converting command-line text to a value type.
enum class Conversion { OK, MALFORMED, OUT_OF_RANGE };

// The convert and choiceText overloads must stay above the templates that call them: their
// parameters are std::string and built-in types, so argument-dependent lookup would not find an
// overload declared further down. The match is exact, so "True", "1" and an empty text are
// malformed.
Conversion convert(const std::string& text, bool& out) {
    if (text == "true") {
        out = true;
    } else if (text == "false") {
        out = false;
    } else {
        return Conversion::MALFORMED;
    }
    return Conversion::OK;
}

// Whole-text conversion through from_chars; a leading "+" or blank is malformed.
template <typename T>
Conversion convertNumber(const std::string& text, T& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    // Parsing into a local keeps `out` unchanged when the conversion fails.
    T value{};
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Range is tested before leftover text, so a number that is too large reports OUT_OF_RANGE
    // even with letters behind it.
    if (ec == std::errc::result_out_of_range) {
        return Conversion::OUT_OF_RANGE;
    }
    // from_chars stops at the first character it cannot use: "12x" yields 12 without an error but
    // leaves ptr at the "x", so comparing ptr with last rejects it. An empty text fails through
    // ec.
    if (ec != std::errc() || ptr != last) {
        return Conversion::MALFORMED;
    }
    out = value;
    return Conversion::OK;
}

Conversion convert(const std::string& text, std::int64_t& out) {
    return convertNumber(text, out);
}
Conversion convert(const std::string& text, double& out) {
    return convertNumber(text, out);
}

std::string choiceText(const std::string& v) {
    return v;
}
std::string choiceText(bool v) {
    return v ? "true" : "false";
}
std::string choiceText(std::int64_t v) {
    return std::to_string(v);
}
std::string choiceText(double v) {
    // Shortest text that reads back as the same value.
    std::array<char, 64> buf{};
    auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return ec == std::errc() ? std::string(buf.data(), ptr) : std::to_string(v);
}

template <typename T>
std::string choicesText(const std::vector<T>& choices) {
    return joinList(choices | std::views::transform([](const T& choice) { return choiceText(choice); }));
}

// An empty choices list means no restriction. Floats are compared exactly: "0.5" matches a
// declared 0.5, while NaN equals nothing and fails against a non-empty list.
template <typename T>
void checkChoice(const std::string& name, const std::vector<T>& choices, const T& value) {
    if (!choices.empty() && std::find(choices.begin(), choices.end(), value) == choices.end()) {
        throw ParseExcetion(name + " vlaue must in " + choicesText(choices));
    }
}

// The shared check of the Bool, Int and Float arguments.
template <typename T>
void verifyTyped(const DefaultArgument& argument, const std::string& arg, const std::vector<T>& choices,
                 const char* typeError) {
    // Tested before the conversion, since an empty text would otherwise come back as MALFORMED and
    // be reported as a type error, which is what happens when the argument is not required.
    if (argument.required() && arg.empty()) {
        throw ParseExcetion(argument.name() + " value is required.");
    }
    T value{};
    switch (convert(arg, value)) {
        case Conversion::MALFORMED:
            // For the name "--port" and the text "12x", an IntArgument reports "arg error:--port
            // type is Int."; typeError brings its own leading blank.
            throw ParseExcetion("arg error:" + argument.name() + typeError);
        case Conversion::OUT_OF_RANGE:
            // Not a ParseExcetion: a handler for that type does not catch this one. Their common
            // base is std::runtime_error.
            throw std::overflow_error(argument.name() + " value out of range: " + arg);
        case Conversion::OK:
            break;
    }
    checkChoice(argument.name(), choices, value);
}

// Positional values are not verified, so a text that does not convert falls back to the default.
template <typename T>
T convertOr(const std::string& arg, T fallback) {
    // T follows the type of the fallback and so selects the convert overload. OUT_OF_RANGE falls
    // back just like MALFORMED.
    T value{};
    return convert(arg, value) == Conversion::OK ? value : fallback;
}

}  // namespace

std::string toString(ArgType type) {
    return type == ArgType::POSITION ? "position" : "optional";
}

std::string ParseExcetion::toString() const {
    return std::string("Exception: ") + what();
}

DefaultArgument::DefaultArgument(std::string name, std::string shortName, std::string desc, bool required,
                                 std::string help)
    : name_(std::move(name)),
      shortName_(std::move(shortName)),
      desc_(std::move(desc)),
      required_(required),
      help_(std::move(help)) {}

// Looks for the key, not at setData, so it has to run before putDefault, which could add the key
// itself.
void DefaultArgument::checkJson(const json::FastJsonObject& parseObj) const {
    if (required_ && !parseObj.hasKey(desc_)) {
        throw ParseExcetion(name_ + " value is required.");
    }
}

StringArgument::StringArgument(std::string name, std::string desc, std::vector<std::string> choices,
                               std::string defaultValue, bool required, std::string help, std::string shortName)
    : DefaultArgument(std::move(name), std::move(shortName), std::move(desc), required, std::move(help)),
      default_(std::move(defaultValue)),
      choices_(std::move(choices)) {}

// An empty text for an argument that is not required still reaches checkChoice, so with a
// non-empty choices list it fails unless the empty text is listed.
void StringArgument::verifyArg(const std::string& arg) const {
    if (required() && arg.empty()) {
        throw ParseExcetion(name() + " value is not null.");
    }
    checkChoice(name(), choices_, arg);
}

void StringArgument::putArg(json::FastJsonObject& parseObj, const std::string& arg) const {
    parseObj.put(desc(), arg);
}

// Differs from the Bool, Int and Float versions, which write their default even when it is false
// or zero.
void StringArgument::putDefault(json::FastJsonObject& parseObj) const {
    if (!default_.empty()) {
        parseObj.put(desc(), default_);
    }
}

BoolArgument::BoolArgument(std::string name, std::string desc, std::vector<bool> choices, bool defaultValue,
                           bool required, std::string help, std::string shortName)
    : DefaultArgument(std::move(name), std::move(shortName), std::move(desc), required, std::move(help)),
      default_(defaultValue),
      choices_(std::move(choices)) {}

void BoolArgument::verifyArg(const std::string& arg) const {
    verifyTyped(*this, arg, choices_, " type is Bool.");
}

// ParseSpace verifies option values first, so the fallback matters for positional ones: "yes" with
// a default of false stores false.
void BoolArgument::putArg(json::FastJsonObject& parseObj, const std::string& arg) const {
    parseObj.put(desc(), convertOr(arg, default_));
}

void BoolArgument::putDefault(json::FastJsonObject& parseObj) const {
    parseObj.put(desc(), default_);
}

IntArgument::IntArgument(std::string name, std::string desc, std::vector<std::int64_t> choices,
                         std::int64_t defaultValue, bool required, std::string help, std::string shortName)
    : DefaultArgument(std::move(name), std::move(shortName), std::move(desc), required, std::move(help)),
      default_(defaultValue),
      choices_(std::move(choices)) {}

void IntArgument::verifyArg(const std::string& arg) const {
    verifyTyped(*this, arg, choices_, " type is Int.");
}

void IntArgument::putArg(json::FastJsonObject& parseObj, const std::string& arg) const {
    parseObj.put(desc(), convertOr(arg, default_));
}

void IntArgument::putDefault(json::FastJsonObject& parseObj) const {
    parseObj.put(desc(), default_);
}

FloatArgument::FloatArgument(std::string name, std::string desc, std::vector<double> choices, double defaultValue,
                             bool required, std::string help, std::string shortName)
    : DefaultArgument(std::move(name), std::move(shortName), std::move(desc), required, std::move(help)),
      default_(defaultValue),
      choices_(std::move(choices)) {}

void FloatArgument::verifyArg(const std::string& arg) const {
    verifyTyped(*this, arg, choices_, " type is float.");
}

// Passes a double to put, so the text "2" is stored from 2.0 and not from an integer as in
// IntArgument.
void FloatArgument::putArg(json::FastJsonObject& parseObj, const std::string& arg) const {
    parseObj.put(desc(), convertOr(arg, default_));
}

void FloatArgument::putDefault(json::FastJsonObject& parseObj) const {
    parseObj.put(desc(), default_);
}

}  // namespace base::util::args
