/*
 * Checks that the message texts of MessagesCh can be used with MessageBuilder::formatMessage. A
 * macro-built table pairs each constant's name with its text, and the main test runs through it,
 * checking for unique names, non-empty text, UTF-8 structure and permitted placeholders before
 * filling each text that has placeholders. Two smaller tests compare complete filled texts and
 * check that a text without placeholders refuses arguments. The table is written by hand, so a new
 * constant is covered by the main test only once it has a row, and the totals at the end of that
 * test must change with it.
 */
#include "base/constant/messages_ch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/domain/message_builder.h"

using base::constant::MessagesCh;
using base::constant::MessagesEn;
using base::util::domain::MessageBuilder;

namespace {

// The texts are compile-time constants.
static_assert(MessagesCh::FILE_ALREADY_EXISTS == "文件已存在");
static_assert(MessagesEn::REPO_NOT_FOUND == "Git repository not found");

// Both members are views and own nothing; the key points to a string literal made by the macro,
// which lives as long as the program.
struct Entry {
    std::string_view key;
    std::string_view text;
};

// #k turns the constant's name into the key, so name and text come from one token and cannot drift
// apart. The macro is undefined again right after the table.
#define ENTRY(k)          \
    Entry {               \
#k, MessagesCh::k \
    }
const std::vector<Entry>& allEntries() {
    // Built on the first call and kept for the rest of the run, so returning a reference is valid.
    static const std::vector<Entry> ENTRIES = {
        ENTRY(REPO_DUPLICATE_NAME),
        ENTRY(REPO_FOLDER_EXISTS),
        ENTRY(REPO_INVALID_NAME),
        ENTRY(REPO_CLONE_ERROR),
        ENTRY(REPO_MDS_NAME_NOT_FOUND),
        ENTRY(REPO_NAME_CORRECTED),
        ENTRY(REPO_NAME_EXISTS),
        ENTRY(REPO_TRUNK_URL_EMPTY),
        ENTRY(REPO_PERSON_URL_EMPTY),
        ENTRY(REPO_PULL_CONFLICT),
        ENTRY(GIT_PUSH_ERROR),
        ENTRY(REPO_NOT_EXISTS),
        ENTRY(REPO_PUSH_ERROR),
        ENTRY(REPO_PULL_ERROR),
        ENTRY(REPO_REMOTES_READ_ERROR),
        ENTRY(REPO_CLONE_TASK_CONFLICT),
        ENTRY(REPO_PUSH_HINT_CONFLICT),
        ENTRY(REPO_PUSH_HINT_NO_CHANGE),
        ENTRY(REPO_PUSH_HINT_REMOTE_ACCESS_ERROR),
        ENTRY(REPO_PUSH_HINT_USER_ERROR),
        ENTRY(REPO_FILEPATH_UNACCEPTABLE),
        ENTRY(REPO_PULL_NO_TRUNK),
        ENTRY(REPO_SUBDIR_DELETE_ERROR),
        ENTRY(GIT_BRANCH_INVALID_NAME),
        ENTRY(FILE_NOT_EXISTS),
        ENTRY(FILE_ALREADY_EXISTS),
        ENTRY(FILE_INVALID_JSON),
        ENTRY(RESOURCE_TREE_INTERFACE_UNDEFINED),
        ENTRY(DEVICE_TREE_INTERFACE_UNDEFINED),
        ENTRY(RESOURCE_TREE_PATH_EXISTS),
        ENTRY(DDS_CHIP_NAME_EXISTS),
        ENTRY(DDS_CHIP_PATH_EXISTS),
        ENTRY(CSR_OBJECTS_REPEAT),
        ENTRY(CSR_OBJECTS_REPEAT_SUG),
        ENTRY(WORKSPACE_LIMIT_REACHED),
        ENTRY(WORKSPACE_CREATE_INACTIVE_LIMIT_REACHED),
        ENTRY(WORKSPACE_DELETE_INACTIVE_LIMIT_REACHED),
        ENTRY(WORKSPACE_NAME_EXISTS),
        ENTRY(WORKSPACE_PATH_HAS_BEEN_USED),
        ENTRY(WORKSPACE_INACTIVE_NAME_EXISTS),
        ENTRY(WORKSPACE_INACTIVE_NAME_NOT_EXISTS),
        ENTRY(WORKSPACE_NOT_EXISTS),
        ENTRY(WORKSPACE_DELETE_DEFAULT_ERROR),
        ENTRY(WORKSPACE_DELETE_BUSY),
        ENTRY(WORKSPACE_SWITCH_BUSY),
        ENTRY(WORKSPACE_INVALID_NAME),
        ENTRY(WORKSPACE_DEFAULT_ALREADY_SET),
        ENTRY(WORKSPACE_CURRENT_SET_ERROR),
        ENTRY(WORKSPACE_OPERATION_ERROR),
        ENTRY(WORKSPACE_CREATEPATH_ERROR),
        ENTRY(WORKSPACE_MANIFEST_ERROR),
        ENTRY(GRAMMAR_DATA_TYPE_ERR),
        ENTRY(GRAMMAR_DATA_TYPE_SUG),
        ENTRY(GRAMMAR_NONEMPTY_ERR),
        ENTRY(GRAMMAR_NONEMPTY_SUG),
        ENTRY(GRAMMAR_VALUE_ERR),
        ENTRY(GRAMMAR_VALUE_SUG),
        ENTRY(GRAMMAR_MAX_LENGTH_ERR),
        ENTRY(GRAMMAR_MAX_LENGTH_SUG),
        ENTRY(GRAMMAR_ENUM_ERR),
        ENTRY(GRAMMAR_ENUM_SUG),
        ENTRY(GRAMMAR_MAXIMUM_ERR),
        ENTRY(GRAMMAR_MAXIMUM_SUG),
        ENTRY(GRAMMAR_MINIMUM_ERR),
        ENTRY(GRAMMAR_MINIMUM_SUG),
        ENTRY(GRAMMAR_REQUIRED_KEY_ERR),
        ENTRY(GRAMMAR_REQUIRED_KEY_SUG),
        ENTRY(GRAMMAR_REQUIRED_KEY_ANYOF_ERR),
        ENTRY(GRAMMAR_REQUIRED_KEY_ANYOF_SUG),
        ENTRY(GRAMMAR_UNIQUE_IN_FILE_ERR),
        ENTRY(GRAMMAR_UNIQUE_IN_FILE_SUG),
        ENTRY(GRAMMAR_UNIQUE_GLOBAL_ERR),
        ENTRY(GRAMMAR_UNIQUE_GLOBAL_SUG),
        ENTRY(GRAMMAR_ADDITIONAL_PROP_ERR),
        ENTRY(GRAMMAR_ADDITIONAL_PROP_SUG),
        ENTRY(GRAMMAR_INVALID_JSON_SUG),
        ENTRY(GRAMMAR_UNIQUE_VALUES_ERR),
        ENTRY(GRAMMAR_UNIQUE_VALUES_SUG),
        ENTRY(MANIFEST_YAML_PARSE_ERROR),
        ENTRY(MANIFEST_CHANGE_BRANCH_ERROR),
        ENTRY(MANIFEST_CLONE_ERROR),
        ENTRY(MANIFEST_DEPLOY_ERROR),
        ENTRY(MANIFEST_DEPLOY_RESULT_ERROR),
        ENTRY(MANIFEST_CLONE_REPEAT_ERROR),
        ENTRY(MANIFEST_BRANCH_REPEAT_ERROR),
        ENTRY(MANIFEST_CODE_CHANGE_ERROR),
        ENTRY(MANIFEST_FIND_REPO_ERROR),
        ENTRY(MANIFEST_UPDATE_REPO_ERROR),
        ENTRY(MANIFEST_CHANEG_BRANCH_ERROR),
        ENTRY(MANIFEST_REPO_REMOTE_URL_ERROR),
        ENTRY(MANIFEST_REPO_REMOTE_BRANCH_ERROR),
        ENTRY(MANIFEST_PULL_DATA_ERROR),
        ENTRY(MANIFEST_PLINTH_FETCH_ERROR),
        ENTRY(MANIFEST_EMPTY_REPO_ERROR),
        ENTRY(MANIFEST_CLONE_PATH_ERROR),
        ENTRY(MANIFEST_BUILD_TASK_CONFLICT),
        ENTRY(MANIFEST_INVALID_BUILD_OPTION),
        ENTRY(MANIFEST_INVALID_PACKAGE_CODE),
        ENTRY(MANIFEST_BUILD_STATUS_ERROR),
        ENTRY(MANIFEST_SDK_MISSING),
        ENTRY(MANIFEST_LOG_MISSING),
        ENTRY(MANIFEST_REPO_INFO_ERROR),
        ENTRY(MANIFEST_BUILD_REPOS_ERROR),
        ENTRY(MODEL_REPO_MISSING),
        ENTRY(MODEL_CHECK_TASK_CONFLICT),
        ENTRY(MODEL_CHECK_FILE_TYPE_MISMATCH),
        ENTRY(COMMAND_EXEC_TIMEOUT),
        ENTRY(TASK_TIMEOUT),
        ENTRY(JSON_OBJECT_ERROR),
    };
    return ENTRIES;
}
#undef ENTRY

// Walks the text one character at a time: the lead byte gives the length, and the bytes after it
// must be continuation bytes. An empty text passes, which is why the main test checks for
// emptiness separately.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The leading bits select the length. For the bytes E6 96 87, E6 shifted right by 4 is
        // 0xE, so the length is 3. A continuation byte in lead position, such as 0x96, fits no
        // case and gives 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test must come before the inner loop, which would otherwise read past the end
        // when the last character is cut short.
        if (len == 0 || i + len > s.size()) {
            return false;
        }
        for (std::size_t j = 1; j < len; ++j) {
            // Continuation bytes have the top bits 10, so 0x96 masked with 0xC0 gives 0x80 and
            // passes.
            if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

// Numbers of the placeholders in `text`; a "%" without a digit before it yields 0.
std::set<int> placeholderNumbers(std::string_view text) {
    std::set<int> numbers;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        std::size_t start = i;
        // Steps back over the digits before the "%", so several digits form one number: for "12%"
        // start moves back two places and the result is 12, not 2.
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') {
            --start;
        }
        // If start has not moved there is no digit, and 0 is stored; this also keeps std::stoi
        // from being given an empty string, on which it throws. A set holding 0 equals none of the
        // permitted sets, so a stray "%" fails the test. Repeated placeholders count once.
        numbers.insert(start == i ? 0 : std::stoi(std::string(text.substr(start, i - start))));
    }
    return numbers;
}

}  // namespace

