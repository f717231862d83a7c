#include "base/util/json/json_value.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <type_traits>

#include "base/util/json/json_pruning.h"
#include "base/util/json/json_writer.h"
#include "base/util/utf8.h"

namespace base::util::json {

namespace {

// Objects up to this many slots are searched linearly; larger ones get a hash index.
constexpr std::size_t LINEAR_LIMIT = 8;

// String values up to this long may share a node, once a document has had this many of them; the table
// that finds equal ones has this many slots.
constexpr std::size_t SHARED_STRING_MAX = 32;
constexpr std::size_t SHARED_STRINGS_FROM = 256;
constexpr std::size_t SHARED_STRING_SLOTS = 1024;

// Member keys up to this long are the process's shared ones (JsonObject::Key).
constexpr std::size_t SHARED_KEY_MAX = 48;
// Whether `key` is one of the shared keys; how many more the process may make.
bool isSharedKey(std::string_view key);
std::size_t sharedKeyRoom();

[[noreturn]] void kindFailure(const char* wanted, JsonKind actual) {
    throw JsonKindError(std::string("type must be ") + wanted + ", but is " + jsonKindName(actual));
}

std::string depthMessage() {
    return "JSON nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels";
}

// Short string values repeat across a big document (types, units, usages): strings are immutable, so
// the equal ones met through this table share one node, which is most of the room they took. The last
// string of each slot stays; a miss costs a hash.
class ShortStrings {
  public:
    // `v` as a value: the node of its slot when that holds an equal string, else a new node (which the
    // slot then holds).
    JsonValue value(std::string&& v) {
        JsonValue* slot = slotOf(v);
        if (slot == nullptr) {
            return JsonValue(std::move(v));
        }
        if (!slot->isString() || slot->asString() != v) {
            *slot = JsonValue(std::move(v));
        }
        return *slot;
    }
    // Whether value(v) would make a new node; the table changes as value's would.
    bool makesNode(std::string_view v) {
        JsonValue* slot = slotOf(v);
        if (slot == nullptr) {
            return true;
        }
        if (slot->isString() && slot->asString() == v) {
            return false;
        }
        *slot = JsonValue(v);
        return true;
    }

  private:
    // The slot `v` would share through; none for a long string, nor before the document has had enough
    // short ones: small documents never pay for the table.
    JsonValue* slotOf(std::string_view v) {
        if (v.size() > SHARED_STRING_MAX) {
            return nullptr;
        }
        if (slots_.empty()) {
            if (++shortStrings_ < SHARED_STRINGS_FROM) {
                return nullptr;
            }
            slots_.resize(SHARED_STRING_SLOTS);
        }
        return &slots_[std::hash<std::string_view>{}(v) & (SHARED_STRING_SLOTS - 1)];
    }

    std::vector<JsonValue> slots_;
    std::size_t shortStrings_ = 0;
};

// The member counts of a text's large arrays and objects, by the place of each in the text's order of
// opening (sorted by it).
using ContainerSizes = std::vector<std::pair<std::size_t, std::size_t>>;

// Builds our tree from nlohmann's SAX events; the parser itself is nlohmann's.
// Builds the tree from the reader's events. A container's members are gathered per level and moved into the
// container when it closes, so that each holds exactly its members: a vector grown one member at a time
// holds up to twice the room it needs, and the documents of a run are most of its memory. The gathering
// vectors of each level are used again by the containers that follow at that level. A container whose size
// is known beforehand (presize) is made at that size and filled as it is read: gathered, a large one would
// be held twice.
class TreeBuilder {
  public:
    using json = nlohmann::json;

    bool null() { return add(JsonValue()); }
    bool boolean(bool v) { return add(JsonValue(v)); }
    bool number_integer(json::number_integer_t v) { return add(JsonValue(static_cast<std::int64_t>(v))); }
    bool number_unsigned(json::number_unsigned_t v) { return add(JsonValue(static_cast<std::uint64_t>(v))); }
    bool number_float(json::number_float_t v, const json::string_t&) { return add(JsonValue(v)); }
    bool string(json::string_t& v) { return add(strings_.value(std::move(v))); }
    bool binary(json::binary_t&) { throw JsonParseError("binary values are not JSON"); }
    bool start_object(std::size_t) {
        auto obj = std::make_shared<JsonObject>();
        JsonObject* raw = obj.get();
        Frame& f = open(JsonValue(std::move(obj)));
        f.obj = raw;
        if (const std::size_t n = knownSize()) {
            raw->reserve(n);
            f.direct = true;
        }
        return true;
    }
    bool key(json::string_t& k) {
        frames_[depth_ - 1].key = std::move(k);
        return true;
    }
    bool end_object() {
        Frame& f = frames_[--depth_];
        if (!f.direct) {
            f.obj->reserve(f.members.size());
            // put, not an append: of a key written twice the first place and the last value stay.
            for (auto& [k, v] : f.members) {
                f.obj->put(std::move(k), std::move(v));
            }
            f.members.clear();
        }
        f.obj = nullptr;
        f.direct = false;
        return true;
    }
    bool start_array(std::size_t) {
        auto arr = std::make_shared<JsonArray>();
        JsonArray* raw = arr.get();
        Frame& f = open(JsonValue(std::move(arr)));
        f.arr = raw;
        if (const std::size_t n = knownSize()) {
            raw->reserve(n);
            f.direct = true;
        }
        return true;
    }
    bool end_array() {
        Frame& f = frames_[--depth_];
        if (!f.direct) {
            f.arr->items().assign(std::make_move_iterator(f.items.begin()), std::make_move_iterator(f.items.end()));
            f.items.clear();
        }
        f.arr = nullptr;
        f.direct = false;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        throw JsonParseError(ex.what());
    }

