/*
 * Queues pages of findings in arrival order with their row total and the time of the first one,
 * from which due tells whether to store. takePages moves out the pages alone, so the checked files
 * stay listed until clear. Nothing here locks, so threads sharing an object need a lock of their
 * own.
 */
#include "base/task/consistency/pending_findings.h"

#include <utility>

namespace base::task::consistency {

void PendingFindings::add(const std::string& ruleId, base::util::domain::SqlContext rows, std::size_t findings) {
    add(ruleId, std::move(rows), findings, std::chrono::steady_clock::now());
}

void PendingFindings::add(const std::string& ruleId, base::util::domain::SqlContext rows, std::size_t findings,
                          std::chrono::steady_clock::time_point now) {
    if (pages_.empty()) {
        firstAdded_ = now;
    }
    pages_.push_back({ruleId, std::move(rows)});
    rows_ += findings;
    // The page is queued and counted before the callback runs, so the callback can take it too:
    // 480 rows waiting plus 30 make 510 and trigger it.
    if (whenFull_ && rows_ >= MAX_ROWS) {
        whenFull_();
    }
}

void PendingFindings::append(PendingFindings&& other) {
    if (other.pages_.empty()) {
        return;
    }
    if (pages_.empty()) {
        firstAdded_ = other.firstAdded_;
    }
    pages_.reserve(pages_.size() + other.pages_.size());
    for (Page& page : other.pages_) {
        pages_.push_back(std::move(page));
    }
    rows_ += other.rows_;
    other.clear();
}

std::vector<PendingFindings::Page> PendingFindings::takePages() {
    std::vector<Page> pages = std::move(pages_);
    pages_.clear();
    rows_ = 0;
    return pages;
}

bool PendingFindings::due() const {
    return due(std::chrono::steady_clock::now());
}

bool PendingFindings::due(std::chrono::steady_clock::time_point now) const {
    return pages_.empty() || rows_ >= MAX_ROWS || now - firstAdded_ >= MAX_DELAY;
}

void PendingFindings::clear() {
    pages_.clear();
    files_.clear();
    rows_ = 0;
}

}  // namespace base::task::consistency
