/*
 * Implements text helpers that keep no state between calls and lean on a few shared cores. Integer
 * reading goes through tryParseInt64, whose empty result StringToInt64 and parseInt turn into a
 * default. The capture helpers compile a Regex and pass its matches to getCaptureGroups. Request
 * values shown in messages take two steps in a fixed order: cutLongText shortens by whole
 * characters, then escapeControlBytes rewrites control bytes. Functions returning a string_view
 * point into the caller's text or buffer, which must outlive the result.
 */
#include "base/util/string_util.h"

#include <cxxabi.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>
#include <typeinfo>

#include "base/constant/kestrel_constant.h"
#include "base/util/utf8.h"

namespace base::util {

namespace {

// Works without the locale, unlike std::tolower; bytes from 0x80 up pass through, so UTF-8
// sequences stay intact.
unsigned char lowerByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Byte-wise (unsigned) comparison of the ASCII-lower-cased forms, without building them.
bool lessByLowercase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = lowerByte(static_cast<unsigned char>(a[i]));
        unsigned char cb = lowerByte(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    // When the common part is equal the shorter text sorts first, "ab" before "ABC". Texts
    // differing in case only count as equivalent, which std::sort accepts.
    return a.size() < b.size();
}

// Takes off the sign, then the base prefix, then reads the digits as an unsigned magnitude:
// "-0x10" gives -16.
std::optional<std::int64_t> tryParseInt64(std::string_view input) {
    bool negative = false;
    if (!input.empty() && input.front() == '-') {
        negative = true;
        input.remove_prefix(1);
    }
    // A leading zero without a prefix letter stays decimal, so "010" gives 10, not 8.
    int base = 10;
    if (input.size() >= 2 && input[0] == '0') {
        switch (input[1]) {
            case 'b':
            case 'B':
                base = 2;
                break;
            case 'o':
            case 'O':
                base = 8;
                break;
            case 'x':
            case 'X':
                base = 16;
                break;
            default:
                break;
        }
        if (base != 10) {
            input.remove_prefix(2);
        }
    }
    // Nothing is left to read after "", "-" or a bare prefix such as "0x".
    if (input.empty()) {
        return std::nullopt;
    }
    // Unsigned parsing refuses any sign, so "--5" or "0x-5" fail here.
    std::uint64_t magnitude = 0;
    const char* end = input.data() + input.size();
    auto [ptr, ec] = std::from_chars(input.data(), end, magnitude, base);
    // from_chars stops at the first character that is no digit of the base, so "12a" leaves ptr
    // short of end; a magnitude past 64 bits is reported in ec.
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    constexpr std::uint64_t MAX_POSITIVE = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        // The negative range reaches one further than the positive one: 9223372036854775808 is
        // accepted only after a "-".
        if (magnitude > MAX_POSITIVE + 1) {
            return std::nullopt;
        }
        // The magnitude of INT64_MIN has no positive int64 counterpart, so negating it would
        // overflow; it is returned as a constant instead.
        return magnitude == MAX_POSITIVE + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > MAX_POSITIVE) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

// The width is a minimum and never cuts: 7 at width 2 gives "07", 2024 at width 1 stays "2024".
void appendPadded(std::string& out, int value, std::size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) {
        out.append(width - digits.size(), '0');
    }
    out.append(digits);
}

// Formats a local time by a date pattern of the kind "yyyyMMddHHmmss": runs of the letters
// y, M, d, H, m, s are fields (zero-padded to the run's length, "yyyy" the full year); every
// other character is copied.
std::string formatTime(std::string_view pattern, const std::tm& tm) {
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        std::size_t run = 1;
        // Measures the run of equal characters, 4 and then 2 for "yyyyMM". Since run starts at 1,
        // the outer loop advances on every pass.
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        switch (c) {
            case 'y':
                // Exactly two letters give the year within its century, 2024 as "24"; other run
                // lengths write the full year.
                if (run == 2) {
                    appendPadded(out, (tm.tm_year + 1900) % 100, 2);
                } else {
                    appendPadded(out, tm.tm_year + 1900, run);
                }
                break;
            case 'M':
                // tm_mon counts from 0 for January.
                appendPadded(out, tm.tm_mon + 1, run);
                break;
            case 'd':
                appendPadded(out, tm.tm_mday, run);
                break;
            case 'H':
                appendPadded(out, tm.tm_hour, run);
                break;
            case 'm':
                appendPadded(out, tm.tm_min, run);
                break;
            case 's':
                appendPadded(out, tm.tm_sec, run);
                break;
            default:
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

}  // namespace

std::string stringPadLeft(std::string_view input, std::string_view padString) {
    if (input.starts_with(padString)) {
        return std::string(input);
    }
    std::string out(padString);
    out.append(input);
    return out;
}

std::string stringPadRight(std::string_view input, std::string_view padString) {
    std::string out(input);
    if (!input.ends_with(padString)) {
        out.append(padString);
    }
    return out;
}

// Where one padString serves both ends it is not doubled: an empty input, or one equal to
// padString, comes out as a single padString.
std::string stringPadEnds(std::string_view input, std::string_view padString) {
    return stringPadLeft(stringPadRight(input, padString), padString);
}

std::string toLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(lowerByte(static_cast<unsigned char>(c)));
    }
    return out;
}

