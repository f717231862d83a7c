/*
 * Finds references in ASCII text by direct scanning instead of a regular expression. forPattern
 * picks the settings for a pattern it recognises; scan turns away texts it must not read, then
 * runs the loop for the shape. Each loop searches for the lead, checks what follows and appends
 * byte offsets. After a match it goes on at the match's end, after a failed start one character
 * further.
 */
#include "base/task/common/mapping_ref_scan.h"

#include <utility>

#include "base/task/common/mapping_check_common.h"

namespace base::task::common {

namespace {

// \s of the engine without Unicode properties.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// \w and \d of the engine without Unicode properties.
bool isWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool asciiOnly(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes above 0x7F are negative and would never reach 0x80 without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// "." stops at every character some newline convention counts.
bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\n\v\f\r") != std::string_view::npos;
}

// The literal L of "\$\{" L and the rest of the pattern after it.
std::optional<std::pair<std::string, std::string_view>> referenceLead(std::string_view pattern) {
    static constexpr std::string_view OPEN = R"(\$\{)";
    if (!pattern.starts_with(OPEN)) {
        return std::nullopt;
    }
    std::string lead = "${";
    std::size_t i = OPEN.size();
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (isWord(c) || c == '/') {
            lead += c;
            ++i;
        } else if (c == '\\' && i + 1 < pattern.size() && pattern[i + 1] == '/') {
            lead += '/';
            i += 2;
        } else {
            break;
        }
    }
    // \$\{Uri\/([^\s]+?)\} gives "${Uri/" and ([^\s]+?)\} here. A quantifier after a lead
    // character stays in the rest, so the exact comparison in forPattern rejects it. The rest is a
    // view into pattern and lives no longer than its text.
    return std::make_pair(std::move(lead), pattern.substr(i));
}

}  // namespace

MappingRefScan::MappingRefScan(Shape shape, std::string lead, bool noSlash, bool hasGroup)
    : shape_(shape), lead_(std::move(lead)), noSlash_(noSlash), hasGroup_(hasGroup) {}

std::optional<MappingRefScan> MappingRefScan::forPattern(std::string_view pattern) {
    if (pattern == MappingCheckCommon::STATEMENTS_REGEX) {
        return MappingRefScan(Shape::statement, "${Statements/", false, true);
    }
    if (pattern == MappingCheckCommon::PROCESSING_FLOW_REGEX) {
        return MappingRefScan(Shape::flow, "ProcessingFlow[", false, true);
    }
    const auto lead = referenceLead(pattern);
    if (!lead) {
        return std::nullopt;
    }
    // The class, lazily repeated at least once, then the closing brace.
    struct Tail {
        std::string_view text;
        bool noSlash;
        bool hasGroup;
    };
    // Compared character for character, so the slash in the class is listed both escaped and
    // plain.
    static constexpr Tail TAILS[] = {
        {R"([^\s]+?\})", false, false},   {R"(([^\s]+?)\})", false, true}, {R"([^\s\/]+?\})", true, false},
        {R"(([^\s\/]+?)\})", true, true}, {R"([^\s/]+?\})", true, false},  {R"(([^\s/]+?)\})", true, true},
    };
    for (const Tail& tail : TAILS) {
        if (lead->second == tail.text) {
            return MappingRefScan(Shape::lazyReference, lead->first, tail.noSlash, tail.hasGroup);
        }
    }
    return std::nullopt;
}

bool MappingRefScan::scan(std::string_view text, std::vector<Match>& out) const {
    // These checks come before the first append, which is what leaves out unchanged on false. A
    // text of exactly MAX_TEXT bytes is still scanned.
    if (text.size() > MAX_TEXT || !asciiOnly(text) || (shape_ == Shape::statement && hasLineBreak(text))) {
        return false;
    }
    switch (shape_) {
        case Shape::lazyReference:
            scanLazyReference(text, out);
            break;
        case Shape::statement:
            scanStatement(text, out);
            break;
        case Shape::flow:
            scanFlow(text, out);
            break;
    }
    return true;
}

