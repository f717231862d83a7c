/*
 * Holds a JSON array behind the pointer arr_ and lets callers fill, parse, search, walk and print
 * it. Text and files are parsed by JsonValue::parse: the file constructor turns bad content into a
 * runtime_error, while tryParse answers with a flag beside an empty array. findString and traverse
 * recurse into nested arrays here and leave nested objects to FastJsonObject. Lists of objects are
 * printed without arr_: writeIndented asks indentedParts for one range after another and passes
 * the pieces to the file writer.
 */
#include "base/util/json/fast_json_array.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_writer.h"
#include "base/util/threads/side_by_side.h"

namespace base::util::json {

namespace json_detail {

JsonValue wrappedObjectValue(const FastJsonObject& obj) {
    return JsonValue(obj.asObject());
}

JsonArrayPtr newStringArray(std::vector<std::string> texts) {
    auto arr = std::make_shared<JsonArray>();
    arr->reserve(texts.size());
    for (auto& t : texts) {
        arr->push_back(JsonValue(std::move(t)));
    }
    return arr;
}

}  // namespace json_detail

// The size is read again at each call, so items appended between calls are still reached; at the
// end, nullopt comes back and iter_ stays put.
std::optional<JsonValue> FastJsonArrayIterator::next() {
    if (iter_ >= arr_->size()) {
        return std::nullopt;
    }
    return (*arr_)[iter_++];
}

FastJsonArray::FastJsonArray() : arr_(std::make_shared<JsonArray>()) {}

FastJsonArray::FastJsonArray(const JsonValue& jsonVal) : arr_(jsonVal.asArray()) {}

// Takes over the given pointer, so later adds show in every other holder of that array. Null
// becomes a new empty array because the methods dereference arr_ unchecked.
FastJsonArray::FastJsonArray(JsonArrayPtr arr) : arr_(arr ? std::move(arr) : std::make_shared<JsonArray>()) {}

FastJsonArray::FastJsonArray(std::initializer_list<std::string_view> items) : FastJsonArray() {
    for (auto t : items) {
        arr_->push_back(JsonValue(t));
    }
}

FastJsonArray::FastJsonArray(const std::filesystem::path& filePath, bool requireExists) : FastJsonArray() {
    if (!requireExists && !std::filesystem::exists(filePath)) {
        return;
    }
    // Stands outside the try, so a failed read reaches the caller as readFile threw it, not as an
    // "Invalid json array" error.
    std::string text = files::FileOperate::readFile(filePath);
    try {
        arr_ = JsonValue::parse(text).asArray();
    } catch (const JsonParseError& e) {
        throw std::runtime_error("Invalid json array in file '" + filePath.filename().string() + "': " + e.what());
    } catch (const JsonKindError& e) {
        throw std::runtime_error("Invalid json array in file '" + filePath.filename().string() + "': " + e.what());
    }
}

// Text that does not parse and a root that is no array both fall through to the false result;
// other exceptions pass on.
std::pair<bool, FastJsonArray> FastJsonArray::tryParse(std::string_view jsonString) {
    try {
        return {true, FastJsonArray(JsonValue::parse(jsonString))};
    } catch (const JsonParseError&) {
    } catch (const JsonKindError&) {
    }
    return {false, FastJsonArray()};
}

// A std::string converts to a string_view and to a path alike; this exact match has it taken as
// JSON text, not as a file name.
std::pair<bool, FastJsonArray> FastJsonArray::tryParse(const std::string& jsonString) {
    return tryParse(std::string_view(jsonString));
}

std::pair<bool, FastJsonArray> FastJsonArray::tryParse(const char* jsonString) {
    return tryParse(std::string_view(jsonString));
}

// A missing file is a success with an empty array unless requireExists. The flag covers the
// content only: exceptions of readFile are not caught here.
std::pair<bool, FastJsonArray> FastJsonArray::tryParse(const std::filesystem::path& filePath, bool requireExists) {
    if (!requireExists && !std::filesystem::exists(filePath)) {
        return {true, FastJsonArray()};
    }
    return tryParse(std::string_view(files::FileOperate::readFile(filePath)));
}

FastJsonArray& FastJsonArray::add(const JsonValue& value) {
    arr_->push_back(value);
    return *this;
}

FastJsonArray& FastJsonArray::add(const char* value) {
    return add(JsonValue(value));
}
FastJsonArray& FastJsonArray::add(std::string_view value) {
    return add(JsonValue(value));
}
FastJsonArray& FastJsonArray::add(const std::string& value) {
    return add(JsonValue(value));
}
FastJsonArray& FastJsonArray::add(const FastJsonObject& value) {
    return add(JsonValue(value.asObject()));
}

// Appends the whole vector as one nested array: adding {1, 2} to [0] gives [0,[1,2]].
FastJsonArray& FastJsonArray::add(std::vector<JsonValue> value) {
    return add(JsonValue(std::make_shared<JsonArray>(std::move(value))));
}

// Items of other kinds are left out, so positions may shift: ["a",1,"b"] gives "a" and "b".
std::vector<std::string> FastJsonArray::toStringArray() const {
    std::vector<std::string> out;
    for (const auto& item : *arr_) {
        if (item.isString()) {
            out.push_back(item.asString());
        }
    }
    return out;
}

std::vector<FastJsonObject> FastJsonArray::toObjectArrayList() const {
    std::vector<FastJsonObject> out;
    for (const auto& item : *arr_) {
        if (item.isObject()) {
            out.emplace_back(item.asObject());
        }
    }
    return out;
}

std::optional<JsonValue> FastJsonArray::get(std::int64_t index) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= arr_->size()) {
        return std::nullopt;
    }
    return (*arr_)[static_cast<std::size_t>(index)];
}

