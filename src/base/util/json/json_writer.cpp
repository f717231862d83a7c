/*
 * Turns a tree of JSON values into text in two forms: an indented one, written by IndentedWriter,
 * and a compact one, written by appendCompactAt. Both walk the tree recursively and append to a
 * single output string, sharing the string escaping, the integer digits and the depth error.
 * Floats have a layout for each form, and the indented one hands numbers that 15 decimals cannot
 * hold to the compact one. The functions after the unnamed namespace start such a walk or expose
 * one of its steps. No state outlives a call.
 */
#include "base/util/json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "base/util/utf8.h"

namespace base::util::json {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Thrown from inside the recursion, so text already appended to the output string stays there.
[[noreturn]] void tooDeep() {
    throw std::runtime_error("JSON nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
}

// Escape of one byte below 0x20, or 0x7F when `escapeDel`: appends and returns true.
inline bool appendControlEscape(std::string& out, unsigned char c) {
    switch (c) {
        case '\b':
            out += "\\b";
            return true;
        case '\t':
            out += "\\t";
            return true;
        case '\n':
            out += "\\n";
            return true;
        case '\f':
            out += "\\f";
            return true;
        case '\r':
            out += "\\r";
            return true;
        default:
            break;
    }
    char buf[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
    out.append(buf, 6);
    return true;
}

// A JSON string: '"', '\\' and 0x00-0x1F escaped, and 0x7F too when `EscapeDel` (the indented form).
// Bytes that start no valid UTF-8 sequence become U+FFFD, so the text always reads back.
template <bool EscapeDel>
void appendString(std::string& out, std::string_view s) {
    // First byte value that is not copied as it is: the compact form lets 0x7F through, the
    // indented form sends it on to be escaped.
    constexpr unsigned char PLAIN_END = EscapeDel ? 0x7F : 0x80;
    out.push_back('"');
    // Start of the bytes looked at but not yet copied. They are copied in one piece when a byte
    // needs replacing and once more after the loop: for a"b the quote at 1 flushes a, writes the
    // escape and sets run to 2, and the last append adds b.
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < PLAIN_END && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            std::size_t n = utf8SequenceLength(s, i);
            // A valid sequence is stepped over whole and stays in the run, so it is copied
            // unchanged. Length 0 falls through to the replacement below.
            if (n != 0) {
                i += n;
                continue;
            }
        }
        out.append(s.data() + run, i - run);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || (EscapeDel && c == 0x7F)) {
            appendControlEscape(out, c);
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
        }
        // Only the one byte is consumed, so the bytes after an invalid one are judged on their own
        // and are not lost with it.
        ++i;
        run = i;
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

inline void appendStringIndented(std::string& out, std::string_view s) {
    appendString<true>(out, s);
}

inline void appendStringCompact(std::string& out, std::string_view s) {
    appendString<false>(out, s);
}

// Declared ahead because the indented float writer falls back to it.
void appendFloatCompact(std::string& out, double v);

// Fixed point with 15 decimals and trailing zeros cut, as long as that text reads back as the
// same number or still carries 15 significant digits; otherwise (tiny values) the shortest text
// that reads back, so writing a document never changes a number.
void appendFloatIndented(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Fixed point with 15 decimals, correctly rounded; 1e308 needs 309 digits before the point.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 15);
    std::size_t len = static_cast<std::size_t>(res.ptr - buf);
    // Counts digits from the first nonzero one on: 0.01 is printed as 0.010000000000000 and has
    // 14, while 5 is printed with 15 zeros after the point and has 16.
    std::size_t significant = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9' && (significant > 0 || buf[i] != '0')) {
            ++significant;
        }
    }
    // With fewer than 15 digits the fixed text may have lost part of the number, so it is read
    // back. 0.01 survives and is kept; 1e-20 printed as all zeros reads back as 0 and is written
    // as 1e-20 instead.
    if (significant < 15) {
        double back = 0.0;
        std::from_chars(buf, buf + len, back);
        if (back != v) {
            appendFloatCompact(out, v);
            return;
        }
    }
    const char* dot = static_cast<const char*>(std::memchr(buf, '.', len));
    if (dot != nullptr) {
        // For 5.000000000000000 the point is at 1, so keep is 3 and the trimming stops at 5.0,
        // which still reads as a float and not as an integer.
        auto keep = static_cast<std::size_t>(dot - buf) + 2;  // the point and its first digit always stay
        while (len > keep && buf[len - 1] == '0') {
            --len;
        }
    }
    out.append(buf, len);
}

