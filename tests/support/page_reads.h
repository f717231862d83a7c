#pragma once
// A parser's rows read page by page, as the consistency task reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "base/task/parser/parser_base.h"
#include "base/task/parser/parser_context.h"

namespace test {

// Reads pages of context.pageSize rows (offset page * pageSize) until a page is empty or a read fails, which
// fails the test; hands each page with its number, from 0, to onPage.
inline void readPages(
    base::task::parser::ParserBase& parser, base::task::parser::ParserContext& context,
    const std::function<void(std::int64_t page, const base::util::KestrelResult<base::util::domain::SqlRow>& rows)>&
        onPage) {
    for (std::int64_t page = 0;; ++page) {
        context.offSet = page * context.pageSize;
        const auto rows = parser.readData(context);
        EXPECT_TRUE(rows.errorCode) << rows.msg;
        if (!rows.errorCode || rows.data.empty()) {
            return;
        }
        onPage(page, rows);
    }
}

}  // namespace test
