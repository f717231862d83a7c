#pragma once
// What reading a stored JSON text gave, kept per distinct text: the rules read the same column texts again
// and again (properties written alike across a model, a row's list read by the page and by the row), and
// reading a text again answers what it answered the first time, a value or the very exception it threw.
#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace base::task::consistency::strategy {

template <class Value>
class TextMemo {
  public:
    struct Outcome {
        Value value{};
        std::exception_ptr error;
    };

    // textMax: longer texts are read every time; the memo starts again once it holds entriesMax texts or
    // texts of more than bytesMax bytes in all.
    explicit TextMemo(std::size_t textMax = 1024, std::size_t entriesMax = 16384,
                      std::size_t bytesMax = std::numeric_limits<std::size_t>::max())
        : textMax_(textMax), entriesMax_(entriesMax), bytesMax_(bytesMax) {}

    // What read(text) answers or throws (kept in the outcome's error); read runs once per kept text. The
    // answer stays valid until the next call.
    template <class Read>
    const Outcome& get(const std::string& text, Read&& read) {
        const bool kept = text.size() <= textMax_;
        if (kept) {
            if (const auto known = known_.find(text); known != known_.end()) {
                return known->second;
            }
        }
        Outcome outcome;
        try {
            outcome.value = read(text);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        if (!kept) {
            uncached_ = std::move(outcome);
            return uncached_;
        }
        if (known_.size() >= entriesMax_ || bytes_ + text.size() > bytesMax_) {
            clear();
        }
        bytes_ += text.size();
        return known_.emplace(text, std::move(outcome)).first->second;
    }

    void clear() {
        known_.clear();
        bytes_ = 0;
    }

  private:
    std::size_t textMax_;
    std::size_t entriesMax_;
    std::size_t bytesMax_;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, Outcome> known_;
    Outcome uncached_;
};

}  // namespace base::task::consistency::strategy
