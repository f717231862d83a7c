#include "base/task/consistency/round_findings.h"

#include <utility>

namespace base::task::consistency {

namespace {

using base::util::domain::Insert;
using base::util::domain::InsertBatch;

const std::string UNIQUE_CODE = "UniqueCode";

const std::string& codeOf(const std::vector<Insert>& row) {
    static const std::string NONE;
    for (const Insert& column : row) {
        if (column.key == UNIQUE_CODE) {
            return column.value;
        }
    }
    return NONE;
}

// The rows of a page, which a single row keeps in `insert` and more rows in `insertBatch` (where batches
// without entries are no rows, as the insert skips them).
std::vector<std::vector<Insert>> takeRows(base::util::domain::SqlContext& rows) {
    std::vector<std::vector<Insert>> out;
    if (rows.insertBatch.empty()) {
        if (!rows.insert.empty()) {
            out.push_back(std::move(rows.insert));
        }
        return out;
    }
    out.reserve(rows.insertBatch.size());
    for (InsertBatch& row : rows.insertBatch) {
        if (!row.list.empty()) {
            out.push_back(std::move(row.list));
        }
    }
    return out;
}

}  // namespace

void RoundFindings::store(PendingFindings& pending, const std::vector<Place>& places,
                          const std::function<std::vector<bool>(const PendingFindings&)>& store) {
    std::lock_guard<std::mutex> lock(mtx_);
    PendingFindings kept;
    // Per kept page, the codes of its rows and where each stands.
    std::vector<std::vector<std::pair<std::string, Stored>>> keptCodes;
    std::vector<PendingFindings::Page> pages = pending.takePages();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        base::util::domain::SqlContext rows;
        std::vector<std::pair<std::string, Stored>> codes;
        std::vector<std::vector<Insert>> taken = takeRows(pages[p].rows);
        for (std::size_t r = 0; r < taken.size(); ++r) {
            const Stored at{places.at(p), r};
            const std::string& code = codeOf(taken[r]);
            if (const auto held = codes_.find(code); held != codes_.end() && at < held->second) {
                continue;  // a later finding of the round holds the code
            }
            codes.emplace_back(code, at);
            rows.insertBatch.push_back({std::move(taken[r])});
        }
        if (!rows.insertBatch.empty()) {
            const std::size_t count = rows.insertBatch.size();
            kept.add(pages[p].ruleId, std::move(rows), count);
            keptCodes.push_back(std::move(codes));
        }
    }
    if (kept.pages().empty()) {
        return;
    }
    const std::vector<bool> stored = store(kept);
    for (std::size_t p = 0; p < keptCodes.size() && p < stored.size(); ++p) {
        if (!stored[p]) {
            continue;
        }
        // In row order: of rows of one code in a page, the last one stays.
        for (auto& [code, at] : keptCodes[p]) {
            codes_.insert_or_assign(std::move(code), at);
        }
    }
}

}  // namespace base::task::consistency