void sortByLowercase(std::vector<std::string>& arr) {
    std::sort(arr.begin(), arr.end(), lessByLowercase);
}

bool regexMatch(std::string_view pattern, std::string_view input, bool fullMatch) {
    Regex regex(pattern);
    return fullMatch ? regex.fullMatch(input) : regex.search(input);
}

std::optional<std::string> regexFind(const Regex& regex, std::string_view input) {
    auto match = regex.find(input);
    if (!match) {
        return std::nullopt;
    }
    return match->str();
}

std::vector<std::string> regexFindAll(std::string_view pattern, std::string_view input) {
    std::vector<std::string> out;
    // The temporary Regex lives until the end of the full expression, and so through the whole
    // walk.
    Regex(pattern).forEachMatch(input, [&out](const RegexMatch& m) { out.push_back(m.str()); });
    return out;
}

std::optional<std::vector<std::string>> regexFindAndCapture(std::string_view pattern, std::string_view input,
                                                            std::int64_t size) {
    // The match holds copies of its texts, so it stays usable after the temporary Regex is gone.
    auto match = Regex(pattern).find(input);
    if (!match) {
        return std::nullopt;
    }
    return getCaptureGroups(*match, size);
}

void regexFindAllAndCapture(std::string_view pattern, std::string_view input,
                            const std::function<void(const std::vector<std::string>&)>& callback, std::int64_t size) {
    Regex(pattern).forEachMatch(input, [&](const RegexMatch& m) { callback(getCaptureGroups(m, size)); });
}

std::vector<std::string> getCaptureGroups(const RegexMatch& data, std::int64_t size) {
    const std::size_t groups = data.groupCount();
    // size can only widen the result: with 2 groups, size 4 gives 4 entries and size 1 still gives
    // 2. Testing for a positive size first keeps a negative one from becoming a huge size_t.
    const std::size_t count = size > 0 ? std::max(groups, static_cast<std::size_t>(size)) : groups;
    std::vector<std::string> out;
    out.reserve(count);
    // Starts at 1 to leave out the whole match; past the pattern's groups, group(k) gives the ""
    // that fills up the list.
    for (std::size_t k = 1; k <= count; ++k) {
        out.push_back(data.group(k));
    }
    return out;
}

// A spelled "0" and unreadable text look the same here; parseInt with a suitable default can tell
// them apart.
std::int64_t StringToInt64(std::string_view input) {
    return tryParseInt64(input).value_or(0);
}

std::string getValue(const std::optional<std::string>& opt) {
    return opt.value_or(std::string());
}

std::string getTimeStamp() {
    return getTimeStamp(std::time(nullptr));
}

std::string getTimeStamp(std::time_t t) {
    std::tm local{};
    // Fills a tm owned by this call, where std::localtime would share one static buffer among
    // threads.
    localtime_r(&t, &local);
    return formatTime(base::constant::TIME_FORMAT, local);
}

