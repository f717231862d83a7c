#pragma once
// FastJsonObject: the program's JSON object type, a wrapper that shares the object it wraps.
//
// Wrappers of one object, and the object that contains it, see each other's changes; nothing here
// copies a value. Members keep document order (see JsonObject).
//
// Failures: JSON text that does not parse throws JsonParseError; a value of the wrong kind throws
// JsonKindError; a missing key in a required read throws std::runtime_error
// "Missing key '<key>' in json object" through the virtual operator[], and a value a required read
// cannot give goes through the virtual refuseValue; subclasses override both.
//
// Note on overloads: a std::string argument is JSON text; pass a std::filesystem::path for a file.
#include <concepts>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/util/httplib_fwd.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"

namespace base::util {
class Regex;
}  // namespace base::util

namespace base::util::json {

class FastJsonObject;
class FastJsonObjectRange;

namespace json_detail {
// Ranges of (key, value) pairs whose value converts to a JsonValue (text, numbers, JsonValue ...).
template <typename R>
concept FieldRange = std::ranges::input_range<R> && requires(std::ranges::range_reference_t<const R&> p) {
    { p.first } -> std::convertible_to<std::string_view>;
    JsonValue(p.second);
};
}  // namespace json_detail

// Walks the object-valued members only, in member order.
class FastJsonObjectIterator {
  public:
    explicit FastJsonObjectIterator(JsonObjectPtr obj);
    std::optional<std::pair<std::string, FastJsonObject>> next();

  private:
    JsonObjectPtr obj_;
    JsonObject::iterator iter_;
};

class FastJsonObject {
  public:
    // A new empty object.
    FastJsonObject();
    // Wraps the object `jsonVal` holds (shared); another kind throws JsonKindError.
    explicit FastJsonObject(const JsonValue& jsonVal);
    explicit FastJsonObject(JsonObjectPtr obj);
    // Parses JSON text that must be an object (JsonParseError / JsonKindError).
    explicit FastJsonObject(std::string_view jsonString);
    explicit FastJsonObject(const std::string& jsonString);
    explicit FastJsonObject(const char* jsonString);
    // The request body, parsed as the text constructor does.
    explicit FastJsonObject(const httplib::Request& req);
    // The object stored in a file. With requireExists false a missing file gives an empty object; file read
    // failures are passed on; content that is not a JSON object throws std::runtime_error
    // "Invalid json object in file '<last path component>': <reader message>".
    FastJsonObject(const std::filesystem::path& filePath, bool requireExists);
    // Members in list order; a repeated key keeps its first place and takes the last value. Values are shared.
    template <json_detail::FieldRange R>
    explicit FastJsonObject(const R& fields) : FastJsonObject() {
        for (const auto& p : fields) {
            obj_->put(std::string_view(p.first), JsonValue(p.second));
        }
    }
    FastJsonObject(std::initializer_list<std::pair<std::string_view, JsonValue>> fields);

    FastJsonObject(const FastJsonObject&) = default;
    FastJsonObject(FastJsonObject&&) noexcept = default;
    FastJsonObject& operator=(const FastJsonObject&) = default;
    FastJsonObject& operator=(FastJsonObject&&) noexcept = default;
    virtual ~FastJsonObject() = default;

    // (true, object), or (false, empty object) when the text is not JSON or not an object.
    static std::pair<bool, FastJsonObject> tryParse(std::string_view jsonString);
    static std::pair<bool, FastJsonObject> tryParse(const std::string& jsonString);
    static std::pair<bool, FastJsonObject> tryParse(const char* jsonString);
    // A missing file with requireExists false gives (true, empty object); read failures are passed on.
    static std::pair<bool, FastJsonObject> tryParse(const std::filesystem::path& filePath, bool requireExists = true);

