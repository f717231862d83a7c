/*
 * Turns an issue's identifying fields into a decimal code through a 64-bit hash of the joined
 * text. The result depends on the text alone, so equal input gives an equal code; changing a
 * constant, a read or the join order changes the codes.
 */
#include "base/task/grammar/unique_code.h"

namespace base::task::grammar {
namespace {

constexpr std::uint64_t S0 = 0xa0761d6478bd642fULL;
constexpr std::uint64_t S1 = 0xe7037ed1a0b428dbULL;
constexpr std::uint64_t S2 = 0x8ebc6af09c88c6e3ULL;
constexpr std::uint64_t S3 = 0x589965cc75374cc3ULL;

// Folds the full 128-bit product into 64 bits by XOR, so the high half also counts.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// Assembling the bytes by shifts, first byte highest, makes the result independent of the host's
// byte order and alignment.
std::uint64_t readBig(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

std::uint64_t r8(const unsigned char* p) {
    return readBig(p, 8);
}

std::uint64_t r4(const unsigned char* p) {
    return readBig(p, 4);
}

}  // namespace

std::int64_t hashUniqueCode(std::string_view text) {
    const auto* c = reinterpret_cast<const unsigned char*>(text.data());
    const std::uint64_t n = text.size();
    std::uint64_t seed = mix(S0, S1);
    if (n == 0) {
        return static_cast<std::int64_t>(seed);
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n <= 3) {
        // Covers one to three bytes without reading past the end: "a" gives 0x616161, as all three
        // indexes are 0.
        a = (static_cast<std::uint64_t>(c[0]) << 16) | (static_cast<std::uint64_t>(c[n / 2]) << 8) | c[n - 1];
    } else if (n == 4) {
        a = r4(c);
        b = a;
    } else if (n <= 7) {
        // The two reads overlap: with five bytes they cover 0-3 and 1-4.
        a = r4(c);
        b = r4(c + n - 4);
    } else if (n <= 16) {
        a = r8(c);
        b = r8(c + n - 8);
    } else {
        std::uint64_t p = 0;
        std::uint64_t i = n;
        if (i >= 49) {
            std::uint64_t see1 = seed;
            std::uint64_t see2 = seed;
            do {
                seed = mix(r8(c + p) ^ S1, r8(c + p + 8) ^ seed);
                see1 = mix(r8(c + p + 16) ^ S2, r8(c + p + 24) ^ see1);
                see2 = mix(r8(c + p + 32) ^ S3, r8(c + p + 40) ^ see2);
                p += 48;
                i -= 48;
            } while (i > 48);
            seed ^= see1 ^ see2;
        }
        while (i > 16) {
            seed = mix(r8(c + p) ^ S1, r8(c + p + 8) ^ seed);
            p += 16;
            i -= 16;
        }
        // Reads the last 16 bytes of the text, since p + i stays equal to n. For n = 100 the block
        // loop leaves p = 96 and i = 4, so the reads start at 84 and 92 and reuse hashed bytes.
        a = r8(c + p + i - 16);
        b = r8(c + p + i - 8);
    }
    return static_cast<std::int64_t>(mix(a ^ n ^ S0 ^ S1, b ^ seed ^ S1));
}

std::string formatUniqueCode(std::string_view text) {
    return std::to_string(hashUniqueCode(text));
}

// The occurrence number gives issues that agree in all other fields different input text.
std::string issueUniqueCode(const std::string& ruleId, const std::string& filePath, const std::string& fileType,
                            const std::string& text, std::int64_t occurrence) {
    return formatUniqueCode(ruleId + "-" + filePath + "-" + fileType + "-" + text + "-" + std::to_string(occurrence));
}

}  // namespace base::task::grammar