// The reference points into the array itself; an add may move the items and end its validity.
const JsonValue& FastJsonArray::operator[](std::int64_t index) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= arr_->size()) {
        throw std::runtime_error("Index '" + std::to_string(index) + "' out of bound in json array");
    }
    return (*arr_)[static_cast<std::size_t>(index)];
}

std::string FastJsonArray::toString() const {
    return toCompactJson(JsonValue(arr_));
}

std::string FastJsonArray::toJsonString() const {
    return jsonArrayToString(*arr_, 4);
}

// Joining the results of adjacent ranges gives the whole array's text. With 3 items, range 0 to 2
// yields "[", item 0 and item 1 with its leading comma; range 2 to 3 yields item 2 with its comma,
// then the closing bracket.
std::vector<std::string> FastJsonArray::indentedParts(const std::vector<FastJsonObject>& items, std::int64_t depth,
                                                      std::size_t begin, std::size_t end) {
    static constexpr std::size_t INDENT = 4;
    // Parts of at least this many items, on up to this many threads.
    static constexpr std::size_t MIN_PART = 256;
    static constexpr std::size_t PARTS = 8;
    // end is clamped first, then begin against it, so end - begin cannot wrap: 12 to 20 of 10
    // items becomes the empty range 10 to 10.
    end = std::min(end, items.size());
    begin = std::min(begin, end);
    // Must precede the empty-range test, which would otherwise return nothing for an empty list.
    if (items.empty()) {
        return {"[]"};
    }
    if (begin == end) {
        return {};
    }
    const auto levels = static_cast<std::size_t>(std::max<std::int64_t>(depth, 0));
    const std::string itemIndent((levels + 1) * INDENT, ' ');
    std::vector<std::string> parts;
    parts.reserve(end - begin + 2);
    if (begin == 0) {
        parts.emplace_back(1, '[');
    }
    const std::size_t first = parts.size();
    // All slots exist before the threads start, so each writes only its own strings and the vector
    // does not grow under them.
    parts.resize(first + (end - begin));
    threads::sideBySideParts(end - begin, MIN_PART, PARTS, [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const std::size_t i = begin + k;
            std::string& part = parts[first + k];
            // Tests the index in the whole list, not in the range, so a later range opens with the
            // comma its predecessor left out.
            if (i != 0) {
                part.push_back(',');
            }
            part.push_back('\n');
            part.append(itemIndent);
            part.append(jsonObjectToString(*items[i].asObject(), depth + 1, static_cast<std::int64_t>(INDENT)));
        }
    });
    if (end == items.size()) {
        std::string& last = parts.emplace_back(1, '\n');
        last.append(levels * INDENT, ' ').push_back(']');
    }
    return parts;
}

void FastJsonArray::writeIndented(const std::filesystem::path& file, const std::vector<FastJsonObject>& items,
                                  std::int64_t depth, const std::string& before, const std::string& after) {
    // Items made into text and written per part.
    static constexpr std::size_t PART = 8192;
    std::size_t next = 0;
    // Kept apart from next, since for an empty list next equals the size from the start and "[]"
    // must still be written once.
    bool done = false;
    // Each call fills one batch and returns true; the call after the last batch returns false.
    // 20000 items end at 8192, 16384 and 20000: three batches.
    files::FileOperate::writeFileReplacing(file, [&](std::vector<std::string>& batch) {
        if (done) {
            return false;
        }
        const std::size_t end = std::min(items.size(), next + PART);
        batch = indentedParts(items, depth, next, end);
        // next is 0 in the first batch only, so it may be advanced only after this test.
        if (next == 0 && !before.empty()) {
            batch.insert(batch.begin(), before);
        }
        done = end == items.size();
        if (done && !after.empty()) {
            batch.push_back(after);
        }
        next = end;
        return true;
    });
}

// A string item matches when it contains target, and is passed over with onlyObjectKeys; numbers,
// booleans and null never match.
bool FastJsonArray::findString(std::string_view target, bool onlyObjectKeys) const {
    for (const auto& item : *arr_) {
        if (item.isString()) {
            if (!onlyObjectKeys && item.asString().find(target) != std::string::npos) {
                return true;
            }
        } else if (item.isObject()) {
            if (FastJsonObject(item.asObject()).findString(target, onlyObjectKeys)) {
                return true;
            }
        } else if (item.isArray()) {
            if (FastJsonArray(item.asArray()).findString(target, onlyObjectKeys)) {
                return true;
            }
        }
    }
    return false;
}

// Compares serialized text, so 1 and "1" differ. Only direct items count: 1 is not found in [[1]].
bool FastJsonArray::findInValues(const JsonValue& target) const {
    const std::string wanted = target.dump();
    for (const auto& item : *arr_) {
        if (item.dump() == wanted) {
            return true;
        }
    }
    return false;
}

// An array is reported before its items. Nested arrays report themselves in their own call, so the
// loop does not hand them to the callback as well.
void FastJsonArray::traverse(JsonDataType targetType, const std::function<void(const JsonValue&)>& callback) const {
    if (targetType == JsonDataType::array) {
        callback(JsonValue(arr_));
    }
    for (const auto& item : *arr_) {
        if (item.isObject()) {
            FastJsonObject(item.asObject()).traverse(targetType, callback);
        } else if (item.isArray()) {
            FastJsonArray(item.asArray()).traverse(targetType, callback);
        } else if (targetType.matchType(item)) {
            callback(item);
        }
    }
}

}  // namespace base::util::json