    // The sizes of the text's large containers (TreeMeasure), before the first event.
    void presize(ContainerSizes sizes) { sizes_ = std::move(sizes); }

    JsonValue take() { return std::move(root_); }

  private:
    struct Frame {
        JsonObject* obj = nullptr;
        JsonArray* arr = nullptr;
        bool direct = false;  // members go straight into the container
        std::string key;
        std::vector<std::pair<std::string, JsonValue>> members;
        std::vector<JsonValue> items;
    };

    bool add(JsonValue&& v) {
        if (depth_ == 0) {
            root_ = std::move(v);
        } else if (Frame& f = frames_[depth_ - 1]; f.direct) {
            if (f.arr != nullptr) {
                f.arr->push_back(std::move(v));
            } else {
                f.obj->put(std::move(f.key), std::move(v));
            }
        } else if (f.arr != nullptr) {
            f.items.push_back(std::move(v));
        } else {
            f.members.emplace_back(std::move(f.key), std::move(v));
        }
        return true;
    }
    Frame& open(JsonValue&& container) {
        if (depth_ >= JSON_MAX_DEPTH) {
            throw JsonParseError(depthMessage());
        }
        add(std::move(container));
        if (depth_ == frames_.size()) {
            frames_.emplace_back();
        }
        return frames_[depth_++];
    }
    // The size given for the container that opens now, 0 when none was.
    std::size_t knownSize() {
        const std::size_t place = opened_++;
        if (nextSize_ < sizes_.size() && sizes_[nextSize_].first == place) {
            return sizes_[nextSize_++].second;
        }
        return 0;
    }

    JsonValue root_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    ShortStrings strings_;
    ContainerSizes sizes_;
    std::size_t nextSize_ = 0;
    std::size_t opened_ = 0;
};

// The heap chunk glibc hands out for a request of n bytes: its size word added, rounded up to 16, 32 at
// least.
constexpr std::size_t heapChunk(std::size_t n) {
    return n == 0 ? 0 : std::max<std::size_t>(32, (n + sizeof(std::size_t) + 15) & ~std::size_t{15});
}

// A node made by make_shared: its vtable pointer and two counts, then the value.
template <class T>
constexpr std::size_t sharedNode() {
    return heapChunk(sizeof(void*) + 2 * sizeof(int) + sizeof(T));
}

// The heap of a string given room for `capacity` characters: short ones live in the string itself, and
// one that outgrows that gets at least twice its room.
constexpr std::size_t stringHeap(std::size_t capacity) {
    constexpr std::size_t IN_PLACE = 15;
    return capacity <= IN_PLACE ? 0 : heapChunk(std::max(capacity, 2 * IN_PLACE) + 1);
}

// The first pass of parseTaking: the tree the builder would make of the same events, added up in bytes
// of memory, and the sizes of the large containers. Strings and keys that the tree would share cost
// nothing (the builder's table of short strings is mirrored, and so are the process's shared keys).
class TreeMeasure {
  public:
    explicit TreeMeasure(std::size_t limit) : limit_(limit) {}

    void null() { value(0); }
    void boolean(bool) { value(0); }
    void number_integer(std::int64_t) { value(0); }
    void number_unsigned(std::uint64_t) { value(0); }
    void number_float(double, const std::string&) { value(0); }
    // A string value of `capacity` characters, with its decoded text where it may be shared.
    void string(std::optional<std::string_view> text, std::size_t capacity) {
        const bool node = !text || strings_.makesNode(*text);
        value(node ? sharedNode<std::string>() + stringHeap(capacity) : 0);
    }
    void key(std::optional<std::string_view> text, std::size_t capacity) {
        if (!text || !keys_.shares(*text)) {
            made(heapChunk(sizeof(std::string)) + stringHeap(capacity));
        }
    }
    void start_object(std::size_t) { open(true); }
    void start_array(std::size_t) { open(false); }
    void end_object() { close(); }
    void end_array() { close(); }

    ContainerSizes takeSizes() {
        std::sort(sizes_.begin(), sizes_.end());
        return std::move(sizes_);
    }
    // What the tree measured so far takes.
    std::size_t bytes() const { return made_ + pending_; }

  private:
    // A member of an object (its key, its value and its hash), an item of an array.
    static constexpr std::size_t SLOT_BYTES = 4 * sizeof(void*);
    static constexpr std::size_t ITEM_BYTES = sizeof(JsonValue);
    // Containers from this size on are made at their size by the builder; smaller ones are gathered.
    static constexpr std::size_t PRESIZE_FROM = 1024;

    struct Open {
        std::size_t place;
        std::size_t count;
        bool object;
    };

    void value(std::size_t bytes) {
        if (!open_.empty()) {
            ++open_.back().count;
            pending_ += open_.back().object ? SLOT_BYTES : ITEM_BYTES;
        }
        made(bytes);
    }
    void made(std::size_t bytes) {
        made_ += bytes;
        // Stops at once: a text of tiny values would cost the limit many times over.
        if (made_ + pending_ > limit_) {
            throw JsonTooLargeError(limit_);
        }
    }
    void open(bool object) {
        if (open_.size() >= JSON_MAX_DEPTH) {
            throw JsonParseError(depthMessage());
        }
        value(object ? sharedNode<JsonObject>() : sharedNode<JsonArray>());
        open_.push_back({opened_++, 0, object});
    }
    void close() {
        const Open o = open_.back();
        open_.pop_back();
        const std::size_t each = o.object ? SLOT_BYTES : ITEM_BYTES;
        pending_ -= o.count * each;
        std::size_t bytes = heapChunk(o.count * each);
        if (o.object && o.count > LINEAR_LIMIT) {
            const std::size_t indexSlots = std::bit_ceil(std::max<std::size_t>(32, 2 * (o.count + 1)));
            bytes += heapChunk(2 * sizeof(std::vector<std::int32_t>)) + heapChunk(indexSlots * sizeof(std::int32_t));
        }
        if (o.count >= PRESIZE_FROM) {
            sizes_.emplace_back(o.place, o.count);
        }
        made(bytes);
    }

