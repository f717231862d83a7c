#pragma once
// Small text helpers: joining, padding, ASCII case, regex tests and captures, tolerant integer
// parsing and the compact local time stamp.
//
// The helpers that take a pattern as text compile it on every call; code that applies one
// pattern to many texts compiles a Regex once and uses regexFind or the Regex methods.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/regex.h"

namespace base::util {

// Joins the texts with `delimiter` between neighbours; with removeEmpty, empty texts are dropped
// first (texts of blanks stay).
template <std::ranges::input_range Seq>
requires std::convertible_to<std::ranges::range_reference_t<Seq>, std::string_view> std::string stringConcat(
    const Seq& input, std::string_view delimiter = ", ", bool removeEmpty = false) {
    std::string out;
    bool first = true;
    for (const auto& element : input) {
        std::string_view text = element;
        if (removeEmpty && text.empty()) {
            continue;
        }
        if (!first) {
            out.append(delimiter);
        }
        out.append(text);
        first = false;
    }
    return out;
}

inline std::string stringConcat(std::initializer_list<std::string_view> input, std::string_view delimiter = ", ",
                                bool removeEmpty = false) {
    return stringConcat<std::initializer_list<std::string_view>>(input, delimiter, removeEmpty);
}

// The texts as "[a, b, c]" ("[]" for none): how lists read in log lines and messages.
template <std::ranges::input_range Seq>
requires std::convertible_to<std::ranges::range_reference_t<Seq>, std::string_view> std::string joinList(
    const Seq& items) {
    std::string out(1, '[');
    out += stringConcat(items);
    out += ']';
    return out;
}

inline std::string joinList(std::initializer_list<std::string_view> items) {
    return joinList<std::initializer_list<std::string_view>>(items);
}

// Whether `text` is one or more ASCII digits.
bool isDigits(std::string_view text);

// The number that environment variable `name` holds as 1 to 12 decimal digits, else nothing: how a test run
// sets a wait or a limit of a program it starts (read once at the program's start).
std::optional<std::int64_t> numberFromEnvironment(const char* name);
// The same number as milliseconds.
std::optional<std::chrono::milliseconds> millisecondsFromEnvironment(const char* name);

// `padString` + input unless input already begins with it.
std::string stringPadLeft(std::string_view input, std::string_view padString);
// input + `padString` unless input already ends with it.
std::string stringPadRight(std::string_view input, std::string_view padString);
// stringPadRight, then stringPadLeft of its result.
std::string stringPadEnds(std::string_view input, std::string_view padString);

// Lower-cases ASCII letters only; other bytes (non-ASCII letters too) stay.
std::string toLower(std::string_view s);

// Sorts in place by the toLower form, compared byte-wise; not stable.
void sortByLowercase(std::vector<std::string>& arr);

// With fullMatch the whole input must match; otherwise a match anywhere suffices.
// A pattern that does not compile throws RegexError (so do the other pattern helpers).
bool regexMatch(std::string_view pattern, std::string_view input, bool fullMatch = false);

// Text of the first match of an already compiled regex (the whole match), or nothing.
std::optional<std::string> regexFind(const Regex& regex, std::string_view input);

// Texts of all matches, left to right.
std::vector<std::string> regexFindAll(std::string_view pattern, std::string_view input);

// Capture groups (see getCaptureGroups) of the first match, or nothing when there is none.
std::optional<std::vector<std::string>> regexFindAndCapture(std::string_view pattern, std::string_view input,
                                                            std::int64_t size = -1);

// Calls callback with the capture groups of every match, left to right.
void regexFindAllAndCapture(std::string_view pattern, std::string_view input,
                            const std::function<void(const std::vector<std::string>&)>& callback,
                            std::int64_t size = -1);

// Texts of groups 1..max(G, size), G being the pattern's group count: "" for a group that took no
// part and for entries beyond G. Group 0 is never included.
std::vector<std::string> getCaptureGroups(const RegexMatch& data, std::int64_t size = -1);

// The value when the whole text is an Int64 literal: optional "-", then decimal digits or a
// 0b / 0o / 0x prefix (either case) with digits of that base. Anything else gives 0.
std::int64_t StringToInt64(std::string_view input);

// The held text, or "" when absent.
std::string getValue(const std::optional<std::string>& opt);

// Current local time as "yyyyMMddHHmmss" (14 digits).
std::string getTimeStamp();
// The same form for a given moment.
std::string getTimeStamp(std::time_t t);
// Current local time in RFC 3339 form: "yyyy-MM-ddTHH:mm:ss", then "." and the nanoseconds without trailing
// zeros when not zero, then "Z" for a zero offset, else "+hh:mm" or "-hh:mm" (":ss" when the offset has
// seconds).
std::string rfc3339Now();

// Every double quote becomes backslash + double quote; nothing else changes.
std::string escapeQuotes(std::string_view input);

// Whether `c` is a control byte: below 0x20, or 0x7f (DEL).
bool isControlByte(char c);

// How escapeControlBytes writes a control byte: "\u00XX" (messages) or "\xNN" (log lines, and the values a
// refused request head names).
enum class ControlEscape { UNICODE, HEX };

// The text with every control byte written as `spelling` says, and with `namedLineBreaks` CR and LF as "\r"
// and "\n": so that a name shown in a message can neither end it early (NUL) nor break its line, and a
// terminal a log line reaches acts on none (a line erased, the cursor moved, the window's title set).
std::string escapeControlBytes(std::string_view input, ControlEscape spelling, bool namedLineBreaks = false);
// `input` itself when it holds no control byte, without a copy (every log line and every answer's message
// goes through this), else escapeControlBytes of it, kept in `escaped`.
std::string_view escapedControlBytes(std::string_view input, std::string& escaped, ControlEscape spelling,
                                     bool namedLineBreaks = false);
// The message spelling: escapeControlBytes with ControlEscape::UNICODE.
std::string escapeControlCharacters(std::string_view input);

// Length in bytes of the longest start of `text` made of whole characters, at most `maxChars` of them in at
// most `maxBytes` bytes. A byte that starts no valid UTF-8 sequence counts as one character.
std::size_t utf8PrefixLength(std::string_view text, std::size_t maxChars,
                             std::size_t maxBytes = std::string_view::npos);
// What stands for the cut rest of a text of `fullSize` bytes: "… (<fullSize> bytes)"; at most
// CUT_MARKER_MAX_BYTES long.
std::string cutMarker(std::size_t fullSize);
inline constexpr std::size_t CUT_MARKER_MAX_BYTES = 32;
// `text` itself when it has at most `maxChars` characters and `maxBytes` bytes; else its start as
// utf8PrefixLength gives it, then cutMarker of its full length: how a long value is shown in a message.
std::string cutLongText(std::string_view text, std::size_t maxChars, std::size_t maxBytes = std::string_view::npos);

// A value a request sent (a name, a path, an id) as a message shows it: cutLongText to ECHO_VALUE_MAX_CHARS
// characters, control characters escaped as `spelling` says. Every message that names such a value shows it
// so, however the message is made, so that no answer or log line carries a request's value whole.
std::string shownValue(std::string_view value, ControlEscape spelling = ControlEscape::UNICODE);
// `text`, an outside program's message, with every repetition of `value` (a value the request sent, which
// the program echoes), or of a start of it longer than a message shows, cut as shownValue cuts it; the
// message's writer escapes what is left.
std::string cutEchoes(std::string_view text, std::string_view value);

// The integer that `arg` spells (as StringToInt64 reads it), else `defaultValue`.
std::int64_t parseInt(std::string_view arg, std::int64_t defaultValue = 0);

// Time since the Unix epoch as duration text, e.g. 19723d10h5m3s250ms117us20ns.
std::string getUnixTimeStamp();

// `length` letters and digits drawn uniformly with a freshly seeded generator; "" for length <= 0.
std::string getRandomString(std::int64_t length);

// (dataSize + 7) / 8 * 8, truncating; throws std::overflow_error past the Int64 range.
std::int64_t roundUpDataSize(std::int64_t dataSize);

// `s` without leading and trailing characters of `blanks` (ASCII white space by default).
std::string_view trimView(std::string_view s, std::string_view blanks = " \t\r\n\f\v");

// Unqualified class name of an exception's dynamic type, e.g. "runtime_error" or "JsonParseError".
std::string exceptionClassName(const std::exception& e);

}  // namespace base::util