// The two branches are needed because asInt throws for integers above INT64_MAX and asUnsigned
// throws for negative ones. The longest result is 20 characters, so the buffer cannot run out.
void appendInt(std::string& out, const JsonValue& v) {
    char buf[24];
    std::to_chars_result res = v.isBigUnsigned() ? std::to_chars(buf, buf + sizeof(buf), v.asUnsigned())
                                                 : std::to_chars(buf, buf + sizeof(buf), v.asInt());
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

inline void appendIndent(std::string& out, std::int64_t depth, std::int64_t indentSize) {
    // A zero or negative product must not reach the conversion to size_t, where a negative one
    // would become a huge count. With indent size 0 the line breaks remain and the lines start at
    // the margin.
    if (depth > 0 && indentSize > 0) {
        out.append(static_cast<std::size_t>(depth * indentSize), ' ');
    }
}

// Carries two separate counters: depth only sets the indentation and may start at a level the
// caller picks, while nesting counts the open containers and is what the limit checks.
class IndentedWriter {
  public:
    IndentedWriter(std::string& out, std::int64_t indentSize) : out_(out), indent_(indentSize) {}

    // The opening brace goes where the output stands, since whoever called has already written the
    // indentation or the key before it. Only the member lines and the closing brace are indented
    // here.
    void object(const JsonObject& obj, std::int64_t depth, std::size_t nesting) {
        if (nesting > JSON_MAX_DEPTH) {
            tooDeep();
        }
        if (obj.empty()) {
            out_ += "{}";
            return;
        }
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, value] : obj) {
            if (!first) {
                out_.push_back(',');
            }
            first = false;
            out_.push_back('\n');
            appendIndent(out_, depth + 1, indent_);
            appendStringIndented(out_, key);
            out_ += ": ";
            // The explicit this is required: the loop's binding named value hides the method of
            // the same name.
            this->value(value, depth + 1, nesting);
        }
        out_.push_back('\n');
        appendIndent(out_, depth, indent_);
        out_.push_back('}');
    }

    void array(const JsonArray& arr, std::int64_t depth, std::size_t nesting) {
        if (nesting > JSON_MAX_DEPTH) {
            tooDeep();
        }
        if (arr.empty()) {
            out_ += "[]";
            return;
        }
        out_.push_back('[');
        bool first = true;
        for (const auto& item : arr) {
            if (!first) {
                out_.push_back(',');
            }
            first = false;
            out_.push_back('\n');
            appendIndent(out_, depth + 1, indent_);
            value(item, depth + 1, nesting);
        }
        out_.push_back('\n');
        appendIndent(out_, depth, indent_);
        out_.push_back(']');
    }

    // Here nesting is the number of containers around v, so a container adds one for itself before
    // its own check, while depth passes unchanged because its members add their own step.
    void value(const JsonValue& v, std::int64_t depth, std::size_t nesting) {
        switch (v.kind()) {
            case JsonKind::Null:
                out_ += "null";
                break;
            case JsonKind::Boolean:
                out_ += v.asBool() ? "true" : "false";
                break;
            case JsonKind::Integer:
                appendInt(out_, v);
                break;
            case JsonKind::Float:
                appendFloatIndented(out_, v.asFloat());
                break;
            case JsonKind::String:
                appendStringIndented(out_, v.asString());
                break;
            case JsonKind::Array:
                array(v.arrayRef(), depth, nesting + 1);
                break;
            case JsonKind::Object:
                object(v.objectRef(), depth, nesting + 1);
                break;
        }
    }

  private:
    std::string& out_;
    std::int64_t indent_;
};

// ---- compact form ----

// Shortest round-trip digits laid out as the library's compact form does: plain decimals for
// exponents from -4 up to 15 digits before the point, scientific (e+NN / e-NN) beyond.
void appendFloatCompact(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Comparison treats -0.0 as equal to 0.0, so the sign bit is what keeps the two apart in the
    // text.
    if (v == 0.0) {
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof(sci), v, std::chars_format::scientific);
    std::string_view text(sci, static_cast<std::size_t>(res.ptr - sci));
    bool negative = text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
        out.push_back('-');
    }
    std::size_t e = text.find('e');
    int exp10 = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp10);
    std::string digits;
    digits.push_back(text[0]);
    // A single digit comes without a point, as in 1e+20, where e is at 1. Otherwise the fraction
    // starts at 2: for 1.25e+01 the digits become 125.
    if (e > 1) {
        digits.append(text.substr(2, e - 2));
    }
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1;  // value = 0.digits * 10^n
    // All digits lie before the point: 1500 has digits 15 and n = 4, so two zeros and .0 are
    // added.
    if (k <= n && n <= 15) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 15) {
        out.append(digits, 0, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-4 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        // The exponent has at least two digits: 0.00001 has n = -4, so x is -5 and the text is
        // 1e-05. On the large side, 1e15 has n = 16 and becomes 1e+15.
        out.push_back('e');
        int x = n - 1;
        out.push_back(x < 0 ? '-' : '+');
        x = x < 0 ? -x : x;
        if (x < 10) {
            out.push_back('0');
        }
        out += std::to_string(x);
    }
}

