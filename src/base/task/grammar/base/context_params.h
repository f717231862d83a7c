#pragma once
// Named message parameters, each a stack of texts: the top value fills "${Name}" in base-rule messages.
// Nested scopes push and pop the same name, so an inner value shadows an outer one and restores it.
// Nothing here fails: popping or reading a name without a value does nothing or gives none.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace base::task::grammar::base {

class ContextParamsIterator;

class ContextParams {
  public:
    // Hashes as std::hash<std::string> does, so names can be looked up by view without a copy.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using Stacks = std::unordered_map<std::string, std::vector<std::string>, NameHash, std::equal_to<>>;

    ContextParams() = default;
    // A copy or a move starts with no recent names: they point into the stacks of their own object.
    ContextParams(const ContextParams& other);
    ContextParams(ContextParams&& other) noexcept;
    ContextParams& operator=(const ContextParams& other);
    ContextParams& operator=(ContextParams&& other) noexcept;
    ~ContextParams() = default;

    // An empty key is ignored.
    void push(std::string_view key, const std::string& value);
    // Removes the top value; a name whose stack empties stays known without a value.
    void pop(std::string_view key);
    // The top value; none for an empty key, an unknown name or an empty stack.
    std::optional<std::string> get(std::string_view key) const;
    // The same without a copy: null where get gives none; valid until the name is pushed or popped again.
    const std::string* top(std::string_view key) const;
    void clear();
    // The stack of a name (made empty when unknown), for callers that push and pop one name often;
    // valid until clear().
    std::vector<std::string>& stackOf(const std::string& key);
    // Pushes the top value of every name that has one onto the same name of target.
    void copyTo(ContextParams& target) const;
    // Pops, once, every name of target that has a value here.
    void removeFrom(ContextParams& target) const;
    // (name, top value) of the names that have a value, in no fixed order.
    ContextParamsIterator iterator() const;
    // Taken anew by every push, pop, clear, copy, move and assignment, and never the same for two states
    // of any objects of the process: a reader that worked something out from the values may keep it while
    // the stamp is the same. Changes made through a stack of stackOf do not move it.
    std::uint64_t stamp() const { return stamp_; }

  private:
    void forgetRecent() const;
    static std::uint64_t freshStamp();

    Stacks stacks_;
    std::uint64_t stamp_ = freshStamp();
    // The stacks of the last few names read, so that rules reading the same names at every node hash them
    // once: a stack stays where it is until clear().
    struct Recent {
        std::string name;
        const std::vector<std::string>* stack = nullptr;
    };
    mutable std::array<Recent, 4> recent_{};
    mutable std::size_t nextRecent_ = 0;
};

class ContextParamsIterator {
  public:
    explicit ContextParamsIterator(const ContextParams::Stacks& stacks);
    // The next name with a value and its top value; none at the end.
    std::optional<std::pair<std::string, std::string>> next();

  private:
    ContextParams::Stacks::const_iterator it_;
    ContextParams::Stacks::const_iterator end_;
};

}  // namespace base::task::grammar::base
