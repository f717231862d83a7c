#include "base/quarry/crypto/sha256_digest.h"

#include <gtest/gtest.h>

#include <sstream>

using base::quarry::crypto::Sha256Digest;

TEST(Sha256DigestTest, KnownVectors) {
    struct Case {
        std::string input;
        std::string hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"中文", "72726d8818f693066ceb69afa364218b692e62ea92b385782363780f47529c21"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sha256Digest::digest(c.input), c.hex) << c.input;
        std::istringstream in(c.input);
        EXPECT_EQ(Sha256Digest::digest(in), c.hex) << c.input;
    }
}

TEST(Sha256DigestTest, StreamLongerThanOneChunkAndRawBytes) {
    std::string big(5000, 'x');
    std::istringstream in(big);
    EXPECT_EQ(Sha256Digest::digest(in), Sha256Digest::digest(big));
    auto raw = Sha256Digest::digestBytes({'a', 'b', 'c'});
    ASSERT_EQ(raw.size(), 32u);
    EXPECT_EQ(raw[0], 0xba);
    EXPECT_EQ(raw[31], 0xad);
}
