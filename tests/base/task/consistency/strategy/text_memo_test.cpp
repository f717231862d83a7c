// The memo of what reading a text gave: each kept text is read once, a failure is kept as the very exception,
// and long texts or a full memo never answer from a stale entry.
#include "base/task/consistency/strategy/text_memo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using base::task::consistency::strategy::TextMemo;

struct MemoCase {
    const char* name;
    std::size_t textMax;
    std::size_t entriesMax;
    std::size_t bytesMax;
    std::vector<std::string> asked;  // in order; a text starting with '!' fails
    int reads;                       // how often the read ran
};

const MemoCase MEMO_CASES[] = {
    {"EqualTextsReadOnce", 64, 16, 1024, {"a", "b", "a", "b", "a"}, 2},
    {"FailuresReadOnce", 64, 16, 1024, {"!x", "!x", "y", "!x"}, 2},
    {"LongTextsReadEachTime", 2, 16, 1024, {"abc", "abc", "ab", "ab"}, 3},
    {"FullMemoStartsAgain", 64, 2, 1024, {"a", "b", "c", "a", "c"}, 4},
    {"MemoOfTooManyBytesStartsAgain", 64, 16, 5, {"aa", "bb", "aa", "cc", "aa", "cc"}, 4},
};

class TextMemoTest : public ::testing::TestWithParam<MemoCase> {};

TEST_P(TextMemoTest, AnswersWhatTheReadGaveAndReadsOnlyWhenItMust) {
    const MemoCase& c = GetParam();
    TextMemo<std::string> memo(c.textMax, c.entriesMax, c.bytesMax);
    int reads = 0;
    const auto read = [&reads](const std::string& text) {
        ++reads;
        if (text.starts_with('!')) {
            throw std::invalid_argument("bad " + text);
        }
        return text + text;
    };
    for (const std::string& text : c.asked) {
        const auto& outcome = memo.get(text, read);
        if (text.starts_with('!')) {
            ASSERT_TRUE(outcome.error) << text;
            try {
                std::rethrow_exception(outcome.error);
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), "bad " + text);
            }
        } else {
            EXPECT_FALSE(outcome.error) << text;
            EXPECT_EQ(outcome.value, text + text);
        }
    }
    EXPECT_EQ(reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextMemoTest, ::testing::ValuesIn(MEMO_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextMemo, AFailureIsTheSameExceptionEachTime) {
    TextMemo<int> memo;
    const auto read = [](const std::string& text) -> int { throw std::runtime_error(text); };
    const std::exception_ptr first = memo.get("boom", read).error;
    const std::exception_ptr second = memo.get("boom", read).error;
    EXPECT_EQ(first, second);
}

}  // namespace
