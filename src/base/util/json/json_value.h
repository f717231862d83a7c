#pragma once
// The JSON document tree behind FastJsonObject and FastJsonArray.
//
// A JsonValue is a small handle: scalars are held inline, objects and arrays are shared nodes.
// Copying a JsonValue that holds an object or array shares the node, so a child put into a parent
// and changed afterwards is changed in the parent too. Objects keep their members in document
// order; the slot freed most recently by a removal is taken by the next new key.
//
// Integers are kept apart from floats. Integers above INT64_MAX that still fit in 64 bits are kept
// exact (as unsigned) and written back with the same digits; only wider numbers become floats.
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::util::json {

// Text is not JSON, is nested too deeply, or holds invalid UTF-8.
class JsonParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A value is not of the kind the caller asked for.
class JsonKindError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A text's tree would take more memory than its reader was allowed to give it.
class JsonTooLargeError : public std::runtime_error {
  public:
    explicit JsonTooLargeError(std::size_t limit);
    // The bytes the tree was allowed.
    std::size_t limit() const noexcept { return limit_; }

  private:
    std::size_t limit_;
};

// The seven kinds of JSON value. An integer above INT64_MAX is still of kind Integer.
enum class JsonKind : std::uint8_t { Null, Boolean, Integer, Float, String, Array, Object };

// "null", "boolean", "integer", "float", "string", "array", "object".
const char* jsonKindName(JsonKind kind);

// Deepest nesting of objects and arrays accepted by the reader and the writers.
inline constexpr std::size_t JSON_MAX_DEPTH = 512;

class JsonObject;
class JsonArray;
using JsonObjectPtr = std::shared_ptr<JsonObject>;
using JsonArrayPtr = std::shared_ptr<JsonArray>;

class JsonValue {
  public:
    JsonValue() noexcept = default;  // null
    JsonValue(std::nullptr_t) noexcept {}
    // Only a real bool: pointers and enums must not turn into booleans silently.
    template <std::same_as<bool> B>
    JsonValue(B v) noexcept : kind_(JsonKind::Boolean) {
        setBits(static_cast<bool>(v) ? 1 : 0);
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) JsonValue(T v)
    noexcept : kind_(JsonKind::Integer) {
        if constexpr (std::is_signed_v<T>) {
            setBits(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
        } else {
            setBits(static_cast<std::uint64_t>(v));
            bigUnsigned_ = static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(INT64_MAX);
        }
    }
    template <std::floating_point T>
    JsonValue(T v) noexcept : kind_(JsonKind::Float) {
        setBits(std::bit_cast<std::uint64_t>(static_cast<double>(v)));
    }
    JsonValue(std::string v);
    JsonValue(std::string_view v);
    JsonValue(const char* v);    // a null pointer gives null
    JsonValue(JsonObjectPtr v);  // a null pointer gives a new empty object
    JsonValue(JsonArrayPtr v);   // a null pointer gives a new empty array

    static JsonValue newObject();
    static JsonValue newArray();

    // Parses JSON text (RFC 8259, UTF-8, nesting up to JSON_MAX_DEPTH). Throws JsonParseError.
    static JsonValue parse(std::string_view text);
    // As parse, for texts too large to hold twice (request bodies): one string value that fills more
    // than half of `text` takes over its buffer, so `text` is left empty or cut; the rest of `text`
    // is not kept either way. Invalid text throws JsonParseError (with a message of its own).
    // A first pass reads the text without building anything: it sizes every large array and object, so
    // that none is grown (which would hold it up to three times over for a moment), and it adds up what
    // the tree will take. A tree that would take more than `treeLimit` bytes of memory is not built:
    // JsonTooLargeError, `text` left as it was. `measured`, when given, is told what the tree will take
    // between the two passes.
    static JsonValue parseTaking(std::string& text, std::size_t treeLimit = SIZE_MAX,
                                 const std::function<void(std::size_t treeBytes)>& measured = {});
    // The member keys of a JSON object text, in text order (a repeated key each time), without building
    // the values; nullopt when parse would fail on the text or it is not an object.
    static std::optional<std::vector<std::string>> objectKeys(std::string_view text);

    JsonKind kind() const noexcept { return kind_; }
    bool isNull() const noexcept { return kind_ == JsonKind::Null; }
    bool isBool() const noexcept { return kind_ == JsonKind::Boolean; }
    bool isInt() const noexcept { return kind_ == JsonKind::Integer; }
    // An integer above INT64_MAX (kind Integer, not representable as int64).
    bool isBigUnsigned() const noexcept { return bigUnsigned_; }
    bool isFloat() const noexcept { return kind_ == JsonKind::Float; }
    bool isNumber() const noexcept { return isInt() || isFloat(); }
    bool isString() const noexcept { return kind_ == JsonKind::String; }
    bool isObject() const noexcept { return kind_ == JsonKind::Object; }
    bool isArray() const noexcept { return kind_ == JsonKind::Array; }

    // Typed reads; another kind throws JsonKindError.
    bool asBool() const;
    // An integer above INT64_MAX throws std::overflow_error.
    std::int64_t asInt() const;
    // Any integer that fits in 64 bits; negative integers throw std::overflow_error.
    std::uint64_t asUnsigned() const;
    // A float, or an integer converted to float.
    double asFloat() const;
    const std::string& asString() const;
    // The shared node itself (not a copy).
    JsonObjectPtr asObject() const;
    JsonArrayPtr asArray() const;
    // The node by reference, for walks that need no ownership.
    JsonObject& objectRef() const;
    JsonArray& arrayRef() const;

    // True when both handles refer to the same object or array node.
    bool sameNode(const JsonValue& other) const noexcept;
    // A copy that shares no node with this value.
    JsonValue deepCopy() const;

    // Compact text without whitespace (the form of HTTP bodies).
    std::string dump() const;

  private:
    // A scalar's 64 bits are the pointer of a shared pointer that owns nothing, so a value is one shared
    // pointer and its kind (24 bytes): the trees of big files are mostly these handles.
    void setBits(std::uint64_t bits) noexcept {
        p_ = std::shared_ptr<void>(std::shared_ptr<void>(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(bits)));
    }
    std::uint64_t bits() const noexcept {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p_.get()));
    }

    // Strings (immutable once made, so equal ones may share a node), objects and arrays are shared nodes.
    std::shared_ptr<void> p_;
    JsonKind kind_ = JsonKind::Null;
    bool bigUnsigned_ = false;
};