// Callers fill these texts with the sequence form, so placeholders must be "1%" alone or "1%" and
// "2%", and no "%" may stand anywhere else.
TEST(MessagesChTest, EveryTextIsFillableByTheBuilder) {
    std::set<std::string_view> keys;
    int withPlaceholders = 0;
    for (const auto& e : allEntries()) {
        // second is false when the key was already in the set, so a constant listed twice is
        // reported here by name.
        EXPECT_TRUE(keys.insert(e.key).second) << e.key;
        EXPECT_FALSE(e.text.empty()) << e.key;
        EXPECT_TRUE(isValidUtf8(e.text)) << e.key;
        const std::set<int> numbers = placeholderNumbers(e.text);
        // The whole set is compared, so "2%" without "1%" fails, as does a third placeholder.
        const bool oneOrTwo = numbers == std::set<int>{1} || numbers == std::set<int>{1, 2};
        EXPECT_TRUE(numbers.empty() || oneOrTwo) << e.key;
        // Texts without placeholders are not filled here, because the builder throws when given an
        // argument for them.
        if (numbers.empty()) {
            continue;
        }
        ++withPlaceholders;
        // The sample arguments contain no "%", so one found in the filled text can only come from
        // the message itself.
        std::vector<std::string> args = {"<a>"};
        if (numbers.count(2) != 0) {
            args.push_back("<b>");
        }
        const std::string filled = MessageBuilder::formatMessage(e.text, args);
        EXPECT_EQ(filled.find('%'), std::string::npos) << e.key;
    }
    // Counts distinct keys, so a duplicate row would lower it. With 80 of the 109 texts taking
    // arguments, 29 remain without placeholders.
    EXPECT_EQ(keys.size(), 109u);
    EXPECT_EQ(withPlaceholders, 80);
}

