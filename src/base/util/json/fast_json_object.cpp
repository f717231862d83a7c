#include "base/util/json/fast_json_object.h"

#include <httplib.h>

#include <stdexcept>

#include "base/util/files/file_operate.h"
#include "base/util/json/json_writer.h"
#include "base/util/regex.h"

namespace base::util::json {

namespace {

JsonObjectPtr parseObject(std::string_view text) {
    return JsonValue::parse(text).asObject();
}

[[noreturn]] void invalidFile(const std::filesystem::path& filePath, const std::exception& e) {
    throw std::runtime_error("Invalid json object in file '" + filePath.filename().string() + "': " + e.what());
}

}  // namespace

// ---- iteration over object-valued members ----

FastJsonObjectIterator::FastJsonObjectIterator(JsonObjectPtr obj) : obj_(std::move(obj)), iter_(obj_->begin()) {}

std::optional<std::pair<std::string, FastJsonObject>> FastJsonObjectIterator::next() {
    for (; iter_ != obj_->end(); ++iter_) {
        auto [key, value] = *iter_;
        if (value.isObject()) {
            std::pair<std::string, FastJsonObject> out(key, FastJsonObject(value.asObject()));
            ++iter_;
            return out;
        }
    }
    return std::nullopt;
}

FastJsonObjectRange::FastJsonObjectRange(const JsonObjectPtr& obj)
    : it_(std::make_shared<FastJsonObjectIterator>(obj)), cur_(it_->next()) {}

FastJsonObjectRange& FastJsonObjectRange::operator++() {
    cur_ = it_->next();
    return *this;
}

// ---- construction ----

FastJsonObject::FastJsonObject() : obj_(std::make_shared<JsonObject>()) {}

FastJsonObject::FastJsonObject(const JsonValue& jsonVal) : obj_(jsonVal.asObject()) {}

FastJsonObject::FastJsonObject(JsonObjectPtr obj) : obj_(obj ? std::move(obj) : std::make_shared<JsonObject>()) {}

FastJsonObject::FastJsonObject(std::string_view jsonString) : obj_(parseObject(jsonString)) {}

FastJsonObject::FastJsonObject(const std::string& jsonString) : obj_(parseObject(jsonString)) {}

FastJsonObject::FastJsonObject(const char* jsonString) : obj_(parseObject(jsonString)) {}

FastJsonObject::FastJsonObject(const httplib::Request& req) : obj_(parseObject(req.body)) {}

FastJsonObject::FastJsonObject(const std::filesystem::path& filePath, bool requireExists) : FastJsonObject() {
    if (!requireExists && !std::filesystem::exists(filePath)) {
        return;
    }
    std::string text = files::FileOperate::readFile(filePath);
    try {
        obj_ = parseObject(text);
    } catch (const JsonParseError& e) {
        invalidFile(filePath, e);
    } catch (const JsonKindError& e) {
        invalidFile(filePath, e);
    }
}

FastJsonObject::FastJsonObject(std::initializer_list<std::pair<std::string_view, JsonValue>> fields)
    : FastJsonObject() {
    for (const auto& [key, value] : fields) {
        obj_->put(key, value);
    }
}

std::pair<bool, FastJsonObject> FastJsonObject::tryParse(std::string_view jsonString) {
    try {
        return {true, FastJsonObject(parseObject(jsonString))};
    } catch (const JsonParseError&) {
    } catch (const JsonKindError&) {
    }
    return {false, FastJsonObject()};
}

std::pair<bool, FastJsonObject> FastJsonObject::tryParse(const std::string& jsonString) {
    return tryParse(std::string_view(jsonString));
}

std::pair<bool, FastJsonObject> FastJsonObject::tryParse(const char* jsonString) {
    return tryParse(std::string_view(jsonString));
}

std::pair<bool, FastJsonObject> FastJsonObject::tryParse(const std::filesystem::path& filePath, bool requireExists) {
    if (!requireExists && !std::filesystem::exists(filePath)) {
        return {true, FastJsonObject()};
    }
    return tryParse(std::string_view(files::FileOperate::readFile(filePath)));
}

// ---- access ----

bool FastJsonObject::hasKey(std::string_view key) const {
    return obj_->contains(key);
}

bool FastJsonObject::hasKey(std::string_view key, JsonKind kind) const {
    const JsonValue* v = obj_->find(key);
    return v != nullptr && v->kind() == kind;
}

const JsonValue& FastJsonObject::operator[](std::string_view key) const {
    const JsonValue* v = obj_->find(key);
    if (v == nullptr) {
        throw std::runtime_error("Missing key '" + std::string(key) + "' in json object");
    }
    return *v;
}

std::optional<JsonValue> FastJsonObject::get(std::string_view key) const {
    const JsonValue* v = obj_->find(key);
    if (v == nullptr) {
        return std::nullopt;
    }
    return *v;
}

JsonObjectPtr FastJsonObject::getJsonObj(std::string_view key) const {
    const JsonValue& value = (*this)[key];
    try {
        return value.asObject();
    } catch (const JsonKindError& e) {
        passOnValueFailure(key, e);
    }
}

JsonArrayPtr FastJsonObject::getArray(std::string_view key) const {
    const JsonValue& value = (*this)[key];
    try {
        return value.asArray();
    } catch (const JsonKindError& e) {
        passOnValueFailure(key, e);
    }
}

void FastJsonObject::refuseValue(std::string_view /*key*/, const std::exception& /*failure*/) const {}

void FastJsonObject::passOnValueFailure(std::string_view key, const std::exception& failure) const {
    refuseValue(key, failure);
    throw;
}

std::optional<JsonValue> FastJsonObject::remove(std::string_view key) {
    return obj_->remove(key);
}

void FastJsonObject::removeAll(const std::vector<std::string>& keyList) {
    for (const auto& k : keyList) {
        obj_->remove(k);
    }
}

// ---- typed getters ----

std::string FastJsonObject::getString(std::string_view key, bool requireExists) const {
    if (!requireExists && !hasKey(key, JsonKind::String)) {
        return "";
    }
    const JsonValue& value = (*this)[key];
    try {
        return value.asString();
    } catch (const JsonKindError& e) {
        passOnValueFailure(key, e);
    }
}

std::string FastJsonObject::getString(std::string_view key, const std::string& fallback) const {
    const JsonValue* v = obj_->find(key);
    return v != nullptr && v->isString() ? v->asString() : fallback;
}

std::string FastJsonObject::getString(std::string_view key, const char* fallback) const {
    return getString(key, std::string(fallback));
}

bool FastJsonObject::getBool(std::string_view key, bool requireExists) const {
    if (!requireExists && !hasKey(key, JsonKind::Boolean)) {
        return false;
    }
    const JsonValue& value = (*this)[key];
    try {
        return value.asBool();
    } catch (const JsonKindError& e) {
        passOnValueFailure(key, e);
    }
}

std::int64_t FastJsonObject::getInt(std::string_view key) const {
    const JsonValue& value = (*this)[key];
    try {
        return value.asInt();
    } catch (const JsonKindError& e) {
        passOnValueFailure(key, e);
    } catch (const std::overflow_error& e) {
        passOnValueFailure(key, e);
    }
}

std::int64_t FastJsonObject::getInt(std::string_view key, std::int64_t fallback) const {
    const JsonValue* v = obj_->find(key);
    // An integer beyond int64 cannot be returned; the fallback form never fails.
    return v != nullptr && v->isInt() && !v->isBigUnsigned() ? v->asInt() : fallback;
}

double FastJsonObject::getFloat(std::string_view key) const {
    const JsonValue& value = (*this)[key];
    try {
        return value.asFloat();
    } catch (const JsonKindError& e) {
        passOnValueFailure(key, e);
    }
}

FastJsonObject FastJsonObject::getChild(std::string_view key, bool requireExists) const {
    if (!requireExists && !hasKey(key, JsonKind::Object)) {
        return FastJsonObject();
    }
    return FastJsonObject(getJsonObj(key));
}

FastJsonObject FastJsonObject::getNestedChild(const std::vector<std::string>& keys) const {
    FastJsonObject cur = *this;
    for (const auto& k : keys) {
        const JsonValue* v = cur.obj_->find(k);
        if (v == nullptr || !v->isObject()) {
            return FastJsonObject();
        }
        cur = FastJsonObject(v->asObject());
    }
    return cur;
}

FastJsonArray FastJsonObject::getFastJsonArray(std::string_view key, bool requireExists) const {
    if (!requireExists && !hasKey(key, JsonKind::Array)) {
        return FastJsonArray();
    }
    return FastJsonArray(getArray(key));
}

std::vector<std::string> FastJsonObject::getStringArray(std::string_view key, bool requireExists) const {
    return getFastJsonArray(key, requireExists).toStringArray();
}

std::vector<FastJsonObject> FastJsonObject::getObjectArray(std::string_view key, bool requireExists) const {
    return getFastJsonArray(key, requireExists).toObjectArrayList();
}

// ---- setters ----

void FastJsonObject::put(std::string_view key) {
    obj_->put(key, JsonValue());
}
void FastJsonObject::put(std::string_view key, const char* value) {
    obj_->put(key, JsonValue(value));
}
void FastJsonObject::put(std::string_view key, std::string_view value) {
    obj_->put(key, JsonValue(value));
}
void FastJsonObject::put(std::string_view key, const std::string& value) {
    obj_->put(key, JsonValue(value));
}
void FastJsonObject::put(std::string_view key, std::string&& value) {
    obj_->put(key, JsonValue(std::move(value)));
}

void FastJsonObject::put(std::string_view key, std::vector<JsonValue> value) {
    obj_->put(key, JsonValue(std::make_shared<JsonArray>(std::move(value))));
}

void FastJsonObject::put(std::string_view key, const JsonValue& value) {
    obj_->put(key, value);
}
void FastJsonObject::put(std::string_view key, const FastJsonObject& value) {
    obj_->put(key, JsonValue(value.obj_));
}

void FastJsonObject::put(std::string_view key, const FastJsonArray& value) {
    obj_->put(key, JsonValue(value.asArray()));
}

void FastJsonObject::putIfAbsent(std::string_view key, const FastJsonObject& value) {
    if (!hasKey(key)) {
        put(key, value);
    }
}

void FastJsonObject::putIfAbsent(std::string_view key, const FastJsonArray& value) {
    if (!hasKey(key)) {
        put(key, value);
    }
}

// ---- conversions ----

std::string FastJsonObject::toString() const {
    return toCompactJson(JsonValue(obj_));
}

std::string FastJsonObject::toJsonString() const {
    return jsonObjectToString(*obj_, 4);
}

std::vector<std::pair<std::string, std::string>> FastJsonObject::toStringMap() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : *obj_) {
        if (value.isString()) {
            out.emplace_back(key, value.asString());
        }
    }
    return out;
}