    // True when the key is present, whatever its value (null counts).
    bool hasKey(std::string_view key) const;
    // True when the key is present and its value is exactly of `kind`.
    bool hasKey(std::string_view key, JsonKind kind) const;
    // The key lookup every required read goes through. Absent: std::runtime_error
    // "Missing key '" + key + "' in json object". RequestObject overrides it.
    virtual const JsonValue& operator[](std::string_view key) const;
    std::optional<JsonValue> get(std::string_view key) const;
    const JsonValue& getJsonVal(std::string_view key) const { return (*this)[key]; }
    JsonObjectPtr getJsonObj(std::string_view key) const;
    // The member's own array (not a copy).
    JsonArrayPtr getArray(std::string_view key) const;
    std::optional<JsonValue> remove(std::string_view key);
    void removeAll(const std::vector<std::string>& keyList);
    std::int64_t size() const { return static_cast<std::int64_t>(obj_->size()); }
    bool isEmpty() const { return obj_->empty(); }
    std::vector<std::string> getKeys() const { return obj_->keys(); }
    // The object's own members, live.
    JsonObject& getFields() const { return *obj_; }
    const JsonObjectPtr& asObject() const { return obj_; }
    FastJsonObjectIterator iterator() const { return FastJsonObjectIterator(obj_); }

    // Typed getters. Required (the default): an absent key fails in operator[], another kind throws
    // JsonKindError. With requireExists false or a fallback: absent or another kind (null included) gives
    // the empty value or the fallback, never a failure.
    std::string getString(std::string_view key, bool requireExists = true) const;
    std::string getString(std::string_view key, const std::string& fallback) const;
    std::string getString(std::string_view key, const char* fallback) const;
    bool getBool(std::string_view key, bool requireExists = true) const;
    // Integers above INT64_MAX throw std::overflow_error (the fallback form returns the fallback).
    std::int64_t getInt(std::string_view key) const;
    std::int64_t getInt(std::string_view key, std::int64_t fallback) const;
    // A float, or an integer converted.
    double getFloat(std::string_view key) const;
    // Shares the member object; not required and absent: a new empty object, not attached.
    FastJsonObject getChild(std::string_view key, bool requireExists = true) const;
    // Follows object members; any missing or non-object step gives a new empty object. No keys: this object.
    FastJsonObject getNestedChild(const std::vector<std::string>& keys) const;
    FastJsonArray getFastJsonArray(std::string_view key, bool requireExists = true) const;
    // The string items in order, other kinds skipped.
    std::vector<std::string> getStringArray(std::string_view key, bool requireExists = true) const;
    // The object items in order, each shared, other kinds skipped.
    std::vector<FastJsonObject> getObjectArray(std::string_view key, bool requireExists = true) const;

    // Setters: each stores under `key`, replacing in place any value there.
    void put(std::string_view key);  // null
    void put(std::string_view key, std::nullptr_t) { put(key); }
    template <std::same_as<bool> B>
    void put(std::string_view key, B value) {
        obj_->put(key, JsonValue(static_cast<bool>(value)));
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) void put(std::string_view key, T value) { obj_->put(key, JsonValue(value)); }
    template <std::floating_point T>
    void put(std::string_view key, T value) {
        obj_->put(key, JsonValue(static_cast<double>(value)));
    }
    void put(std::string_view key, const char* value);
    void put(std::string_view key, std::string_view value);
    void put(std::string_view key, const std::string& value);
    void put(std::string_view key, std::string&& value);
    void put(std::string_view key, std::vector<JsonValue> value);
    template <json_detail::TextRange R>
    void put(std::string_view key, const R& value) {
        std::vector<std::string> texts;
        for (const auto& t : value) {
            texts.emplace_back(std::string_view(t));
        }
        obj_->put(key, JsonValue(json_detail::newStringArray(std::move(texts))));
    }
    template <json_detail::IntRange R>
    void put(std::string_view key, const R& value) {
        auto arr = std::make_shared<JsonArray>();
        for (auto v : value) {
            arr->push_back(JsonValue(v));
        }
        obj_->put(key, JsonValue(std::move(arr)));
    }
    void put(std::string_view key, const JsonValue& value);
    void put(std::string_view key, const FastJsonObject& value);
    void put(std::string_view key, const FastJsonArray& value);
    template <json_detail::ObjectRange R>
    void put(std::string_view key, const R& value) {
        obj_->put(key, JsonValue(FastJsonArray(value).asArray()));
    }
    // As put, only when the key is absent (a present null counts as present).
    void putIfAbsent(std::string_view key, const FastJsonObject& value);
    void putIfAbsent(std::string_view key, const FastJsonArray& value);

