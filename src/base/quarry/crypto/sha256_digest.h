#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace base::quarry::crypto {

// SHA-256 through OpenSSL's libcrypto.
class Sha256Digest {
  public:
    // 64 lower-case hexadecimal digits of the digest of `src`'s bytes.
    static std::string digest(std::string_view src);
    // The 32 raw digest bytes.
    static std::vector<std::uint8_t> digestBytes(const std::vector<std::uint8_t>& buf);
    // Reads `stream` to its end in 1024-byte chunks; hexadecimal digest.
    static std::string digest(std::istream& stream);
};

}  // namespace base::quarry::crypto