// The lead, one or more characters of the class, as few as may be, then "}".
void MappingRefScan::scanLazyReference(std::string_view text, std::vector<Match>& out) const {
    const auto inClass = [this](char c) { return !isSpace(c) && !(noSlash_ && c == '/'); };
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(lead_, from);
        if (start == std::string_view::npos) {
            return;
        }
        const std::size_t first = start + lead_.size();
        if (first < text.size() && inClass(text[first])) {
            // The first character may be a "}" itself; from the second on, a "}" ends the match.
            std::size_t close = first + 1;
            while (close < text.size() && text[close] != '}' && inClass(text[close])) {
                ++close;
            }
            if (close < text.size() && text[close] == '}') {
                // For "${Uri/}}" with a group, first is 6 and close is 7, so the match is 0 to 8
                // and the group 6 to 7.
                out.push_back({start, close + 1, hasGroup_ ? first : 0, hasGroup_ ? close : 0});
                from = close + 1;
                continue;
            }
        }
        // One character on, not past the failed stretch: in "${Uri/a ${Uri/b}" the blank ends the
        // first try, and the second lead still has to be found.
        from = start + 1;
    }
}

// "${Statements/", a word, "()", then anything up to the first "}".
void MappingRefScan::scanStatement(std::string_view text, std::vector<Match>& out) const {
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(lead_, from);
        if (start == std::string_view::npos) {
            return;
        }
        const std::size_t name = start + lead_.size();
        std::size_t nameEnd = name;
        while (nameEnd < text.size() && isWord(text[nameEnd])) {
            ++nameEnd;
        }
        // nameEnd is at most text.size(), so substr cannot throw; near the end it gives a shorter
        // piece that differs from "()".
        if (nameEnd > name && text.substr(nameEnd, 2) == "()") {
            const std::size_t close = text.find('}', nameEnd + 2);
            if (close != std::string_view::npos) {
                // "${Statements/Get()}" gives the match 0 to 19 and the name 13 to 16.
                out.push_back({start, close + 1, name, nameEnd});
                from = close + 1;
                continue;
            }
        }
        from = start + 1;
    }
}

// "ProcessingFlow[", digits, "]", "/" or ".", "Destination", optionally "/" or "." and a word, then a word
// boundary.
void MappingRefScan::scanFlow(std::string_view text, std::vector<Match>& out) const {
    static constexpr std::string_view DESTINATION = "Destination";
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(lead_, from);
        if (start == std::string_view::npos) {
            return;
        }
        // Set before the checks so that each continue below retries one character further; a match
        // replaces it with its end.
        from = start + 1;
        const std::size_t digits = start + lead_.size();
        std::size_t digitsEnd = digits;
        while (digitsEnd < text.size() && isDigit(text[digitsEnd])) {
            ++digitsEnd;
        }
        // The order matters: the size check comes before text[digitsEnd + 1] is read, and it also
        // keeps the start of the last substr within the text.
        if (digitsEnd == digits || text.substr(digitsEnd, 1) != "]" || digitsEnd + 1 >= text.size() ||
            (text[digitsEnd + 1] != '/' && text[digitsEnd + 1] != '.') ||
            text.substr(digitsEnd + 2, DESTINATION.size()) != DESTINATION) {
            continue;
        }
        const std::size_t after = digitsEnd + 2 + DESTINATION.size();
        std::size_t end = std::string_view::npos;
        // A separator counts only with a word character after it. "Destination/" alone matches up
        // to before the slash through the next branch, while "Destinations" has no word boundary
        // and does not match.
        if (after + 1 < text.size() && (text[after] == '/' || text[after] == '.') && isWord(text[after + 1])) {
            end = after + 1;
            while (end < text.size() && isWord(text[end])) {
                ++end;
            }
        } else if (after == text.size() || !isWord(text[after])) {
            end = after;
        }
        if (end == std::string_view::npos) {
            continue;
        }
        // "ProcessingFlow[12]/Destination/Id" gives the match 0 to 33 and the digits 15 to 17.
        out.push_back({start, end, digits, digitsEnd});
        from = end;
    }
}

}  // namespace base::task::common
