#pragma once
// Look-ups a rule makes once for a whole page of source rows instead of once per row.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/dao/base_dao.h"

namespace base::task::consistency::strategy {

// What LIKE '%<literal>%' (literal escaped) answers in SQL: the text holds the literal, ASCII letters
// compared regardless of case.
bool likeContains(std::string_view text, std::string_view literal);

// The names among `names` that rows of the interface-name table (its "IntfName" column) hold for the tree
// type ("TableType"); read in chunks well below the statement's parameter limit. nullopt when a read fails.
std::optional<std::unordered_set<std::string>> definedInterfaceNames(const base::dao::BaseDao& dao,
                                                                     const std::string& tableType,
                                                                     const std::vector<std::string>& names);

}  // namespace base::task::consistency::strategy
