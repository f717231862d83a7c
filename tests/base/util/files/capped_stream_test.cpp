#include "base/util/files/capped_stream.h"

#include <gtest/gtest.h>

#include <istream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using base::util::files::CappedStreamBuf;

// What a reader gets through the cap: the first cap + 1 bytes at most, and whether there were more than cap.
TEST(CappedStreamBufTest, GivesAtMostOneByteBeyondTheCapAndSaysSo) {
    struct Case {
        std::size_t size;
        std::uintmax_t cap;
        std::size_t read;
        bool overran;
    };
    const std::size_t big = 3 * 64 * 1024 + 17;  // several chunks of the buffer
    for (const Case& c : {Case{0, 0, 0, false}, Case{1, 0, 1, true}, Case{5, 5, 5, false}, Case{6, 5, 6, true},
                          Case{big, big, big, false}, Case{big, big - 1, big, true}, Case{big, 70000, 70001, true},
                          Case{10, 1000000, 10, false}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, cap " + std::to_string(c.cap));
        std::string text(c.size, 'x');
        for (std::size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char>('a' + i % 26);
        }
        std::istringstream source(text);
        CappedStreamBuf capped(source.rdbuf(), c.cap);
        std::istream in(&capped);
        const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(got, text.substr(0, c.read));
        EXPECT_EQ(capped.overran(), c.overran);
    }
}

}  // namespace