    // Which keys the tree's objects will share: the process's shared keys, and new short ones while the
    // process takes more.
    class Keys {
      public:
        bool shares(std::string_view key) {
            if (key.size() > SHARED_KEY_MAX) {
                return false;
            }
            if (isSharedKey(key) || fresh_.contains(key)) {
                return true;
            }
            if (fresh_.size() >= room_) {
                return false;
            }
            fresh_.emplace(key);
            return true;
        }

      private:
        std::size_t room_ = sharedKeyRoom();
        std::set<std::string, std::less<>> fresh_;
    };

    std::size_t limit_;
    std::size_t made_ = 0;     // closed containers and the values in them
    std::size_t pending_ = 0;  // the members of the open containers
    std::vector<Open> open_;
    std::size_t opened_ = 0;
    ContainerSizes sizes_;
    ShortStrings strings_;
    Keys keys_;
};

// The reader of parseTaking: the same grammar and events as nlohmann's parser (RFC 8259, a leading
// UTF-8 byte order mark skipped), without its copies: nlohmann keeps every byte of the token it reads
// twice (a 100 MiB string costs 200 MiB more, a run of blanks its length). Strings are decoded into a
// buffer of their exact size; the one string that fills most of the text is decoded where it stands
// and later takes the text's own buffer. Driving a TreeMeasure, it reads the same text without keeping
// anything or changing the text, and refuses bad text exactly where building would.
template <class Sink>
class TakingReader {
    static constexpr bool MEASURING = std::is_same_v<Sink, TreeMeasure>;

  public:
    TakingReader(std::string& text, Sink& sink) : text_(text), sink_(sink) {}

    void read() {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            pos_ = 3;
        }
        value();
        skipBlanks();
        if (pos_ != text_.size()) {
            fail("unexpected text after the JSON value");
        }
    }

    // The tree, once read.
    JsonValue result() {
        JsonValue root = sink_.take();
        if (taken_) {
            // The text is read: the taken string moves to its buffer's start and becomes the value.
            std::memmove(text_.data(), text_.data() + taken_->offset, taken_->length);
            text_.resize(taken_->length);
            if (JsonValue* slot = locate(root, taken_->path);
                slot != nullptr && slot->isString() && slot->asString() == PLACEHOLDER) {
                *slot = JsonValue(std::move(text_));
            }
        }
        return root;
    }

  private:
    // No string read from JSON text equals it: it is not UTF-8.
    static constexpr std::string_view PLACEHOLDER = "\xFF\xFE taken";
    // The most characters of text one decoded character takes ("\u0041").
    static constexpr std::size_t MAX_ESCAPE = 6;

    struct Step {
        bool inArray = false;
        std::string key;
        std::size_t index = 0;
    };
    struct Taken {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::vector<Step> path;
    };
    // A string as read: building, its decoded text; measuring, the room it will take and its decoded
    // text where that may decide whether it is shared (it is short).
    struct Text {
        std::string decoded;
        std::optional<std::string_view> shown;
        std::size_t capacity = 0;
    };

    [[noreturn]] void fail(const std::string& what) const {
        throw JsonParseError("syntax error at byte " + std::to_string(pos_ + 1) + ": " + what);
    }

    void skipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // A value begins at pos_ (after blanks); reports it to the sink.
    void value() {
        skipBlanks();
        if (pos_ == text_.size()) {
            fail("unexpected end of input");
        }
        switch (text_[pos_]) {
            case '{':
                object();
                break;
            case '[':
                array();
                break;
            case '"':
                stringValue();
                break;
            case 't':
                literal("true");
                sink_.boolean(true);
                break;
            case 'f':
                literal("false");
                sink_.boolean(false);
                break;
            case 'n':
                literal("null");
                sink_.null();
                break;
            default:
                number();
        }
    }

    void object() {
        ++pos_;
        sink_.start_object(0);
        if constexpr (!MEASURING) {
            path_.push_back({});
        }
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
        } else {
            for (;;) {
                skipBlanks();
                if (pos_ == text_.size() || text_[pos_] != '"') {
                    fail("an object key must be a string");
                }
                Text key = readString(false, SHARED_KEY_MAX);
                if constexpr (MEASURING) {
                    sink_.key(key.shown, key.capacity);
                } else {
                    path_.back().key = key.decoded;
                    sink_.key(key.decoded);
                }
                skipBlanks();
                if (pos_ == text_.size() || text_[pos_] != ':') {
                    fail("':' expected after an object key");
                }
                ++pos_;
                value();
                skipBlanks();
                if (pos_ < text_.size() && text_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < text_.size() && text_[pos_] == '}') {
                    ++pos_;
                    break;
                }
                fail("',' or '}' expected in an object");
            }
        }
        if constexpr (!MEASURING) {
            path_.pop_back();
        }
        sink_.end_object();
    }

