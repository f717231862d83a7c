#pragma once
// UTF-8 text: where a valid sequence starts and how long it is, whether a whole text is valid, and
// lower case beyond ASCII.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace base::util {

// Length (2 to 4) of the valid multi-byte UTF-8 sequence at s[i], or 0 when none starts there: an ASCII
// byte, a continuation byte, an overlong form, a surrogate, a value above U+10FFFF or a cut sequence.
inline std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) {
            lo = 0xA0;
        } else if (c == 0xED) {
            hi = 0x9F;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) {
            lo = 0x90;
        } else if (c == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    if (s.size() - i < n) {
        return 0;
    }
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) {
        return 0;
    }
    for (std::size_t k = 2; k < n; ++k) {
        const auto ck = static_cast<unsigned char>(s[i + k]);
        if (ck < 0x80 || ck > 0xBF) {
            return 0;
        }
    }
    return n;
}

// Whether every byte of s is ASCII (below 0x80).
inline bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s);

// The text with each byte that starts no valid sequence replaced by U+FFFD: outside programs' output and
// logs, read as bytes, made fit for an answer.
std::string replaceInvalidUtf8(std::string_view s);

// Lower case by the C.UTF-8 character tables (ASCII only when that locale is missing). A byte that starts
// no sequence the text has room for is kept as it is.
std::string unicodeLower(std::string_view text);

}  // namespace base::util
