/*
 * Checks the process-wide list of inputs that a run could not read or parse, filled directly by
 * the tests and indirectly by file reads. The list is shared static state: recording is switched
 * on once by enable(), and clear() empties the entries but leaves recording on. The tests
 * therefore clear before they count, and the test of the disabled state needs to run before the
 * others.
 */
#include "base/util/domain/unread_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/files/file_operate.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::util::domain::UnreadInputs;
using base::util::files::FileOperate;
using Kind = UnreadInputs::Kind;

// Leaves the reasons out, since the wording of a system error is not what the tables compare.
std::vector<std::pair<Kind, std::string>> collected() {
    std::vector<std::pair<Kind, std::string>> out;
    for (const auto& e : UnreadInputs::entries()) {
        out.emplace_back(e.kind, e.path);
    }
    return out;
}

// Nothing in this process may have called enable() before this test; the tests below do so and do
// not switch it off.
TEST(UnreadInputsTest, OffUntilEnabled) {
    UnreadInputs::addUnreadable("/x", "r");
    EXPECT_FALSE(UnreadInputs::enabled());
    EXPECT_TRUE(UnreadInputs::entries().empty());
}

TEST(UnreadInputsTest, ReadingRecordsWhatItCouldNotRead) {
    UnreadInputs::enable();
    test::TempDir dir;
    // A name of 300 characters and more is over the usual limit of 255 bytes, so the open fails
    // for another reason than a missing file and has to be recorded.
    const std::string tooLong = dir.str() + "/" + std::string(300, 'n') + ".json";
    const fs::path big = dir.write("big.sr", "");
    fs::resize_file(big, static_cast<std::uintmax_t>(base::constant::READ_FILE_MAX_SIZE) + 1);
    struct Case {
        std::string path;
        std::vector<std::pair<Kind, std::string>> expected;
    };
    const std::vector<Case> cases = {
        {dir.write("ok.json", "{}").string(), {}},
        {dir.str() + "/missing.json", {}},  // a missing file is the caller's business
        {dir.write("bad.json", "\xff").string(), {{Kind::Unparsable, dir.str() + "/bad.json"}}},
        {big.string(), {{Kind::Unreadable, big.string()}}},
        {tooLong, {{Kind::Unreadable, tooLong}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        UnreadInputs::clear();
        // Whether the read throws does not matter here, only what it left in the list.
        try {
            FileOperate::readFile(c.path);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(collected(), c.expected);
    }
    UnreadInputs::clear();
    UnreadInputs::addUnparsable("/b", "first");
    UnreadInputs::addUnparsable("/b", "second");
    UnreadInputs::addUnreadable("/c", "r");
    const auto entries = UnreadInputs::entries();
    ASSERT_EQ(entries.size(), 2u);
    // "/c" was added last but comes out first, so entries are not in the order of adding. The
    // second report of "/b" is dropped and the first reason stays.
    EXPECT_EQ(entries[0].path, "/c");
    EXPECT_EQ(entries[1].reason, "first");
    UnreadInputs::clear();
}

// A folder that could not be read says it for everything below it: the files the run then failed to open there
// are not named again, other entries are.
TEST(UnreadInputsTest, WhatLiesBelowAnUnreadableFolderIsLeftOut) {
    UnreadInputs::enable();
    UnreadInputs::clear();
    UnreadInputs::addUnreadable("/w/vpd", "Permission denied");
    UnreadInputs::addUnreadable("/w/vpd/mds/model.json", "Permission denied");
    UnreadInputs::addUnparsable("/w/vpd/x.sr", "bad");
    // "/w/vpd_v2" begins with the text "/w/vpd" but does not lie below that folder, so it stays.
    // Entries below the folder go whichever kind they are, and the relative "mds" covers its own
    // files in the same way.
    UnreadInputs::addUnreadable("/w/vpd_v2/mds/model.json", "Permission denied");
    UnreadInputs::addUnreadable("mds", "Permission denied");
    UnreadInputs::addUnreadable("mds/service.json", "Permission denied");
    EXPECT_EQ(collected(), (std::vector<std::pair<Kind, std::string>>{{Kind::Unreadable, "/w/vpd"},
                                                                      {Kind::Unreadable, "/w/vpd_v2/mds/model.json"},
                                                                      {Kind::Unreadable, "mds"}}));
    UnreadInputs::clear();
}

}  // namespace
