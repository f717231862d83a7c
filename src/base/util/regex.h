#pragma once
// Regular expressions through PCRE2 (8-bit, UTF-8 aware).
//
// A Regex is compiled once and may then be used from any number of threads at the same time;
// copies share the compiled pattern. Every match runs under a match limit and a depth limit so
// that hostile patterns or inputs (they come from model and rule files) cannot hang the program.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace base::util {

// A pattern that does not compile, or a match that fails inside the engine.
class RegexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A match that gave up because it hit the match or depth limit.
class RegexLimitError : public RegexError {
  public:
    using RegexError::RegexError;
};

// Whether the matches of a pattern may run on PCRE2's JIT compiler, whose own limits count otherwise than
// the interpreter's.
enum class RegexJit {
    // Every match runs on the interpreter.
    off,
    // For a pattern whose cost grows at most linearly with the input (no repeat inside a repeat, no two
    // repeats that can trade characters): a search of an input of at most JIT_MAX_INPUT bytes runs on the
    // JIT, where the interpreter could not reach its limits either, so the outcome is the same. Longer
    // inputs, anchored matches and a JIT run that stops at its own limits go to the interpreter.
    linearShortInputs,
};

struct RegexLimits {
    // Upper bound on the engine's backtracking steps of one whole call: an unanchored search or a
    // walk over all matches shares it among its start positions (each gets at least 10,000).
    std::uint32_t matchLimit = 10'000'000;
    // Upper bound on the nesting of backtracking points (bounds the heap a match may use).
    std::uint32_t depthLimit = 250'000;
};

// One match of a walk as views into the input, valid during the callback only; copies nothing.
class RegexMatchView {
  public:
    std::size_t position() const { return begin(0); }
    std::size_t length() const { return group(0).size(); }
    // Number of capture groups of the pattern (group 0 not counted).
    std::size_t groupCount() const { return groups_ - 1; }
    // True when group k took part in the match; false for k beyond the pattern's groups.
    bool matched(std::size_t k) const { return k < groups_ && begin(k) != UNSET && ovector_[2 * k + 1] >= begin(k); }
    // Text of group k (0 = whole match); "" when it took no part or k is beyond the groups.
    std::string_view group(std::size_t k) const {
        return matched(k) ? input_.substr(begin(k), ovector_[2 * k + 1] - begin(k)) : std::string_view();
    }

  private:
    friend class Regex;
    static constexpr std::size_t UNSET = ~static_cast<std::size_t>(0);
    RegexMatchView(std::string_view input, const std::size_t* ovector, std::size_t groups)
        : input_(input), ovector_(ovector), groups_(groups) {}
    std::size_t begin(std::size_t k) const { return ovector_[2 * k]; }

    std::string_view input_;
    const std::size_t* ovector_;
    std::size_t groups_;
};

// One match: the whole match (group 0) and the pattern's capture groups. Texts are copies, so a
// match stays valid after the input is gone.
class RegexMatch {
  public:
    // The text of the whole match.
    const std::string& str() const { return groups_[0]; }
    // Byte offset and length of the whole match in the input.
    std::size_t position() const { return offsets_[0]; }
    std::size_t length() const { return groups_[0].size(); }

    // Number of capture groups of the pattern (group 0 not counted).
    std::size_t groupCount() const { return groups_.size() - 1; }
    // True when group k took part in the match; false for k beyond the pattern's groups.
    bool matched(std::size_t k) const { return k < groups_.size() && set_[k]; }
    // Text of group k (0 = whole match); "" when it took no part or k is beyond the groups.
    std::string group(std::size_t k) const { return k < groups_.size() ? groups_[k] : std::string(); }
    // Byte offset of group k in the input; std::string::npos when it took no part.
    std::size_t groupPosition(std::size_t k) const { return matched(k) ? offsets_[k] : std::string::npos; }

  private:
    friend class Regex;
    std::vector<std::string> groups_;
    std::vector<std::size_t> offsets_;
    std::vector<bool> set_;
};

class Regex {
  public:
    // Compiles with the default options (case-sensitive, no multi-line mode). Throws RegexError
    // whose message holds the pattern, PCRE2's error text and the error offset.
    explicit Regex(std::string_view pattern, RegexLimits limits = {}, RegexJit jit = RegexJit::off);

    // The longest input a RegexJit::linearShortInputs pattern searches on the JIT: with a match limit of at
    // least 10,000 every start position of such an input gets 10,000 interpreter steps or more, over twice
    // its length.
    static constexpr std::size_t JIT_MAX_INPUT = 4096;

    const std::string& pattern() const;
    const RegexLimits& limits() const;
    // Number of capture groups of the pattern.
    std::size_t captureCount() const;

    // True when the whole input matches (anchored at both ends).
    bool fullMatch(std::string_view input) const;
    // True when the pattern matches anywhere in the input.
    bool search(std::string_view input) const;

    // The whole-input match with its groups, or nothing.
    std::optional<RegexMatch> matchFull(std::string_view input) const;
    // The first match at or after byte offset `start`, or nothing.
    std::optional<RegexMatch> find(std::string_view input, std::size_t start = 0) const;
    // All non-overlapping matches, left to right (an empty match advances by one character).
    std::vector<RegexMatch> findAll(std::string_view input) const;
    // Calls `callback` for each match, left to right; an exception from it stops the walk.
    void forEachMatch(std::string_view input, const std::function<void(const RegexMatch&)>& callback) const;
    // The first match's groups 1 to captureCount() as views into input ("" for a group that took no part);
    // false, with groups empty, when there is no match. Copies nothing.
    bool findGroups(std::string_view input, std::vector<std::string_view>& groups) const;
    // The same walk giving each match as views into input.
    void forEachMatchView(std::string_view input, const std::function<void(const RegexMatchView&)>& callback) const;
    // The same walk giving only the byte range of each whole match (no groups are copied).
    void forEachMatchRange(std::string_view input,
                           const std::function<void(std::size_t begin, std::size_t end)>& callback) const;

    // Matching throws RegexLimitError when a limit is hit and RegexError on other engine failures.

  private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace base::util
