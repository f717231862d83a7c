#include "base/util/domain/message_builder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <unordered_map>

#include "base/util/string_util.h"

namespace base::util::domain {

namespace {

constexpr std::string_view ARG_COUNT_ERROR = "Failed to format message, incorrect number of arguments";
constexpr std::string_view PLACEHOLDER_ERROR = "Failed to format message, placeholder not found";

// One placeholder of a template: [begin, end) covers the digits and the "%".
struct Placeholder {
    std::size_t begin;
    std::size_t end;
    std::int64_t number;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Number named by a digit run, or -1 when it names none: a leading zero
// ("01%") or a value beyond Int64 is not the decimal text of any number.
std::int64_t placeholderNumber(std::string_view digits) {
    if (digits.size() > 1 && digits.front() == '0') {
        return -1;
    }
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
        return -1;
    }
    return value;
}

// Placeholders of one template; templates rarely hold more than a few, so those stay inline.
class Placeholders {
  public:
    void push_back(const Placeholder& p) {
        if (count_ < inline_.size()) {
            inline_[count_] = p;
        } else {
            if (overflow_.empty()) {
                overflow_.assign(inline_.begin(), inline_.end());
            }
            overflow_.push_back(p);
        }
        ++count_;
    }
    const Placeholder* begin() const { return count_ <= inline_.size() ? inline_.data() : overflow_.data(); }
    const Placeholder* end() const { return begin() + count_; }

  private:
    std::array<Placeholder, 12> inline_{};
    std::vector<Placeholder> overflow_;
    std::size_t count_ = 0;
};

// All placeholders of `msg`, left to right. Each is the longest run of digits directly before a
// "%", so "11%" is placeholder 11 and never contains placeholder 1.
Placeholders scanPlaceholders(std::string_view msg) {
    Placeholders result;
    std::size_t from = 0;
    while (from < msg.size()) {
        const std::size_t percent = msg.find('%', from);
        if (percent == std::string_view::npos) {
            break;
        }
        std::size_t runBegin = percent;
        while (runBegin > from && isDigit(msg[runBegin - 1])) {
            --runBegin;
        }
        if (runBegin < percent) {
            const std::int64_t number = placeholderNumber(msg.substr(runBegin, percent - runBegin));
            if (number >= 0) {
                result.push_back({runBegin, percent + 1, number});
            }
        }
        from = percent + 1;
    }
    return result;
}

bool hasPlaceholder(const Placeholders& placeholders, std::int64_t number) {
    return std::any_of(placeholders.begin(), placeholders.end(),
                       [number](const Placeholder& p) { return p.number == number; });
}

// Appends `msg` to out with every placeholder for which `valueOf` yields a value replaced by it, in a
// single pass, so inserted values are never searched for placeholders.
template <typename ValueOf>
void fillInto(std::string& out, std::string_view msg, const Placeholders& placeholders, ValueOf valueOf) {
    std::size_t pos = 0;
    for (const Placeholder& p : placeholders) {
        const std::string* value = valueOf(p.number);
        if (value == nullptr) {
            continue;
        }
        out.append(msg, pos, p.begin - pos);
        out.append(*value);
        pos = p.end;
    }
    out.append(msg, pos, std::string_view::npos);
}

template <typename ValueOf>
std::string fill(std::string_view msg, const Placeholders& placeholders, ValueOf valueOf) {
    std::string out;
    out.reserve(msg.size());
    fillInto(out, msg, placeholders, valueOf);
    return out;
}

// The checkers format the same few templates thousands of times, and scanning a template costs more
// than filling it: each thread keeps the placeholders of the templates it met, by address, each entry
// checked against the template's text (an address may come back with other text).
struct KnownTemplate {
    std::string text;
    Placeholders placeholders;
    // Bit n set: the template has placeholder n (1 <= n < 32; more arguments are never taken).
    std::uint32_t numbers = 0;
};

const KnownTemplate& knownTemplate(std::string_view msg) {
    thread_local std::unordered_map<const char*, KnownTemplate> known;
    if (const auto found = known.find(msg.data()); found != known.end() && found->second.text == msg) {
        return found->second;
    }
    if (known.size() >= 512) {
        known.clear();
    }
    KnownTemplate& entry = known[msg.data()];
    entry.text.assign(msg);
    entry.placeholders = scanPlaceholders(msg);
    entry.numbers = 0;
    for (const Placeholder& p : entry.placeholders) {
        if (p.number >= 1 && p.number < 32) {
            entry.numbers |= std::uint32_t{1} << p.number;
        }
    }
    return entry;
}

}  // namespace

MessageArgMap::MessageArgMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        put(entry.first, entry.second);
    }
}

