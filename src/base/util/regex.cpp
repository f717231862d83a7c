#include "base/util/regex.h"

#include <pcre2.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace base::util {

namespace {

std::string errorText(int code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(code, buffer, sizeof(buffer));
    if (n < 0) {
        return "unknown error " + std::to_string(code);
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* md) const { pcre2_match_data_free(md); }
};
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

}  // namespace

// Immutable after construction, so one instance serves concurrent matches; the match data is
// per call.
struct Regex::Impl {
    std::string pattern;
    RegexLimits limits;
    pcre2_code* code = nullptr;
    std::size_t captureCount = 0;
    bool utf = true;
    // Searches of inputs up to JIT_MAX_INPUT bytes run on the JIT code.
    bool jit = false;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { pcre2_code_free(code); }

    // Single matches reuse one match data per thread: creating it (and the backtracking frames
    // the engine keeps inside it) costs more than a short match itself. No callback runs while it
    // is in use, so nesting cannot clobber it.
    pcre2_match_data* threadMatchData() const {
        thread_local MatchDataPtr cached;
        thread_local std::size_t pairs = 0;
        const std::size_t needed = captureCount + 1;
        if (!cached || pairs < needed) {
            cached.reset(pcre2_match_data_create(static_cast<uint32_t>(std::max<std::size_t>(needed, 16)), nullptr));
            if (!cached) {
                pairs = 0;
                throw std::bad_alloc();
            }
            pairs = std::max<std::size_t>(needed, 16);
        }
        return cached.get();
    }

    // The engine spends its match limit afresh at every start position of an unanchored search, so
    // a search over n characters could cost n times the limit. The whole search shares the limit
    // instead: each start position gets an equal share, never below MIN_SHARE steps.
    std::uint32_t shareFor(std::string_view input, std::uint32_t options) const {
        if ((options & PCRE2_ANCHORED) != 0) {
            return limits.matchLimit;
        }
        const std::uint64_t positions = static_cast<std::uint64_t>(input.size()) + 1;
        const std::uint64_t share = limits.matchLimit / positions;
        const std::uint64_t floor = std::min<std::uint64_t>(MIN_SHARE, limits.matchLimit);
        return static_cast<std::uint32_t>(std::max(share, floor));
    }

    static constexpr std::uint32_t MIN_SHARE = 10'000;

    // One match attempt; false when there is no match.
    bool match(std::string_view input, std::size_t start, std::uint32_t options, pcre2_match_data* md) const {
        return match(input, start, options, md, shareFor(input.substr(std::min(start, input.size())), options));
    }

    bool match(std::string_view input, std::size_t start, std::uint32_t options, pcre2_match_data* md,
               std::uint32_t matchLimit) const {
        thread_local struct ContextHolder {
            pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
            ~ContextHolder() { pcre2_match_context_free(ctx); }
        } holder;
        if (holder.ctx == nullptr) {
            throw std::bad_alloc();
        }
        pcre2_match_context* ctx = holder.ctx;
        pcre2_set_match_limit(ctx, matchLimit);
        pcre2_set_depth_limit(ctx, limits.depthLimit);
        const auto subject = reinterpret_cast<PCRE2_SPTR>(input.data());
        if (jit && input.size() <= JIT_MAX_INPUT && (options & PCRE2_ANCHORED) == 0) {
            const int rc = pcre2_jit_match(code, subject, input.size(), start, options, md, ctx);
            if (rc >= 0) {
                return true;
            }
            if (rc == PCRE2_ERROR_NOMATCH) {
                return false;
            }
            // The JIT's own limits or stack ran out: the interpreter decides.
        }
        const int rc = pcre2_match(code, subject, input.size(), start, options | PCRE2_NO_JIT, md, ctx);
        if (rc >= 0) {
            return true;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            return false;
        }
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
            throw RegexLimitError("Regular expression '" + pattern + "' exceeded its match limits: " + errorText(rc));
        }
        throw RegexError("Regular expression '" + pattern + "' failed to match: " + errorText(rc));
    }

    RegexMatch toMatch(std::string_view input, pcre2_match_data* md) const {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        RegexMatch m;
        const std::size_t groups = captureCount + 1;
        m.groups_.resize(groups);
        m.offsets_.assign(groups, std::string::npos);
        m.set_.assign(groups, false);
        for (std::size_t k = 0; k < groups; ++k) {
            PCRE2_SIZE begin = ov[2 * k];
            PCRE2_SIZE end = ov[2 * k + 1];
            if (begin == PCRE2_UNSET || end < begin) {
                continue;
            }
            m.groups_[k] = std::string(input.substr(begin, end - begin));
            m.offsets_[k] = begin;
            m.set_[k] = true;
        }
        return m;
    }

    // Walks all matches the usual PCRE2 way: after an empty match, retry at the same place
    // demanding a non-empty anchored match, and step one character when that fails too.
    // Match data for a walk, one per nesting level of walks on this thread (a callback may walk again), so
    // that a walk over many short texts does not allocate for each of them.
    struct WalkData {
        pcre2_match_data* md;
        std::size_t& depth;
        ~WalkData() { --depth; }
    };
    WalkData walkMatchData() const {
        thread_local std::vector<std::pair<MatchDataPtr, std::size_t>> pool;
        thread_local std::size_t depth = 0;
        const std::size_t needed = std::max<std::size_t>(captureCount + 1, 16);
        if (pool.size() <= depth) {
            pool.emplace_back(nullptr, 0);
        }
        auto& [data, pairs] = pool[depth];
        if (!data || pairs < needed) {
            data.reset(pcre2_match_data_create(static_cast<uint32_t>(needed), nullptr));
            if (!data) {
                pairs = 0;
                throw std::bad_alloc();
            }
            pairs = needed;
        }
        ++depth;
        return WalkData{data.get(), depth};
    }

    void walk(std::string_view input, const std::function<void(const RegexMatch&)>& callback) const {
        walkRanges(input, [&](pcre2_match_data* md, std::size_t, std::size_t) { callback(toMatch(input, md)); });
    }

    // The walk itself; onMatch(md, begin, end) per match.
    template <typename OnMatch>
    void walkRanges(std::string_view input, OnMatch&& onMatch) const {
        const WalkData data = walkMatchData();
        pcre2_match_data* const md = data.md;
        // One share per start position of the whole input, for every attempt of the walk.
        const std::uint32_t share = shareFor(input, 0);
        std::size_t start = 0;
        std::uint32_t options = 0;
        while (start <= input.size()) {
            if (!match(input, start, options, md, share)) {
                if (options == 0) {
                    return;
                }
                // No non-empty match at this spot: advance one character and go on normally.
                start = nextCharacter(input, start);
                options = 0;
                continue;
            }
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            std::size_t begin = ov[0];
            std::size_t end = ov[1];
            onMatch(md, begin, end < begin ? begin : end);
            if (end < begin) {
                // \K in a lookahead can put the end before the start; never loop on it.
                end = begin;
            }
            if (end == begin) {
                if (end >= input.size()) {
                    return;
                }
                options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
            } else {
                options = 0;
            }
            start = end;
        }
    }

    std::size_t nextCharacter(std::string_view input, std::size_t pos) const {
        ++pos;
        if (utf) {
            while (pos < input.size() && (static_cast<unsigned char>(input[pos]) & 0xC0) == 0x80) {
                ++pos;
            }
        }
        return pos;
    }
};

