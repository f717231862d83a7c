#include "base/util/files/temp_name.h"

#include <gtest/gtest.h>

#include <string>

namespace base::util::files {
namespace {

TEST(TempNameTest, OnlyWhatTheTemplateGivesIsATempName) {
    struct Case {
        std::string name;
        std::string prefix;
        std::string suffix;
        bool expected;
    };
    const Case cases[] = {
        {"kestrel-pack-a1B2c3", "kestrel-pack-", "", true},   {"kestrel-pack-ZZ0099", "kestrel-pack-", "", true},
        {"kestrel-pack-a-b_c.", "kestrel-pack-", "", false},  {"kestrel-pack-a1B2c", "kestrel-pack-", "", false},
        {"kestrel-pack-a1B2c3d", "kestrel-pack-", "", false}, {"kestrel-pack-a1B 23", "kestrel-pack-", "", false},
        {"other-pack-a1B2c3", "kestrel-pack-", "", false},    {"check_a1B2c3.lock", "check_", ".lock", true},
        {"check_a1B2c3.tmp", "check_", ".lock", false},       {"check_a1B2c.lock", "check_", ".lock", false},
        {"check_a1B2c3x.lock", "check_", ".lock", false},     {"", "check_", ".lock", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTempName(c.name, c.prefix, c.suffix), c.expected);
    }
    EXPECT_EQ(tempNameTemplate("kestrel-pack-"), "kestrel-pack-XXXXXX");
    EXPECT_EQ(tempNameTemplate(".check_", ".lock"), ".check_XXXXXX.lock");
}

}  // namespace
}  // namespace base::util::files