MessageArgMap& MessageArgMap::put(std::int64_t key, std::string value) {
    for (Entry& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return *this;
        }
    }
    entries_.emplace_back(key, std::move(value));
    return *this;
}

const std::string* MessageArgMap::find(std::int64_t key) const {
    for (const Entry& entry : entries_) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

MessageBuilder& MessageBuilder::add(std::string_view message) {
    lines_.emplace_back(message);
    return *this;
}

MessageBuilder& MessageBuilder::add(std::string_view format, const std::vector<std::string>& args) {
    lines_.push_back(formatMessage(format, args));
    return *this;
}

MessageBuilder& MessageBuilder::add(std::string_view format, std::initializer_list<std::string> args) {
    lines_.push_back(formatMessage(format, std::vector<std::string>(args)));
    return *this;
}

MessageBuilder& MessageBuilder::add(std::string_view msg, const MessageArgMap& args, bool ignoreIndex) {
    lines_.push_back(formatMessage(msg, args, ignoreIndex));
    return *this;
}

std::string MessageBuilder::toString(std::string_view delimiter) const {
    return stringConcat(lines_, delimiter);
}

std::string MessageBuilder::formatMessage(std::string_view msg, const std::vector<std::string>& args) {
    std::string out;
    appendMessage(out, msg, args);
    return out;
}

void MessageBuilder::appendMessage(std::string& out, std::string_view msg, const std::vector<std::string>& args) {
    if (args.size() > MAX_ARGS) {
        throw std::runtime_error(std::string(ARG_COUNT_ERROR));
    }
    if (args.empty()) {
        // Nothing to fill and nothing to require: the template as written.
        out.append(msg);
        return;
    }
    static_assert(MAX_ARGS < 32);
    const KnownTemplate& known = knownTemplate(msg);
    // Bits 1..args.size(): every argument needs its placeholder.
    const std::uint32_t needed = ((std::uint32_t{1} << (args.size() + 1)) - 1) & ~std::uint32_t{1};
    if ((known.numbers & needed) != needed) {
        throw std::runtime_error(std::string(ARG_COUNT_ERROR));
    }
    const auto valueOf = [&args](std::int64_t number) -> const std::string* {
        if (number < 1 || static_cast<std::size_t>(number) > args.size()) {
            return nullptr;
        }
        return &args[static_cast<std::size_t>(number - 1)];
    };
    // Enough when each argument is used once; a repeated one may grow the text once more.
    std::size_t size = out.size() + msg.size();
    for (const std::string& arg : args) {
        size += arg.size();
    }
    out.reserve(size);
    fillInto(out, msg, known.placeholders, valueOf);
}

std::string MessageBuilder::formatMessage(std::string_view msg, std::initializer_list<std::string> args) {
    return formatMessage(msg, std::vector<std::string>(args));
}

std::string MessageBuilder::formatMessage(std::string_view msg, const MessageArgMap& args, bool ignoreIndex) {
    const Placeholders placeholders = scanPlaceholders(msg);
    if (!ignoreIndex) {
        for (const auto& [key, value] : args) {
            if (!hasPlaceholder(placeholders, key)) {
                throw std::runtime_error(std::string(PLACEHOLDER_ERROR));
            }
        }
    }
    return fill(msg, placeholders, [&args](std::int64_t number) { return args.find(number); });
}

std::string MessageBuilder::formatMessage(std::string_view msg, std::int64_t index, std::string_view arg) {
    const Placeholders placeholders = scanPlaceholders(msg);
    if (!hasPlaceholder(placeholders, index)) {
        throw std::runtime_error(std::string(PLACEHOLDER_ERROR));
    }
    const std::string value(arg);
    return fill(msg, placeholders, [index, &value](std::int64_t number) { return number == index ? &value : nullptr; });
}

std::string MessageBuilder::formatMessageCh(std::string_view msg, const std::vector<std::string>& args) {
    std::vector<std::string> shown;
    shown.reserve(args.size());
    for (const std::string& arg : args) {
        shown.push_back(arg.empty() ? std::string("空") : arg);
    }
    return formatMessage(msg, shown);
}

}  // namespace base::util::domain
