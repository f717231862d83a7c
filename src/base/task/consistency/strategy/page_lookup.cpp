#include "base/task/consistency/strategy/page_lookup.h"

#include <algorithm>
#include <cstddef>

#include "base/util/sql_context.h"

namespace base::task::consistency::strategy {

namespace {

// Names per IN list: far below the statement's parameter limit.
constexpr std::size_t QUERY_CHUNK = 500;

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool likeContains(std::string_view text, std::string_view literal) {
    if (literal.empty()) {
        return true;
    }
    if (literal.size() > text.size()) {
        return false;
    }
    const auto equal = [](char a, char b) { return foldAscii(a) == foldAscii(b); };
    return std::search(text.begin(), text.end(), literal.begin(), literal.end(), equal) != text.end();
}

std::optional<std::unordered_set<std::string>> definedInterfaceNames(const base::dao::BaseDao& dao,
                                                                     const std::string& tableType,
                                                                     const std::vector<std::string>& names) {
    std::unordered_set<std::string> defined;
    for (std::size_t begin = 0; begin < names.size(); begin += QUERY_CHUNK) {
        const std::size_t end = std::min(names.size(), begin + QUERY_CHUNK);
        base::util::SqlContext query;
        query.select = {"DISTINCT IntfName"};
        query.appendWhere({{"TableType", tableType}},
                          {{"IntfName", std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(begin),
                                                                 names.begin() + static_cast<std::ptrdiff_t>(end))}});
        const auto rows = dao.getData(query);
        if (!rows.errorCode) {
            return std::nullopt;
        }
        for (const auto& row : rows.data) {
            const auto it = row.find("IntfName");
            if (it != row.end()) {
                defined.insert(it->second);
            }
        }
    }
    return defined;
}

}  // namespace base::task::consistency::strategy
