/*
 * Walks text one UTF-8 sequence at a time to check, repair or lower-case it. ASCII bytes are
 * handled first because utf8SequenceLength returns 0 for them as well as for invalid bytes.
 */
#include "base/util/utf8.h"

#include <cstdint>
#include <exception>
#include <locale>

namespace base::util {

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out.push_back(s[i++]);
            continue;
        }
        const std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            // The UTF-8 bytes of U+FFFD. Advancing by one byte gives each bad byte its own mark: a
            // text ending in the cut sequence E2 82 gets two. The result can therefore outgrow the
            // reserved size.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string unicodeLower(std::string_view text) {
    // Built once, on the first call; the classic locale stands in when the named one cannot be
    // loaded.
    static const std::locale LOC = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(LOC);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes that start no valid sequence are kept as they are, and so are the bytes after them.
        const std::size_t len = c < 0x80 ? 1 : utf8SequenceLength(text, i);
        if (len == 0) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Decodes the code point: the lead byte gives its low bits and each continuation byte adds
        // six. For C3 89, 3 shifted by six plus 9 is U+00C9.
        std::uint32_t cp = c;
        if (len == 2) {
            cp = c & 0x1Fu;
        } else if (len == 3) {
            cp = c & 0x0Fu;
        } else if (len == 4) {
            cp = c & 0x07u;
        }
        for (std::size_t k = 1; k < len; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        const auto lower = static_cast<std::uint32_t>(facet.tolower(static_cast<wchar_t>(cp)));
        // Encodes by the size of the lower-case value, not by len, since the two forms may differ
        // in length. U+00C9 becomes U+00E9, written as C3 A9.
        if (lower < 0x80) {
            out += static_cast<char>(lower);
        } else if (lower < 0x800) {
            out += static_cast<char>(0xC0 | (lower >> 6));
            out += static_cast<char>(0x80 | (lower & 0x3F));
        } else if (lower < 0x10000) {
            out += static_cast<char>(0xE0 | (lower >> 12));
            out += static_cast<char>(0x80 | ((lower >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (lower & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (lower >> 18));
            out += static_cast<char>(0x80 | ((lower >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((lower >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (lower & 0x3F));
        }
        // Advances by the length read from the input, whatever length was written.
        i += len;
    }
    return out;
}

}  // namespace base::util