// ---- walks ----

bool FastJsonObject::findString(std::string_view target, bool onlyObjectKeys) const {
    for (const auto& [key, value] : *obj_) {
        if (key.find(target) != std::string::npos) {
            return true;
        }
        if (value.isString()) {
            if (!onlyObjectKeys && value.asString().find(target) != std::string::npos) {
                return true;
            }
        } else if (value.isObject()) {
            if (FastJsonObject(value.asObject()).findString(target, onlyObjectKeys)) {
                return true;
            }
        } else if (value.isArray()) {
            if (FastJsonArray(value.asArray()).findString(target, onlyObjectKeys)) {
                return true;
            }
        }
    }
    return false;
}

void FastJsonObject::traverse(JsonDataType targetType, const std::function<void(const JsonValue&)>& callback) const {
    if (targetType == JsonDataType::object) {
        callback(JsonValue(obj_));
    }
    for (const auto& [key, value] : *obj_) {
        if (targetType == JsonDataType::string) {
            callback(JsonValue(key));
        }
        if (value.isObject()) {
            FastJsonObject(value.asObject()).traverse(targetType, callback);
        } else if (value.isArray()) {
            FastJsonArray(value.asArray()).traverse(targetType, callback);
        } else if (targetType.matchType(value)) {
            callback(value);
        }
    }
}

