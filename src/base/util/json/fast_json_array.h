#pragma once
// FastJsonArray: the program's JSON array type, a wrapper that shares the array it wraps.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"

namespace base::util::json {

class FastJsonObject;
class FastJsonArray;

namespace json_detail {
// Ranges of texts (not a single text, which is a range of characters).
template <typename R>
concept TextRange = std::ranges::input_range<R> && !std::convertible_to<const R&, std::string_view> &&
                    std::convertible_to<std::ranges::range_reference_t<const R&>, std::string_view>;
// Ranges of FastJsonObject.
template <typename R>
concept ObjectRange = std::ranges::input_range<R> &&
    std::same_as<std::remove_cvref_t<std::ranges::range_reference_t<const R&>>, FastJsonObject>;
// Ranges of integers (characters and Bools excluded).
template <typename R>
concept IntRange =
    std::ranges::input_range<R> && std::integral<std::remove_cvref_t<std::ranges::range_reference_t<const R&>>> &&
    !std::same_as<std::remove_cvref_t<std::ranges::range_reference_t<const R&>>, bool> &&
    !std::same_as<std::remove_cvref_t<std::ranges::range_reference_t<const R&>>, char>;
// Helpers shared by both wrappers.
JsonValue wrappedObjectValue(const FastJsonObject& obj);
JsonArrayPtr newStringArray(std::vector<std::string> texts);
}  // namespace json_detail

// Walks items one by one; next() gives every item, of any kind, then nothing.
class FastJsonArrayIterator {
  public:
    explicit FastJsonArrayIterator(JsonArrayPtr arr) : arr_(std::move(arr)) {}
    std::optional<JsonValue> next();

  private:
    JsonArrayPtr arr_;
    std::size_t iter_ = 0;
};

class FastJsonArray {
  public:
    FastJsonArray();
    // Wraps the array `jsonVal` holds (shared); another kind throws JsonKindError.
    explicit FastJsonArray(const JsonValue& jsonVal);
    explicit FastJsonArray(JsonArrayPtr arr);
    // A new array of the wrapped objects themselves (shared).
    template <json_detail::ObjectRange R>
    explicit FastJsonArray(const R& items) : FastJsonArray() {
        for (const FastJsonObject& o : items) {
            arr_->push_back(json_detail::wrappedObjectValue(o));
        }
    }
    // A new array of string values.
    template <json_detail::TextRange R>
    explicit FastJsonArray(const R& items) : FastJsonArray() {
        appendAll(items);
    }
    FastJsonArray(std::initializer_list<std::string_view> items);
    // The array stored in a file. With requireExists false a missing file gives an empty array; a file
    // that is not a JSON array throws std::runtime_error "Invalid json array in file '<name>': ...".
    FastJsonArray(const std::filesystem::path& filePath, bool requireExists);

    // (true, array) or (false, empty array) when the text is not JSON or not an array.
    static std::pair<bool, FastJsonArray> tryParse(std::string_view jsonString);
    static std::pair<bool, FastJsonArray> tryParse(const std::string& jsonString);
    static std::pair<bool, FastJsonArray> tryParse(const char* jsonString);
    // A missing file with requireExists false gives (true, empty array); read failures are passed on.
    static std::pair<bool, FastJsonArray> tryParse(const std::filesystem::path& filePath, bool requireExists = true);

    std::int64_t size() const { return static_cast<std::int64_t>(arr_->size()); }
    bool isEmpty() const { return arr_->empty(); }

    // Each add appends one item and returns this wrapper for chaining.
    FastJsonArray& add(const JsonValue& value);
    FastJsonArray& add(std::nullptr_t) { return add(JsonValue()); }
    template <std::same_as<bool> B>
    FastJsonArray& add(B value) {
        return add(JsonValue(static_cast<bool>(value)));
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) FastJsonArray& add(T value) { return add(JsonValue(value)); }
    template <std::floating_point T>
    FastJsonArray& add(T value) {
        return add(JsonValue(static_cast<double>(value)));
    }
    FastJsonArray& add(const char* value);
    FastJsonArray& add(std::string_view value);
    FastJsonArray& add(const std::string& value);
    FastJsonArray& add(const FastJsonObject& value);
    // ONE item: an array holding these values.
    FastJsonArray& add(std::vector<JsonValue> value);
    // ONE item: an array of string values.
    template <json_detail::TextRange R>
    FastJsonArray& add(const R& value) {
        std::vector<std::string> texts;
        for (const auto& t : value) {
            texts.emplace_back(std::string_view(t));
        }
        return add(JsonValue(json_detail::newStringArray(std::move(texts))));
    }
    // Each text as an item of its own.
    template <json_detail::TextRange R>
    void appendAll(const R& value) {
        for (const auto& t : value) {
            arr_->push_back(JsonValue(std::string_view(t)));
        }
    }

    // String items in order; other kinds skipped.
    std::vector<std::string> toStringArray() const;
    std::vector<std::string> toStringArrayList() const { return toStringArray(); }
    // Object items in order, each shared; other kinds skipped.
    std::vector<FastJsonObject> toObjectArrayList() const;
    // The wrapped array's own items, live.
    std::vector<JsonValue>& getItems() const { return arr_->items(); }
    // The item, or nothing when index is negative or not below size().
    std::optional<JsonValue> get(std::int64_t index) const;
    // The item; out of range throws std::runtime_error "Index '<index>' out of bound in json array".
    const JsonValue& operator[](std::int64_t index) const;
    const JsonArrayPtr& asArray() const { return arr_; }
    FastJsonArrayIterator iterator() const { return FastJsonArrayIterator(arr_); }
    // Range-for gives every item.
    auto begin() const { return arr_->items().begin(); }
    auto end() const { return arr_->items().end(); }

    // Compact text (HTTP bodies).
    std::string toString() const;
    // Indented text with 4 spaces (files).
    std::string toJsonString() const;
    // The indented text of an array of these objects that stands at nesting level `depth` of a file (as
    // toJsonString gives it at level 0), for items[begin, end), as parts to be written one after another,
    // never joined in memory: "[" when begin is 0, one part per item with the separator and indentation
    // before it, and the closing bracket when end is items.size(); nothing for an empty range, "[]" alone for no
    // items at all. The parts of consecutive ranges make the whole text. The items are written side by side.
    static std::vector<std::string> indentedParts(const std::vector<FastJsonObject>& items, std::int64_t depth,
                                                  std::size_t begin, std::size_t end);
    // Replaces the file (FileOperate::writeFileReplacing) with `before`, the indented text of the items as an
    // array at level `depth`, then `after`, made and written a part of the items at a time: never held whole.
    static void writeIndented(const std::filesystem::path& file, const std::vector<FastJsonObject>& items,
                              std::int64_t depth = 0, const std::string& before = "", const std::string& after = "");

    // Searches string items (unless onlyObjectKeys), and keys and strings of nested objects and arrays.
    bool findString(std::string_view target, bool onlyObjectKeys = false) const;
    // True when some item has the same compact text as `target`.
    bool findInValues(const JsonValue& target) const;
    // Pre-order walk: this array (for type array), then each item; objects and arrays are descended into.
    void traverse(JsonDataType targetType, const std::function<void(const JsonValue&)>& callback) const;

  private:
    JsonArrayPtr arr_;
};

}  // namespace base::util::json

#include "base/util/json/fast_json_object.h"