    void array() {
        ++pos_;
        sink_.start_array(0);
        if constexpr (!MEASURING) {
            path_.push_back({true, "", 0});
        }
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
        } else {
            for (;;) {
                value();
                if constexpr (!MEASURING) {
                    ++path_.back().index;
                }
                skipBlanks();
                if (pos_ < text_.size() && text_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < text_.size() && text_[pos_] == ']') {
                    ++pos_;
                    break;
                }
                fail("',' or ']' expected in an array");
            }
        }
        if constexpr (!MEASURING) {
            path_.pop_back();
        }
        sink_.end_array();
    }

    void literal(std::string_view word) {
        if (text_.compare(pos_, word.size(), word) != 0) {
            fail("invalid literal");
        }
        pos_ += word.size();
    }

    void number() {
        const std::size_t start = pos_;
        const auto digits = [this] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
                ++pos_;
            }
            return pos_ - from;
        };
        const bool negative = text_[pos_] == '-';
        pos_ += negative ? 1 : 0;
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (digits() == 0) {
            fail("invalid number");
        }
        bool isFloat = false;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            isFloat = true;
            if (digits() == 0) {
                fail("invalid number: a digit must follow '.'");
            }
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            isFloat = true;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
                ++pos_;
            }
            if (digits() == 0) {
                fail("invalid number: a digit must follow the exponent");
            }
        }
        const std::string token = text_.substr(start, pos_ - start);
        if (!isFloat) {
            errno = 0;
            char* end = nullptr;
            if (negative) {
                const long long v = std::strtoll(token.c_str(), &end, 10);
                if (errno == 0 && end == token.c_str() + token.size()) {
                    sink_.number_integer(v);
                    return;
                }
            } else {
                const unsigned long long v = std::strtoull(token.c_str(), &end, 10);
                if (errno == 0 && end == token.c_str() + token.size()) {
                    sink_.number_unsigned(v);
                    return;
                }
            }
        }
        // Too wide an integer becomes a float, as with nlohmann.
        const double v = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(v)) {
            fail("number overflow parsing '" + token + "'");
        }
        sink_.number_float(v, token);
    }

    void stringValue() {
        const bool before = taken_.has_value();
        Text v = readString(true, SHARED_STRING_MAX);
        const bool taken = !before && taken_;
        if constexpr (MEASURING) {
            if (taken) {
                // Its room is the text's; its node stands in the table as the placeholder's would.
                sink_.string(PLACEHOLDER, 0);
            } else {
                sink_.string(v.shown, v.capacity);
            }
        } else {
            if (taken) {
                taken_->path = path_;
                v.decoded = PLACEHOLDER;
            }
            sink_.string(v.decoded);
        }
    }

    // The end of the string at pos_ (the index of its closing quote) and whether it holds escapes.
    std::pair<std::size_t, bool> scanString() const {
        bool escapes = false;
        for (std::size_t i = pos_ + 1; i < text_.size(); ++i) {
            const auto c = static_cast<unsigned char>(text_[i]);
            if (c == '"') {
                return {i, escapes};
            }
            if (c == '\\') {
                escapes = true;
                ++i;
            } else if (c < 0x20) {
                throw JsonParseError("syntax error at byte " + std::to_string(i + 1) +
                                     ": control character in a string must be escaped");
            }
        }
        throw JsonParseError("syntax error: a string is not closed");
    }

    // Reads the string at pos_. A value string that fills most of the text is recorded to be taken (and,
    // building, decoded where it stands); an empty text then stands for it. Measuring, a string is
    // decoded only when it may be no longer than `shareable` once decoded.
    Text readString(bool mayTake, std::size_t shareable) {
        const auto [close, escapes] = scanString();
        const std::size_t from = pos_ + 1;
        const std::size_t rawLength = close - from;
        if (!isValidUtf8(std::string_view(text_).substr(from, rawLength))) {
            fail("invalid UTF-8 in a string");
        }
        Text out;
        // Copied or decoded, a string gets room for its whole text.
        out.capacity = rawLength;
        if (mayTake && !taken_ && rawLength > text_.size() / 2) {
            taken_ = Taken{from, decode(from, close, MEASURING ? nullptr : text_.data() + from), {}};
        } else if constexpr (MEASURING) {
            if (!escapes) {
                out.shown = std::string_view(text_).substr(from, rawLength);
            } else if (rawLength <= shareable * MAX_ESCAPE) {
                scratch_.resize(rawLength);
                scratch_.resize(decode(from, close, scratch_.data()));
                out.shown = scratch_;
            } else {
                decode(from, close, nullptr);
            }
        } else if (!escapes) {
            out.decoded.assign(text_, from, rawLength);
        } else {
            out.decoded.resize(rawLength);
            out.decoded.resize(decode(from, close, out.decoded.data()));
        }
        pos_ = close + 1;
        return out;
    }

    // Decodes the characters from `from` up to the closing quote at `close` into `dest` (which may be
    // where they stand: it never runs ahead of them), or checks them only (nullptr). Returns the decoded
    // length.
    std::size_t decode(std::size_t from, std::size_t close, char* dest) {
        std::size_t n = 0;
        const auto put = [&n, dest](char c) {
            if (dest != nullptr) {
                dest[n] = c;
            }
            ++n;
        };
        for (std::size_t i = from; i < close; ++i) {
            char c = text_[i];
            if (c != '\\') {
                put(c);
                continue;
            }
            pos_ = i;
            c = text_[++i];
            switch (c) {
                case '"':
                case '\\':
                case '/':
                    put(c);
                    break;
                case 'b':
                    put('\b');
                    break;
                case 'f':
                    put('\f');
                    break;
                case 'n':
                    put('\n');
                    break;
                case 'r':
                    put('\r');
                    break;
                case 't':
                    put('\t');
                    break;
                case 'u': {
                    unsigned code = hex4(i + 1);
                    i += 4;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (i + 2 >= close || text_[i + 1] != '\\' || text_[i + 2] != 'u') {
                            fail("a high surrogate must be followed by a low one");
                        }
                        const unsigned low = hex4(i + 3);
                        if (low < 0xDC00 || low > 0xDFFF) {
                            fail("a high surrogate must be followed by a low one");
                        }
                        i += 6;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        fail("a low surrogate must follow a high one");
                    }
                    std::array<char, 4> bytes{};
                    const std::size_t count = encodeUtf8(code, bytes.data());
                    for (std::size_t k = 0; k < count; ++k) {
                        put(bytes[k]);
                    }
                    break;
                }
                default:
                    fail("invalid escape in a string");
            }
        }
        return n;
    }

    unsigned hex4(std::size_t at) const {
        if (at + 4 > text_.size()) {
            throw JsonParseError("syntax error: '\\u' must be followed by 4 hex digits");
        }
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text_[at + k];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                throw JsonParseError("syntax error: '\\u' must be followed by 4 hex digits");
            }
        }
        return v;
    }

    static std::size_t encodeUtf8(unsigned code, char* out) {
        if (code < 0x80) {
            out[0] = static_cast<char>(code);
            return 1;
        }
        if (code < 0x800) {
            out[0] = static_cast<char>(0xC0 | (code >> 6));
            out[1] = static_cast<char>(0x80 | (code & 0x3F));
            return 2;
        }
        if (code < 0x10000) {
            out[0] = static_cast<char>(0xE0 | (code >> 12));
            out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (code & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | (code >> 18));
        out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (code & 0x3F));
        return 4;
    }

    static JsonValue* locate(JsonValue& root, const std::vector<Step>& path) {
        JsonValue* at = &root;
        for (const Step& step : path) {
            if (step.inArray) {
                if (!at->isArray()) {
                    return nullptr;
                }
                auto& items = at->asArray()->items();
                if (step.index >= items.size()) {
                    return nullptr;
                }
                at = &items[step.index];
            } else {
                if (!at->isObject()) {
                    return nullptr;
                }
                at = at->asObject()->find(step.key);
                if (at == nullptr) {
                    return nullptr;
                }
            }
        }
        return at;
    }

    std::string& text_;
    std::size_t pos_ = 0;
    Sink& sink_;
    std::vector<Step> path_;
    std::optional<Taken> taken_;
    std::string scratch_;  // measuring: a short string's decoded text
};

