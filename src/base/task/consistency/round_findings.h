#pragma once
// The findings of one round of files whose rules check side by side, each rule on a thread of its own: every
// rule stores what it found as it goes, so that no round holds all its findings at once, and the round still
// ends with the rows a store of one rule after another, file by file, would leave. That order decides only
// between findings of one unique code (the later one stays), so each code stored is remembered with its place
// in that order, and a finding placed before the one its code holds is not stored over it.
#include <compare>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/task/consistency/pending_findings.h"

namespace base::task::consistency {

class RoundFindings {
  public:
    // Where a page of findings stands in the round's order: its file's place in the round, the rule's place in
    // the file's rule list, and the page's place among the rule's pages of that file.
    struct Place {
        std::size_t file = 0;
        std::size_t rule = 0;
        std::size_t page = 0;
        auto operator<=>(const Place&) const = default;
    };

    // Stores the pages of `pending` (places[i] the place of its page i, every page of one rule, in the round's
    // order) through `store`, which answers per page it is given whether that page was stored: the rows a
    // finding of a later place already holds the code of are left out first, and the codes of the pages stored
    // are remembered. The stores of the round take turns. Takes the pages out of `pending`.
    void store(PendingFindings& pending, const std::vector<Place>& places,
               const std::function<std::vector<bool>(const PendingFindings&)>& store);

  private:
    // A stored row: its page's place, then its place in the page.
    struct Stored {
        Place place;
        std::size_t row = 0;
        auto operator<=>(const Stored&) const = default;
    };
    std::mutex mtx_;
    std::unordered_map<std::string, Stored> codes_;
};

}  // namespace base::task::consistency