    // Compact text (HTTP bodies).
    std::string toString() const;
    // Indented text with 4 spaces (files).
    std::string toJsonString() const;
    // The string-valued members, in member order.
    std::vector<std::pair<std::string, std::string>> toStringMap() const;

    // Depth-first search of keys and (unless onlyObjectKeys) string values.
    bool findString(std::string_view target, bool onlyObjectKeys = false) const;
    // Pre-order walk: this object (for type object), then per member its key (for type string) and its
    // value (objects and arrays descended into, other values reported when targetType.matchType(value)).
    void traverse(JsonDataType targetType, const std::function<void(const JsonValue&)>& callback) const;
    // For every key and string value of the tree, in walk order, and every match of `pattern` in it, calls
    // `callback` with the match's capture groups (padded to `size` entries). The pattern is compiled once,
    // on the first text reached.
    void regexFindAllAndCapture(std::string_view pattern,
                                const std::function<void(const std::vector<std::string>&)>& callback,
                                std::int64_t size = -1) const;
    // The same with a pattern compiled once by the caller.
    void regexFindAllAndCapture(const Regex& pattern,
                                const std::function<void(const std::vector<std::string>&)>& callback,
                                std::int64_t size = -1) const;
    // Puts every member into `target` (shared) when overwrite is true or target lacks the key.
    void copyTo(FastJsonObject& target, bool overwrite = true) const;
    // A new object with the members named in keyArr, in keyArr's order (shared values).
    FastJsonObject filterByKeys(const std::vector<std::string>& keyArr) const;

    // Range-for gives (key, FastJsonObject) for the object-valued members only, in member order.
    FastJsonObjectRange begin() const;
    FastJsonObjectRange end() const;

  protected:
    // A required typed read found `key` holding a value it cannot give (another kind, an integer
    // beyond int64): may throw a failure of its own, else `failure` is passed on unchanged.
    // RequestObject overrides it to refuse the request naming the key.
    virtual void refuseValue(std::string_view key, const std::exception& failure) const;

    JsonObjectPtr obj_;

  private:
    // Runs refuseValue inside the handler of `failure`, then passes `failure` on.
    [[noreturn]] void passOnValueFailure(std::string_view key, const std::exception& failure) const;
    static void captureAll(const Regex& re, const std::string& text,
                           const std::function<void(const std::vector<std::string>&)>& callback, std::int64_t size);
};

// The iterator of range-for over a FastJsonObject (object-valued members only).
class FastJsonObjectRange {
  public:
    using iterator_category = std::input_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = std::pair<std::string, FastJsonObject>;
    using reference = const value_type&;
    using pointer = const value_type*;

    FastJsonObjectRange() = default;
    explicit FastJsonObjectRange(const JsonObjectPtr& obj);
    reference operator*() const { return *cur_; }
    pointer operator->() const { return &*cur_; }
    FastJsonObjectRange& operator++();
    void operator++(int) { ++*this; }
    bool operator==(const FastJsonObjectRange& o) const { return cur_.has_value() == o.cur_.has_value(); }

  private:
    std::shared_ptr<FastJsonObjectIterator> it_;
    std::optional<value_type> cur_;
};

inline FastJsonObjectRange FastJsonObject::begin() const {
    return FastJsonObjectRange(obj_);
}
inline FastJsonObjectRange FastJsonObject::end() const {
    return FastJsonObjectRange();
}

// Typed reads on a bare value; another kind throws JsonKindError.
std::string getJsonStringValue(const JsonValue& jsonVal);
// An integer above INT64_MAX throws std::overflow_error.
std::int64_t getJsonIntValue(const JsonValue& jsonVal);
// A float, or an integer converted.
double getJsonFloatValue(const JsonValue& jsonVal);
bool getJsonBoolValue(const JsonValue& jsonVal);

}  // namespace base::util::json