// The tree of parsePruning: the tree builder's levels, each also knowing whether it keeps everything or only
// what leads to the kept key.
class PruningBuilder {
  public:
    using json = nlohmann::json;

    PruningBuilder(std::string_view pruned, std::string_view keep) : pruned_(pruned), keep_(keep) {}

    bool null() { return scalar(JsonValue()); }
    bool boolean(bool v) { return scalar(JsonValue(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(JsonValue(static_cast<std::int64_t>(v))); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(JsonValue(static_cast<std::uint64_t>(v))); }
    bool number_float(json::number_float_t v, const json::string_t&) { return scalar(JsonValue(v)); }
    bool string(json::string_t& v) { return scalar(JsonValue(std::move(v))); }
    bool binary(json::binary_t&) { throw JsonParseError("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool key(json::string_t& k) {
        frames_[depth_ - 1].key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        throw JsonParseError(ex.what());
    }

    JsonValue take() { return std::move(root_); }

  private:
    enum class Mode : std::uint8_t { whole, pruned, prunedTop };
    struct Frame {
        bool array = false;
        Mode mode = Mode::whole;
        std::string key;
        std::vector<std::pair<std::string, JsonValue>> members;
        std::vector<JsonValue> items;                         // a whole array's
        std::vector<std::pair<std::size_t, JsonValue>> kept;  // a pruned array's kept items, by place
        std::size_t count = 0;                                // a pruned array's items
    };

    // Whether a value that starts now is kept whole (a scalar: kept at all).
    bool keeps() const {
        if (depth_ == 0) {
            return true;
        }
        const Frame& f = frames_[depth_ - 1];
        if (f.mode == Mode::whole) {
            return true;
        }
        return !f.array && f.key == keep_;
    }
    // The mode of a container that starts now.
    Mode childMode() const {
        if (depth_ == 0) {
            return Mode::whole;
        }
        const Frame& f = frames_[depth_ - 1];
        if (f.mode == Mode::whole) {
            return depth_ == 1 && !f.array && f.key == pruned_ ? Mode::prunedTop : Mode::whole;
        }
        return !f.array && f.key == keep_ ? Mode::whole : Mode::pruned;
    }
    bool scalar(JsonValue&& v) { return keeps() ? add(std::move(v)) : drop(); }
    bool add(JsonValue&& v) {
        if (depth_ == 0) {
            root_ = std::move(v);
            return true;
        }
        Frame& f = frames_[depth_ - 1];
        if (!f.array) {
            f.members.emplace_back(std::move(f.key), std::move(v));
        } else if (f.mode == Mode::whole) {
            f.items.push_back(std::move(v));
        } else {
            f.kept.emplace_back(f.count++, std::move(v));
        }
        return true;
    }
    // A value of a pruned level that leads to nothing kept.
    bool drop() {
        Frame& f = frames_[depth_ - 1];
        if (f.array) {
            ++f.count;
            return true;
        }
        // Of a key written twice the last value counts: a part kept before is given up.
        for (auto& [k, v] : f.members) {
            if (k == f.key) {
                v = JsonValue();
            }
        }
        return true;
    }
    bool open(bool array) {
        if (depth_ >= JSON_MAX_DEPTH) {
            throw JsonParseError(depthMessage());
        }
        const Mode mode = childMode();
        if (depth_ == frames_.size()) {
            frames_.emplace_back();
        }
        Frame& f = frames_[depth_++];
        f.array = array;
        f.mode = mode;
        return true;
    }
    bool close() {
        Frame& f = frames_[--depth_];
        std::optional<JsonValue> value;
        if (!f.array) {
            if (f.mode != Mode::pruned || !f.members.empty()) {
                auto obj = std::make_shared<JsonObject>();
                obj->reserve(f.members.size());
                for (auto& [k, v] : f.members) {
                    obj->put(std::move(k), std::move(v));
                }
                value = JsonValue(std::move(obj));
            }
        } else if (f.mode == Mode::whole) {
            auto arr = std::make_shared<JsonArray>();
            arr->items().assign(std::make_move_iterator(f.items.begin()), std::make_move_iterator(f.items.end()));
            value = JsonValue(std::move(arr));
        } else if (f.mode == Mode::prunedTop || !f.kept.empty()) {
            auto arr = std::make_shared<JsonArray>();
            arr->items().resize(f.count);
            for (auto& [at, v] : f.kept) {
                arr->items()[at] = std::move(v);
            }
            value = JsonValue(std::move(arr));
        }
        f.members.clear();
        f.items.clear();
        f.kept.clear();
        f.count = 0;
        return value ? add(std::move(*value)) : drop();
    }

    std::string_view pruned_;
    std::string_view keep_;
    JsonValue root_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
};

// The keys of the outermost object, read from the same events without building anything. A text the
// tree builder refuses (not JSON, nested too deep) is refused here too.
class KeyScanner {
  public:
    using json = nlohmann::json;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(json::number_integer_t) { return value(); }
    bool number_unsigned(json::number_unsigned_t) { return value(); }
    bool number_float(json::number_float_t, const json::string_t&) { return value(); }
    bool string(json::string_t&) { return value(); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(true); }
    bool key(json::string_t& k) {
        if (depth_ == 1) {
            keys_.push_back(std::move(k));
        }
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool isObject() const { return object_; }
    std::vector<std::string> take() { return std::move(keys_); }

  private:
    bool value() { return depth_ > 0; }  // a bare value at the top is no object
    bool open(bool object) {
        if (depth_ == 0) {
            object_ = object;
        }
        if (depth_ >= JSON_MAX_DEPTH) {
            return false;
        }
        ++depth_;
        return true;
    }

    std::size_t depth_ = 0;
    bool object_ = false;
    std::vector<std::string> keys_;
};

JsonValue deepCopyAt(const JsonValue& v, std::size_t depth) {
    if (depth > JSON_MAX_DEPTH) {
        throw std::runtime_error(depthMessage());
    }
    if (v.isObject()) {
        auto copy = std::make_shared<JsonObject>();
        for (const auto& [k, child] : v.objectRef()) {
            copy->put(k, deepCopyAt(child, depth + 1));
        }
        return JsonValue(std::move(copy));
    }
    if (v.isArray()) {
        auto copy = std::make_shared<JsonArray>();
        copy->reserve(v.arrayRef().size());
        for (const auto& child : v.arrayRef()) {
            copy->push_back(deepCopyAt(child, depth + 1));
        }
        return JsonValue(std::move(copy));
    }
    return v;
}

}  // namespace

JsonTooLargeError::JsonTooLargeError(std::size_t limit)
    : std::runtime_error("the JSON text would take more than " + std::to_string(limit) + " bytes of memory once read"),
      limit_(limit) {}

const char* jsonKindName(JsonKind kind) {
    switch (kind) {
        case JsonKind::Null:
            return "null";
        case JsonKind::Boolean:
            return "boolean";
        case JsonKind::Integer:
            return "integer";
        case JsonKind::Float:
            return "float";
        case JsonKind::String:
            return "string";
        case JsonKind::Array:
            return "array";
        case JsonKind::Object:
            return "object";
    }
    return "unknown";
}

// ---- JsonValue ----

JsonValue::JsonValue(std::string v) : p_(std::make_shared<std::string>(std::move(v))), kind_(JsonKind::String) {}
JsonValue::JsonValue(std::string_view v) : p_(std::make_shared<std::string>(v)), kind_(JsonKind::String) {}
JsonValue::JsonValue(const char* v) {
    if (v != nullptr) {
        kind_ = JsonKind::String;
        p_ = std::make_shared<std::string>(v);
    }
}
JsonValue::JsonValue(JsonObjectPtr v)
    : p_(v ? std::move(v) : std::make_shared<JsonObject>()), kind_(JsonKind::Object) {}
JsonValue::JsonValue(JsonArrayPtr v) : p_(v ? std::move(v) : std::make_shared<JsonArray>()), kind_(JsonKind::Array) {}

JsonValue JsonValue::newObject() {
    return JsonValue(std::make_shared<JsonObject>());
}
JsonValue JsonValue::newArray() {
    return JsonValue(std::make_shared<JsonArray>());
}

JsonValue JsonValue::parse(std::string_view text) {
    TreeBuilder builder;
    nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    return builder.take();
}

JsonValue JsonValue::parseTaking(std::string& text, std::size_t treeLimit,
                                 const std::function<void(std::size_t)>& measured) {
    TreeMeasure measure(treeLimit);
    TakingReader<TreeMeasure>(text, measure).read();
    if (measured) {
        measured(measure.bytes());
    }
    TreeBuilder builder;
    builder.presize(measure.takeSizes());
    TakingReader<TreeBuilder> reader(text, builder);
    reader.read();
    return reader.result();
}

JsonValue parsePruning(std::string_view text, std::string_view pruned, std::string_view keep) {
    PruningBuilder builder(pruned, keep);
    nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    return builder.take();
}

JsonValue parseStream(std::istream& in) {
    TreeBuilder builder;
    nlohmann::json::sax_parse(in, &builder);
    return builder.take();
}

JsonValue parsePruning(std::istream& in, std::string_view pruned, std::string_view keep) {
    PruningBuilder builder(pruned, keep);
    nlohmann::json::sax_parse(in, &builder);
    return builder.take();
}

std::optional<std::vector<std::string>> JsonValue::objectKeys(std::string_view text) {
    KeyScanner scanner;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &scanner) || !scanner.isObject()) {
        return std::nullopt;
    }
    return scanner.take();
}

bool JsonValue::asBool() const {
    if (!isBool()) {
        kindFailure("boolean", kind_);
    }
    return bits() != 0;
}

std::int64_t JsonValue::asInt() const {
    if (!isInt()) {
        kindFailure("integer", kind_);
    }
    if (bigUnsigned_) {
        throw std::overflow_error("integer " + std::to_string(bits()) + " does not fit in a signed 64-bit integer");
    }
    return static_cast<std::int64_t>(bits());
}

std::uint64_t JsonValue::asUnsigned() const {
    if (!isInt()) {
        kindFailure("integer", kind_);
    }
    if (bigUnsigned_) {
        return bits();
    }
    if (static_cast<std::int64_t>(bits()) < 0) {
        throw std::overflow_error("integer " + std::to_string(static_cast<std::int64_t>(bits())) + " is negative");
    }
    return bits();
}

double JsonValue::asFloat() const {
    if (isFloat()) {
        return std::bit_cast<double>(bits());
    }
    if (!isInt()) {
        kindFailure("float", kind_);
    }
    return bigUnsigned_ ? static_cast<double>(bits()) : static_cast<double>(static_cast<std::int64_t>(bits()));
}

const std::string& JsonValue::asString() const {
    if (!isString()) {
        kindFailure("string", kind_);
    }
    return *static_cast<const std::string*>(p_.get());
}

JsonObjectPtr JsonValue::asObject() const {
    if (!isObject()) {
        kindFailure("object", kind_);
    }
    return std::static_pointer_cast<JsonObject>(p_);
}

JsonArrayPtr JsonValue::asArray() const {
    if (!isArray()) {
        kindFailure("array", kind_);
    }
    return std::static_pointer_cast<JsonArray>(p_);
}

JsonObject& JsonValue::objectRef() const {
    if (!isObject()) {
        kindFailure("object", kind_);
    }
    return *static_cast<JsonObject*>(p_.get());
}

JsonArray& JsonValue::arrayRef() const {
    if (!isArray()) {
        kindFailure("array", kind_);
    }
    return *static_cast<JsonArray*>(p_.get());
}

bool JsonValue::sameNode(const JsonValue& other) const noexcept {
    return (isObject() || isArray()) && kind_ == other.kind_ && p_ == other.p_;
}

JsonValue JsonValue::deepCopy() const {
    return deepCopyAt(*this, 0);
}

std::string JsonValue::dump() const {
    return toCompactJson(*this);
}

// ---- JsonObject ----

namespace {

// Keys up to SHARED_KEY_MAX long are shared, up to this many of them; longer or later keys are the slot's own.
constexpr std::size_t SHARED_KEYS_LIMIT = std::size_t{1} << 16;
constexpr std::size_t KEY_SHARDS = 64;
constexpr std::size_t RECENT_KEYS = 1024;

struct SharedKeys {
    struct Shard {
        std::mutex mutex;
        std::set<std::string, std::less<>> keys;  // nodes stay where they are: slots point at them
    };
    std::array<Shard, KEY_SHARDS> shards;
    std::atomic<std::size_t> count{0};
    const std::string empty;
};

// Never destroyed: objects that outlive static destruction still point at their keys.
SharedKeys& sharedKeys() {
    static SharedKeys* const keys = new SharedKeys();
    return *keys;
}

// The keys this thread met last, by hash: most look-ups take no lock.
thread_local std::array<const std::string*, RECENT_KEYS> recentKeys{};

const std::string* sharedKey(std::string_view text, std::uint32_t hash) {
    const std::string*& recent = recentKeys[hash & (RECENT_KEYS - 1)];
    if (recent != nullptr && *recent == text) {
        return recent;
    }
    if (text.size() > SHARED_KEY_MAX) {
        return nullptr;
    }
    SharedKeys& keys = sharedKeys();
    SharedKeys::Shard& shard = keys.shards[(hash >> 10) % KEY_SHARDS];
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.keys.find(text);
    if (it == shard.keys.end()) {
        if (keys.count.load(std::memory_order_relaxed) >= SHARED_KEYS_LIMIT) {
            return nullptr;
        }
        it = shard.keys.emplace(text).first;
        keys.count.fetch_add(1, std::memory_order_relaxed);
    }
    recent = &*it;
    return recent;
}

bool isSharedKey(std::string_view key) {
    if (key.size() > SHARED_KEY_MAX) {
        return false;
    }
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
    const std::string* recent = recentKeys[hash & (RECENT_KEYS - 1)];
    if (recent != nullptr && *recent == key) {
        return true;
    }
    SharedKeys::Shard& shard = sharedKeys().shards[(hash >> 10) % KEY_SHARDS];
    std::lock_guard<std::mutex> lock(shard.mutex);
    return shard.keys.contains(key);
}

std::size_t sharedKeyRoom() {
    const std::size_t count = sharedKeys().count.load(std::memory_order_relaxed);
    return count < SHARED_KEYS_LIMIT ? SHARED_KEYS_LIMIT - count : 0;
}

}  // namespace

std::uintptr_t JsonObject::Key::emptyBits() noexcept {
    return reinterpret_cast<std::uintptr_t>(&sharedKeys().empty);
}

JsonObject::Key::Key() noexcept : bits_(emptyBits()) {}

JsonObject::Key::Key(std::string_view text, std::uint32_t hash) {
    if (const std::string* shared = sharedKey(text, hash)) {
        bits_ = reinterpret_cast<std::uintptr_t>(shared);
    } else {
        bits_ = reinterpret_cast<std::uintptr_t>(new std::string(text)) | 1U;
    }
}

JsonObject::Key::Key(std::string&& text, std::uint32_t hash) {
    if (const std::string* shared = sharedKey(text, hash)) {
        bits_ = reinterpret_cast<std::uintptr_t>(shared);
    } else {
        bits_ = reinterpret_cast<std::uintptr_t>(new std::string(std::move(text))) | 1U;
    }
}

std::uint32_t JsonObject::hashKey(std::string_view key) noexcept {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

long JsonObject::findSlot(std::string_view key, std::uint32_t hash) const {
    if (!indexed()) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const Slot& s = slots_[i];
            if (s.live && s.hash == hash && s.key.text() == key) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
    const std::vector<std::int32_t>& index = side_->index;
    const std::size_t mask = index.size() - 1;
    for (std::size_t pos = hash & mask;; pos = (pos + 1) & mask) {
        std::int32_t slot = index[pos];
        if (slot < 0) {
            return -1;
        }
        const Slot& s = slots_[static_cast<std::size_t>(slot)];
        if (s.hash == hash && s.key.text() == key) {
            return slot;
        }
    }
}

JsonValue* JsonObject::find(std::string_view key) {
    long i = findSlot(key);
    return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)].value;
}