// nesting is the number of containers around v, 0 at the top. A container is therefore refused at
// JSON_MAX_DEPTH itself, which allows as many levels as the indented writer, whose count includes
// the container being written.
void appendCompactAt(std::string& out, const JsonValue& v, std::size_t nesting) {
    switch (v.kind()) {
        case JsonKind::Null:
            out += "null";
            break;
        case JsonKind::Boolean:
            out += v.asBool() ? "true" : "false";
            break;
        case JsonKind::Integer:
            appendInt(out, v);
            break;
        case JsonKind::Float:
            appendFloatCompact(out, v.asFloat());
            break;
        case JsonKind::String:
            appendStringCompact(out, v.asString());
            break;
        case JsonKind::Array: {
            if (nesting >= JSON_MAX_DEPTH) {
                tooDeep();
            }
            out.push_back('[');
            bool first = true;
            for (const auto& item : v.arrayRef()) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                appendCompactAt(out, item, nesting + 1);
            }
            out.push_back(']');
            break;
        }
        case JsonKind::Object: {
            if (nesting >= JSON_MAX_DEPTH) {
                tooDeep();
            }
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : v.objectRef()) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                appendStringCompact(out, key);
                out.push_back(':');
                appendCompactAt(out, item, nesting + 1);
            }
            out.push_back('}');
            break;
        }
    }
}

}  // namespace

// A single number after the object is the indent size, not the depth; the depth is only taken by
// the overload with three arguments.
std::string jsonObjectToString(const JsonObject& jsonObj, std::int64_t indent_size) {
    return jsonObjectToString(jsonObj, 0, indent_size);
}

std::string jsonObjectToString(const JsonObject& jsonObj, std::int64_t depth, std::int64_t indent_size) {
    std::string out;
    // The object itself is level 1 whatever depth is, so a deeper starting indentation does not
    // use up the nesting limit.
    IndentedWriter(out, indent_size).object(jsonObj, depth, 1);
    return out;
}

std::string jsonArrayToString(const JsonArray& jsonArr, std::int64_t indent_size) {
    return jsonArrayToString(jsonArr, 0, indent_size);
}

std::string jsonArrayToString(const JsonArray& jsonArr, std::int64_t depth, std::int64_t indent_size) {
    std::string out;
    IndentedWriter(out, indent_size).array(jsonArr, depth, 1);
    return out;
}

std::string jsonValueToString(const JsonValue& value, std::int64_t indent_size) {
    std::string out;
    // Starts at 0, unlike the object and array functions, because value() adds the level when it
    // meets a container.
    IndentedWriter(out, indent_size).value(value, 0, 0);
    return out;
}

std::string jsonStringToString(std::string_view jsonStr) {
    std::string out;
    // Room for the text and its two quotes; escapes and replacements make the string grow further.
    out.reserve(jsonStr.size() + 2);
    appendStringIndented(out, jsonStr);
    return out;
}

std::string jsonFloatToString(double jsonFloat) {
    std::string out;
    appendFloatIndented(out, jsonFloat);
    return out;
}

void appendCompactJson(std::string& out, const JsonValue& value) {
    appendCompactAt(out, value, 0);
}

std::string toCompactJson(const JsonValue& value) {
    std::string out;
    appendCompactAt(out, value, 0);
    return out;
}

// The caller's level must be the number of containers already open around the value. At 511 an
// array of scalars is still written, but an array inside it throws.
void appendCompactJson(std::string& out, const JsonValue& value, std::size_t nesting) {
    appendCompactAt(out, value, nesting);
}

void appendCompactJsonString(std::string& out, std::string_view text) {
    appendStringCompact(out, text);
}

void checkJsonNesting(std::size_t nesting) {
    // The same test as in appendCompactAt, so parts written by hand and parts written by the walk
    // stop at the same level.
    if (nesting >= JSON_MAX_DEPTH) {
        tooDeep();
    }
}

}  // namespace base::util::json