static_assert(sizeof(void*) == sizeof(std::uint64_t), "a scalar is kept in a pointer's bits");
static_assert(sizeof(JsonValue) == 3 * sizeof(void*), "a value is a shared pointer and its kind");

// An ordered list of values. Items are handles, so object and array items are shared.
class JsonArray {
  public:
    JsonArray() = default;
    explicit JsonArray(std::vector<JsonValue> items) : items_(std::move(items)) {}

    std::vector<JsonValue>& items() noexcept { return items_; }
    const std::vector<JsonValue>& items() const noexcept { return items_; }
    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    void push_back(JsonValue v) { items_.push_back(std::move(v)); }
    void reserve(std::size_t n) { items_.reserve(n); }
    JsonValue& operator[](std::size_t i) { return items_[i]; }
    const JsonValue& operator[](std::size_t i) const { return items_[i]; }
    auto begin() noexcept { return items_.begin(); }
    auto end() noexcept { return items_.end(); }
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

  private:
    std::vector<JsonValue> items_;
};

// Object members in a fixed order: document order, new keys at the end, except that the slot freed
// most recently by remove() is reused first; replacing a value keeps its place. Lookups are hashed.
// Adding or removing members while iterating the same object is not supported.
class JsonObject {
    // A member's key: one of the process's shared keys (made once, never freed: the keys of a big document
    // repeat, those of 40-property classes in every class), or, for long keys and once the shared ones are
    // many, the slot's own copy. One pointer, the low bit telling an own copy.
    class Key {
      public:
        Key() noexcept;
        Key(std::string_view text, std::uint32_t hash);
        Key(std::string&& text, std::uint32_t hash);
        Key(Key&& other) noexcept : bits_(std::exchange(other.bits_, emptyBits())) {}
        Key& operator=(Key&& other) noexcept {
            std::swap(bits_, other.bits_);
            return *this;
        }
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;
        ~Key() {
            if (bits_ & 1U) {
                delete own();
            }
        }
        const std::string& text() const noexcept {
            return *reinterpret_cast<const std::string*>(bits_ & ~std::uintptr_t{1});
        }