const JsonValue* JsonObject::find(std::string_view key) const {
    long i = findSlot(key);
    return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)].value;
}

void JsonObject::put(std::string_view key, JsonValue value) {
    const std::uint32_t hash = hashKey(key);
    long i = findSlot(key, hash);
    if (i >= 0) {
        slots_[static_cast<std::size_t>(i)].value = std::move(value);
        return;
    }
    insertNew(Key(key, hash), hash, std::move(value));
}

void JsonObject::put(std::string&& key, JsonValue value) {
    const std::uint32_t hash = hashKey(key);
    long i = findSlot(key, hash);
    if (i >= 0) {
        slots_[static_cast<std::size_t>(i)].value = std::move(value);
        return;
    }
    insertNew(Key(std::move(key), hash), hash, std::move(value));
}

void JsonObject::insertNew(Key&& key, std::uint32_t hash, JsonValue&& value) {
    std::size_t slot;
    if (side_ && !side_->free.empty()) {
        slot = side_->free.back();
        side_->free.pop_back();
        Slot& s = slots_[slot];
        s.key = std::move(key);
        s.value = std::move(value);
        s.hash = hash;
        s.live = true;
    } else {
        if (slots_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw std::length_error("JSON object too large");
        }
        slot = slots_.size();
        slots_.push_back(Slot{std::move(key), std::move(value), true, hash});
    }
    ++size_;
    if (indexed()) {
        if ((slots_.size() + 1) * 2 > side_->index.size()) {
            rebuildIndex(side_->index.size() * 2);
        } else {
            indexInsert(slot);
        }
    } else if (slots_.size() > LINEAR_LIMIT) {
        rebuildIndex(32);
    }
}

