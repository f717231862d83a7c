#include "base/quarry/crypto/sha256_digest.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace base::quarry::crypto {
namespace {

struct CtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, CtxDeleter>;

CtxPtr newContext() {
    CtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 initialisation failed");
    }
    return ctx;
}

void update(EVP_MD_CTX* ctx, const void* data, size_t len) {
    if (EVP_DigestUpdate(ctx, data, len) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

std::vector<std::uint8_t> finish(EVP_MD_CTX* ctx) {
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, out.data(), &len) != 1) {
        throw std::runtime_error("SHA-256 finalisation failed");
    }
    out.resize(len);
    return out;
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        hex.push_back(DIGITS[b >> 4]);
        hex.push_back(DIGITS[b & 0x0f]);
    }
    return hex;
}

}  // namespace

std::string Sha256Digest::digest(std::string_view src) {
    CtxPtr ctx = newContext();
    update(ctx.get(), src.data(), src.size());
    return toHex(finish(ctx.get()));
}

std::vector<std::uint8_t> Sha256Digest::digestBytes(const std::vector<std::uint8_t>& buf) {
    CtxPtr ctx = newContext();
    update(ctx.get(), buf.data(), buf.size());
    return finish(ctx.get());
}

std::string Sha256Digest::digest(std::istream& stream) {
    CtxPtr ctx = newContext();
    char chunk[1024];
    while (stream) {
        stream.read(chunk, sizeof(chunk));
        std::streamsize n = stream.gcount();
        if (n > 0) {
            update(ctx.get(), chunk, static_cast<size_t>(n));
        }
    }
    return toHex(finish(ctx.get()));
}

}  // namespace base::quarry::crypto
