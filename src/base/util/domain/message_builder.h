#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::util::domain {

// Placeholder values keyed by placeholder number, visited in insertion order.
// Putting a key that is already present replaces its value and keeps its place.
class MessageArgMap {
  public:
    using Entry = std::pair<std::int64_t, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    MessageArgMap() = default;
    MessageArgMap(std::initializer_list<Entry> entries);

    MessageArgMap& put(std::int64_t key, std::string value);
    // Value under `key`, or nullptr when the key is absent.
    const std::string* find(std::int64_t key) const;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

  private:
    std::vector<Entry> entries_;
};

// Fills numbered placeholders ("1%", "2%", ...) of message templates and collects report lines.
//
// A placeholder is the longest run of decimal digits directly followed by "%": in "11%" it is
// placeholder 11, never placeholder 1. All placeholders are filled in one left-to-right pass over
// the template, so text brought in by an argument (a "100%" in a git message) is never rescanned.
// Formatting failures are thrown as std::runtime_error.
class MessageBuilder {
  public:
    // Most arguments the sequence form takes.
    static constexpr std::size_t MAX_ARGS = 10;

    MessageBuilder() = default;

    // Appends `message` unchanged.
    MessageBuilder& add(std::string_view message);
    // Appends formatMessage(format, args); on failure nothing is appended.
    MessageBuilder& add(std::string_view format, const std::vector<std::string>& args);
    // Braced argument lists ("{}", {"a", "b"}) pick the sequence form.
    MessageBuilder& add(std::string_view format, std::initializer_list<std::string> args);
    // Appends formatMessage(msg, args, ignoreIndex); on failure nothing is appended.
    MessageBuilder& add(std::string_view msg, const MessageArgMap& args, bool ignoreIndex = false);

    // The lines in the order added, joined with `delimiter`.
    std::string toString(std::string_view delimiter = "; ") const;
    bool isEmpty() const { return lines_.empty(); }
    std::int64_t size() const { return static_cast<std::int64_t>(lines_.size()); }

    // Placeholder i gets args[i-1]. Fails with "Failed to format message, incorrect number of
    // arguments" when `msg` lacks the placeholder of some argument or more than MAX_ARGS are given.
    // Placeholders without an argument stay in the text.
    static std::string formatMessage(std::string_view msg, const std::vector<std::string>& args);
    // The same appended to out; on failure out is unchanged.
    static void appendMessage(std::string& out, std::string_view msg, const std::vector<std::string>& args);
    static std::string formatMessage(std::string_view msg, std::initializer_list<std::string> args);
    // Placeholder k gets the value under key k. Fails with "Failed to format message, placeholder
    // not found" when `msg` lacks the placeholder of a key, unless `ignoreIndex` is true.
    static std::string formatMessage(std::string_view msg, const MessageArgMap& args, bool ignoreIndex = false);
    // Placeholder `index` gets `arg`; fails with "Failed to format message, placeholder not found"
    // when `msg` lacks it.
    static std::string formatMessage(std::string_view msg, std::int64_t index, std::string_view arg);
    // As the sequence form, with every empty argument shown as "空".
    static std::string formatMessageCh(std::string_view msg, const std::vector<std::string>& args);

  private:
    std::vector<std::string> lines_;
};

}  // namespace base::util::domain