std::string rfc3339Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out(buf, static_cast<std::size_t>(n));
    if (ts.tv_nsec != 0) {
        char frac[16];
        // Padding to nine digits keeps the leading zeros that carry the value: 5000000 ns becomes
        // "005000000" and, once trimmed, ".005".
        std::snprintf(frac, sizeof frac, "%09ld", static_cast<long>(ts.tv_nsec));
        std::string f(frac);
        while (!f.empty() && f.back() == '0') {
            f.pop_back();
        }
        out += '.';
        out += f;
    }
    // Seconds east of UTC. The sign is split off first so that division and remainder work on a
    // positive number: -12600 gives "-03:30".
    long off = tm.tm_gmtoff;
    if (off == 0) {
        out += 'Z';
    } else {
        char sign = off < 0 ? '-' : '+';
        long a = off < 0 ? -off : off;
        if (a % 60 != 0) {
            n = std::snprintf(buf, sizeof buf, "%c%02ld:%02ld:%02ld", sign, a / 3600, (a % 3600) / 60, a % 60);
        } else {
            n = std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, a / 3600, (a % 3600) / 60);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

bool isDigits(std::string_view text) {
    // The test for empty is needed because all_of holds for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> numberFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    const std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
    // An unset variable arrives as empty text, which isDigits refuses. Twelve digits at most keep
    // the value below 10^12, so stoll cannot overflow.
    if (text.size() > 12 || !isDigits(text)) {
        return std::nullopt;
    }
    return std::stoll(std::string(text));
}

std::optional<std::chrono::milliseconds> millisecondsFromEnvironment(const char* name) {
    const std::optional<std::int64_t> number = numberFromEnvironment(name);
    // Tests the optional and not its number, so a variable holding "0" gives a zero duration.
    return number ? std::optional(std::chrono::milliseconds(*number)) : std::nullopt;
}

std::string escapeQuotes(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        if (c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

bool isControlByte(char c) {
    // Where plain char is signed, a UTF-8 byte such as 0xc3 is negative and would pass as below
    // 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string escapeControlBytes(std::string_view input, ControlEscape spelling, bool namedLineBreaks) {
    constexpr char HEX[] = "0123456789abcdef";
    const std::string_view prefix = spelling == ControlEscape::UNICODE ? "\\u00" : "\\x";
    std::string out;
    out.reserve(input.size());
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        // Must come before the control byte test, which CR and LF also meet and which would write
        // them in hex.
        if (namedLineBreaks && (c == '\n' || c == '\r')) {
            out += c == '\n' ? "\\n" : "\\r";
        } else if (isControlByte(c)) {
            out += prefix;
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0xf]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The result points into input or into escaped, so both must outlive it. Without a control byte,
// escaped keeps its former content; read the returned view, not the buffer.
std::string_view escapedControlBytes(std::string_view input, std::string& escaped, ControlEscape spelling,
                                     bool namedLineBreaks) {
    if (std::none_of(input.begin(), input.end(), isControlByte)) {
        return input;
    }
    escaped = escapeControlBytes(input, spelling, namedLineBreaks);
    return escaped;
}

std::string escapeControlCharacters(std::string_view input) {
    return escapeControlBytes(input, ControlEscape::UNICODE);
}

// Stops at whichever limit comes first: "aéb" with 3 characters and 2 bytes allowed gives 1, since
// "é" needs two bytes and one is left.
std::size_t utf8PrefixLength(std::string_view text, std::size_t maxChars, std::size_t maxBytes) {
    std::size_t end = 0;
    for (std::size_t chars = 0; chars < maxChars && end < text.size(); ++chars) {
        // Raised to at least 1 so that a byte starting no valid sequence is still stepped over.
        const std::size_t length = std::max<std::size_t>(utf8SequenceLength(text, end), 1);
        // end never exceeds maxBytes, so the subtraction cannot wrap, not even with npos as the
        // limit.
        if (length > maxBytes - end) {
            break;
        }
        end += length;
    }
    return end;
}

std::string cutMarker(std::size_t fullSize) {
    // The longest form fills CUT_MARKER_MAX_BYTES exactly: 3 bytes for the ellipsis in UTF-8, 2
    // for the blank and bracket, 20 digits, and 7 for the ending.
    return "… (" + std::to_string(fullSize) + " bytes)";
}

std::string cutLongText(std::string_view text, std::size_t maxChars, std::size_t maxBytes) {
    const std::size_t keep = utf8PrefixLength(text, maxChars, maxBytes);
    if (keep == text.size()) {
        return std::string(text);
    }
    // The marker comes on top of the kept start, so a cut text may be longer than maxBytes; a
    // caller with a fixed buffer has to reserve room for it.
    return std::string(text.substr(0, keep)) + cutMarker(text.size());
}

std::string shownValue(std::string_view value, ControlEscape spelling) {
    // Cutting first means that no escape is split and that the marker names the value's own size.
    // Escapes can then make the result longer than the character limit.
    return escapeControlBytes(cutLongText(value, constant::ECHO_VALUE_MAX_CHARS), spelling);
}

std::string cutEchoes(std::string_view text, std::string_view value) {
    // A program may echo only the start of a long value (git cuts a URL at 4096 bytes): every run of the text
    // that repeats the value's start, longer than a message shows, is cut, and says its own length.
    const std::string_view start = value.substr(0, utf8PrefixLength(value, constant::ECHO_VALUE_MAX_CHARS));
    // A value short enough to be shown whole needs no cutting. This also ends the call for an
    // empty value, whose start would be found everywhere without moving the loop on.
    if (start.size() == value.size()) {
        return std::string(text);
    }
    std::string out;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(start, from);
        // After the last echo, at is npos and substr clamps the oversized count, so the remaining
        // text is copied.
        out.append(text.substr(from, at - from));
        if (at == std::string_view::npos) {
            return out;
        }
        std::size_t length = start.size();
        // Follows the value as far as the text repeats it, so an echo that breaks off early is
        // taken up to its real end.
        while (length < value.size() && at + length < text.size() && text[at + length] == value[length]) {
            ++length;
        }
        // An echo of just the start is within the limit and stays as it is; a longer one gets a
        // marker with the echoed length, not the value's.
        out.append(cutLongText(value.substr(0, length), constant::ECHO_VALUE_MAX_CHARS));
        from = at + length;
    }
}

std::int64_t parseInt(std::string_view arg, std::int64_t defaultValue) {
    return tryParseInt64(arg).value_or(defaultValue);
}

std::string getUnixTimeStamp() {
    using namespace std::chrono;
    auto rest = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
    struct Unit {
        nanoseconds length;
        const char* suffix;
    };
    // Must run from the largest unit to the smallest, since each takes what the ones before it
    // left: 90061 seconds give "1d1h1m1s".
    const Unit units[] = {
        {hours(24), "d"},        {hours(1), "h"},         {minutes(1), "m"},      {seconds(1), "s"},
        {milliseconds(1), "ms"}, {microseconds(1), "us"}, {nanoseconds(1), "ns"},
    };
    std::string out;
    for (const auto& unit : units) {
        auto count = rest / unit.length;
        // Units with a zero count are left out, so one day and 5 ms read "1d5ms".
        if (count != 0) {
            out += std::to_string(count) + unit.suffix;
            rest -= count * unit.length;
        }
    }
    return out;
}

std::string getRandomString(std::int64_t length) {
    if (length <= 0) {
        return std::string();
    }
    // Letters and digits only: the first 62 characters, never "." or "_".
    constexpr std::string_view ALPHABET(base::constant::ALPHANUMERIC_CHARACTERS, 62);
    std::random_device device;
    std::mt19937_64 generator(device());
    // Both bounds are inclusive, hence the - 1: the indexes run from 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, ALPHABET.size() - 1);
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (std::int64_t i = 0; i < length; ++i) {
        out.push_back(ALPHABET[pick(generator)]);
    }
    return out;
}

std::int64_t roundUpDataSize(std::int64_t dataSize) {
    std::int64_t padded = 0;
    // The builtin reports an overflow that a plain signed addition would make undefined; sizes up
    // to INT64_MAX - 7 pass.
    if (__builtin_add_overflow(dataSize, 7, &padded)) {
        throw std::overflow_error("Int64 overflow in roundUpDataSize");
    }
    // 1 and 8 give 8, 9 gives 16 and 0 stays 0.
    return padded / 8 * 8;
}

std::string_view trimView(std::string_view s, std::string_view blanks) {
    const auto first = s.find_first_not_of(blanks);
    // Covers empty text and text of blanks only; past this point the search from the end is sure
    // to find a character too.
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string exceptionClassName(const std::exception& e) {
    // Through a reference to a polymorphic class, typeid yields the dynamic type, so a caught
    // std::exception& still names the class thrown.
    const char* mangled = typeid(e).name();
    int status = 0;
    // The demangled name is allocated with malloc, so it must be released with std::free and not
    // delete. If demangling fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Keeps what follows the last "::", so "std::runtime_error" becomes "runtime_error"; a name
    // without a namespace stays whole.
    if (const auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

}  // namespace base::util