      private:
        static std::uintptr_t emptyBits() noexcept;
        std::string* own() const noexcept { return reinterpret_cast<std::string*>(bits_ & ~std::uintptr_t{1}); }
        std::uintptr_t bits_;
    };
    struct Slot {
        Key key;
        // The flag and the hash take the value's tail padding: a member is 32 bytes, not 40 (a big
        // document holds millions).
        [[no_unique_address]] JsonValue value;
        bool live = false;
        std::uint32_t hash = 0;  // 32 bits are plenty for an index of at most 2^31 slots, and 8 bytes less
    };
    static_assert(sizeof(Slot) == 4 * sizeof(void*), "a member is its key, its value and no more");

  public:
    // Dereferencing an iterator gives (key, value) with the value writable.
    using Member = std::pair<const std::string&, JsonValue&>;
    using ConstMember = std::pair<const std::string&, const JsonValue&>;

    // Iterators hold the slot number, not a pointer, so adding members during a walk cannot leave
    // them dangling (the walk then also visits the new members at the end).
    template <bool Const>
    class Iter {
        using Slots = std::conditional_t<Const, const std::vector<Slot>, std::vector<Slot>>;

      public:
        using iterator_category = std::forward_iterator_tag;
        using difference_type = std::ptrdiff_t;
        using value_type = std::conditional_t<Const, ConstMember, Member>;
        using reference = value_type;
        using pointer = void;

        Iter() = default;
        Iter(Slots* slots, std::size_t pos) : slots_(slots), pos_(pos) { skip(); }
        reference operator*() const { return reference((*slots_)[pos_].key.text(), (*slots_)[pos_].value); }
        Iter& operator++() {
            ++pos_;
            skip();
            return *this;
        }
        Iter operator++(int) {
            Iter t = *this;
            ++*this;
            return t;
        }
        // Any two iterators past the last slot are equal, so end() stays valid while the object grows.
        bool operator==(const Iter& o) const {
            bool atEnd = slots_ == nullptr || pos_ >= slots_->size();
            bool otherAtEnd = o.slots_ == nullptr || o.pos_ >= o.slots_->size();
            return atEnd || otherAtEnd ? atEnd == otherAtEnd : pos_ == o.pos_;
        }

      private:
        void skip() {
            while (slots_ != nullptr && pos_ < slots_->size() && !(*slots_)[pos_].live) {
                ++pos_;
            }
        }
        Slots* slots_ = nullptr;
        std::size_t pos_ = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    JsonObject() = default;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    bool contains(std::string_view key) const { return findSlot(key) >= 0; }
    // The member's value, or nullptr.
    JsonValue* find(std::string_view key);
    const JsonValue* find(std::string_view key) const;
    // Stores `value` under `key`: in place when present, else in the most recently freed slot or at the end.
    void put(std::string_view key, JsonValue value);
    void put(const char* key, JsonValue value) { put(std::string_view(key), std::move(value)); }
    void put(std::string&& key, JsonValue value);
    // The removed value, or nothing when the key was absent.
    std::optional<JsonValue> remove(std::string_view key);
    void clear();
    // Keys in member order.
    std::vector<std::string> keys() const;
    // Room for n members in all, so that as many puts take no further allocation.
    void reserve(std::size_t n);

    iterator begin() { return iterator(&slots_, 0); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(&slots_, 0); }
    const_iterator end() const { return const_iterator(); }

  private:
    long findSlot(std::string_view key) const { return findSlot(key, hashKey(key)); }
    long findSlot(std::string_view key, std::uint32_t hash) const;
    static std::uint32_t hashKey(std::string_view key) noexcept;
    void insertNew(Key&& key, std::uint32_t hash, JsonValue&& value);
    void indexInsert(std::size_t slot);
    void indexErase(std::size_t slot);
    void rebuildIndex(std::size_t capacity);

    // What only large objects and objects that lost members need, made when first needed: most objects of
    // a parsed document have a few members and never lose one, and a document holds many objects.
    struct Side {
        std::vector<std::uint32_t> free;  // freed slots, most recent last
        std::vector<std::int32_t> index;  // open addressing over slot numbers
    };
    bool indexed() const noexcept { return side_ && !side_->index.empty(); }
    Side& side();

    std::vector<Slot> slots_;
    std::unique_ptr<Side> side_;  // no index while the object is small
    std::size_t size_ = 0;
};

}  // namespace base::util::json