void JsonObject::indexInsert(std::size_t slot) {
    std::vector<std::int32_t>& index = side_->index;
    const std::size_t mask = index.size() - 1;
    std::size_t pos = slots_[slot].hash & mask;
    while (index[pos] >= 0) {
        pos = (pos + 1) & mask;
    }
    index[pos] = static_cast<std::int32_t>(slot);
}

void JsonObject::indexErase(std::size_t slot) {
    // Linear probing with backward-shift deletion, so no tombstones pile up.
    std::vector<std::int32_t>& index = side_->index;
    const std::size_t mask = index.size() - 1;
    std::size_t pos = slots_[slot].hash & mask;
    while (index[pos] != static_cast<std::int32_t>(slot)) {
        pos = (pos + 1) & mask;
    }
    std::size_t hole = pos;
    for (std::size_t next = (hole + 1) & mask; index[next] >= 0; next = (next + 1) & mask) {
        std::size_t home = slots_[static_cast<std::size_t>(index[next])].hash & mask;
        // Move the entry back when its home is not within (hole, next].
        bool between = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!between) {
            index[hole] = index[next];
            hole = next;
        }
    }
    index[hole] = -1;
}

void JsonObject::rebuildIndex(std::size_t capacity) {
    while (capacity < (slots_.size() + 1) * 2) {
        capacity *= 2;
    }
    side().index.assign(capacity, -1);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].live) {
            indexInsert(i);
        }
    }
}

std::optional<JsonValue> JsonObject::remove(std::string_view key) {
    long i = findSlot(key);
    if (i < 0) {
        return std::nullopt;
    }
    auto slot = static_cast<std::size_t>(i);
    if (indexed()) {
        indexErase(slot);
    }
    Slot& s = slots_[slot];
    std::optional<JsonValue> removed(std::move(s.value));
    s.value = JsonValue();
    s.key = Key();
    s.live = false;
    --size_;
    side().free.push_back(static_cast<std::uint32_t>(slot));
    return removed;
}

JsonObject::Side& JsonObject::side() {
    if (!side_) {
        side_ = std::make_unique<Side>();
    }
    return *side_;
}

void JsonObject::reserve(std::size_t n) {
    slots_.reserve(n);
}

void JsonObject::clear() {
    slots_.clear();
    side_.reset();
    size_ = 0;
}

std::vector<std::string> JsonObject::keys() const {
    std::vector<std::string> out;
    out.reserve(size_);
    for (const auto& s : slots_) {
        if (s.live) {
            out.push_back(s.key.text());
        }
    }
    return out;
}

}  // namespace base::util::json