Regex::Regex(std::string_view pattern, RegexLimits limits, RegexJit jit) {
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::string(pattern);
    impl->limits = limits;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // UTF so that "." and classes work on characters of the UTF-8 texts; invalid UTF-8 in an
    // input never matches a character instead of failing the whole match.
    impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr);
    if (impl->code == nullptr) {
        throw RegexError("Invalid regular expression '" + impl->pattern + "': " + errorText(errorCode) + " at offset " +
                         std::to_string(errorOffset));
    }
    uint32_t captures = 0;
    pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &captures);
    impl->captureCount = captures;
    // With a smaller match limit a start position of a short input could reach the interpreter's limit.
    // Without JIT support in the library the compile fails and every match stays on the interpreter.
    impl->jit = jit == RegexJit::linearShortInputs && limits.matchLimit >= Impl::MIN_SHARE &&
                limits.depthLimit >= JIT_MAX_INPUT && pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE) == 0;
    impl_ = std::move(impl);
}

const std::string& Regex::pattern() const {
    return impl_->pattern;
}

const RegexLimits& Regex::limits() const {
    return impl_->limits;
}

std::size_t Regex::captureCount() const {
    return impl_->captureCount;
}

bool Regex::fullMatch(std::string_view input) const {
    return impl_->match(input, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, impl_->threadMatchData());
}

bool Regex::search(std::string_view input) const {
    return impl_->match(input, 0, 0, impl_->threadMatchData());
}

std::optional<RegexMatch> Regex::matchFull(std::string_view input) const {
    pcre2_match_data* md = impl_->threadMatchData();
    if (!impl_->match(input, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, md)) {
        return std::nullopt;
    }
    return impl_->toMatch(input, md);
}

std::optional<RegexMatch> Regex::find(std::string_view input, std::size_t start) const {
    if (start > input.size()) {
        return std::nullopt;
    }
    pcre2_match_data* md = impl_->threadMatchData();
    if (!impl_->match(input, start, 0, md)) {
        return std::nullopt;
    }
    return impl_->toMatch(input, md);
}

bool Regex::findGroups(std::string_view input, std::vector<std::string_view>& groups) const {
    groups.clear();
    pcre2_match_data* md = impl_->threadMatchData();
    if (!impl_->match(input, 0, 0, md)) {
        return false;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    for (std::size_t k = 1; k <= impl_->captureCount; ++k) {
        const PCRE2_SIZE begin = ov[2 * k];
        const PCRE2_SIZE end = ov[2 * k + 1];
        groups.push_back(begin == PCRE2_UNSET || end < begin ? std::string_view() : input.substr(begin, end - begin));
    }
    return true;
}

std::vector<RegexMatch> Regex::findAll(std::string_view input) const {
    std::vector<RegexMatch> out;
    impl_->walk(input, [&out](const RegexMatch& m) { out.push_back(m); });
    return out;
}

void Regex::forEachMatch(std::string_view input, const std::function<void(const RegexMatch&)>& callback) const {
    impl_->walk(input, callback);
}

void Regex::forEachMatchView(std::string_view input, const std::function<void(const RegexMatchView&)>& callback) const {
    const std::size_t groups = impl_->captureCount + 1;
    impl_->walkRanges(input, [&](pcre2_match_data* md, std::size_t, std::size_t) {
        callback(RegexMatchView(input, pcre2_get_ovector_pointer(md), groups));
    });
}

void Regex::forEachMatchRange(std::string_view input,
                              const std::function<void(std::size_t begin, std::size_t end)>& callback) const {
    impl_->walkRanges(input, [&](pcre2_match_data*, std::size_t begin, std::size_t end) { callback(begin, end); });
}

}  // namespace base::util