TEST(MessagesChTest, FilledTextsKeepTheirPunctuation) {
    struct Case {
        std::string_view text;
        std::vector<std::string> args;
        std::string expected;
    };
    // The expected texts fix details that are easy to lose, such as a full-width colon in one
    // message and an ASCII colon with a blank in another. In the first row the argument itself
    // contains "100%", which must come through unchanged and not be read as a placeholder. In the
    // DEVICE_TREE row the two interface names form a single argument.
    const Case cases[] = {
        {MessagesCh::REPO_CLONE_ERROR, {"core", "fatal: 100% lost"}, "仓库'core'拉取失败：fatal: 100% lost"},
        {MessagesCh::REPO_PUSH_ERROR, {"core", "rejected"}, "仓库'core'提交到个人仓失败: rejected"},
        {MessagesCh::REPO_PULL_ERROR, {"core", "conflict"}, "仓库'core'从主干仓同步失败: conflict"},
        {MessagesCh::MANIFEST_PLINTH_FETCH_ERROR, {"gantry"}, "gantry部署代码出现错误,请查看gantry日志信息"},
        {MessagesCh::DEVICE_TREE_INTERFACE_UNDEFINED, {"bmc.A, bmc.B"}, "接口 bmc.A, bmc.B 在设备树中没有定义"},
        {MessagesCh::REPO_NAME_CORRECTED, {"a", "b"}, "仓库'a'在 mds/service.json 配置的实际名称是'b'，已纠正"},
        {MessagesCh::MANIFEST_CHANEG_BRANCH_ERROR, {"x"}, "代码仓切换分支失败:x"},
        {MessagesCh::MANIFEST_CHANGE_BRANCH_ERROR, {"x"}, "manifest切换分支出现错误:x"},
        {MessagesCh::COMMAND_EXEC_TIMEOUT, {"git"}, "git命令执行超时"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBuilder::formatMessage(c.text, c.args), c.expected) << c.text;
    }
}

TEST(MessagesChTest, TextWithoutPlaceholderRefusesArguments) {
    for (std::string_view text : {MessagesCh::FILE_ALREADY_EXISTS, MessagesCh::TASK_TIMEOUT,
                                  MessagesCh::MODEL_REPO_MISSING, MessagesCh::REPO_PUSH_HINT_CONFLICT}) {
        // An empty argument list must give the text back unchanged, while a single surplus
        // argument must throw, so a caller has to know whether its message takes arguments.
        EXPECT_EQ(MessageBuilder::formatMessage(text, {}), text);
        EXPECT_THROW(MessageBuilder::formatMessage(text, {"x"}), std::runtime_error) << text;
    }
}