void FastJsonObject::regexFindAllAndCapture(std::string_view pattern,
                                            const std::function<void(const std::vector<std::string>&)>& callback,
                                            std::int64_t size) const {
    std::optional<Regex> re;
    traverse(JsonDataType::string, [&](const JsonValue& text) {
        if (!re) {
            re.emplace(pattern);
        }
        captureAll(*re, text.asString(), callback, size);
    });
}

void FastJsonObject::regexFindAllAndCapture(const Regex& pattern,
                                            const std::function<void(const std::vector<std::string>&)>& callback,
                                            std::int64_t size) const {
    traverse(JsonDataType::string,
             [&](const JsonValue& text) { captureAll(pattern, text.asString(), callback, size); });
}

void FastJsonObject::captureAll(const Regex& re, const std::string& text,
                                const std::function<void(const std::vector<std::string>&)>& callback,
                                std::int64_t size) {
    {
        re.forEachMatch(text, [&](const RegexMatch& m) {
            const std::size_t groups = m.groupCount();
            const std::size_t n =
                size > 0 && static_cast<std::size_t>(size) > groups ? static_cast<std::size_t>(size) : groups;
            std::vector<std::string> captured;
            captured.reserve(n);
            for (std::size_t k = 1; k <= n; ++k) {
                captured.push_back(m.group(k));
            }
            callback(captured);
        });
    }
}

void FastJsonObject::copyTo(FastJsonObject& target, bool overwrite) const {
    for (const auto& [key, value] : *obj_) {
        if (overwrite || !target.hasKey(key)) {
            target.obj_->put(key, value);
        }
    }
}

FastJsonObject FastJsonObject::filterByKeys(const std::vector<std::string>& keyArr) const {
    FastJsonObject out;
    for (const auto& k : keyArr) {
        if (const JsonValue* v = obj_->find(k)) {
            out.obj_->put(k, *v);
        }
    }
    return out;
}

// ---- typed reads on bare values ----

std::string getJsonStringValue(const JsonValue& jsonVal) {
    return jsonVal.asString();
}
std::int64_t getJsonIntValue(const JsonValue& jsonVal) {
    return jsonVal.asInt();
}
double getJsonFloatValue(const JsonValue& jsonVal) {
    return jsonVal.asFloat();
}
bool getJsonBoolValue(const JsonValue& jsonVal) {
    return jsonVal.asBool();
}

}  // namespace base::util::json
