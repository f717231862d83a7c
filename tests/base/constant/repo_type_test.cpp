/*
 * Checks how a repository kind compares with the type text of a service file: a kind equals its
 * own text alone, the untyped kind equals the empty text, and inequality is the negation of
 * equality. The first test crosses six kinds with six texts, the second uses texts that no kind
 * may equal, not even the untyped one.
 */
#include "base/constant/repo_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using base::constant::RepoType;

TEST(RepoTypeTest, MatchesTheServiceFileTypeText) {
    const std::vector<RepoType> kinds{RepoType::configuration, RepoType::library, RepoType::application,
                                      RepoType::tool,          RepoType::command, RepoType::untyped};
    struct Case {
        std::string type;  // "type" text of mds/service.json ("" when absent)
        RepoType::Value matching;
    };
    const Case cases[] = {
        {"configuration", RepoType::configuration},
        {"library", RepoType::library},
        {"application", RepoType::application},
        {"tool", RepoType::tool},
        {"command", RepoType::command},
        {"", RepoType::untyped},
    };
    for (const auto& c : cases) {
        for (const auto& kind : kinds) {
            // Both sides are answers of a comparison, so for each text the five other kinds are
            // checked for false as well as the one match for true.
            EXPECT_EQ(kind == c.type, kind == RepoType(c.matching)) << kind.toString() << " vs '" << c.type << "'";
            EXPECT_EQ(kind != c.type, !(kind == c.type));
        }
    }
}

TEST(RepoTypeTest, UnknownOrDifferentlyCasedTypesMatchNothing) {
    const std::vector<RepoType> kinds{RepoType::configuration, RepoType::library, RepoType::application,
                                      RepoType::tool,          RepoType::command, RepoType::untyped};
    for (const std::string type : {"Library", "service", " tool", "tools"}) {
        for (const auto& kind : kinds) {
            EXPECT_FALSE(kind == type) << kind.toString() << " vs '" << type << "'";
        }
    }
}
