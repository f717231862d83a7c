#pragma once
// Generic sequence helpers. Each one is a pure function that hands back a container of its own;
// "array" and "list" results are both std::vector (elements are copied, never shared storage).
#include <algorithm>
#include <compare>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ranges>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace base::util {

namespace detail {

template <typename Seq>
using SeqValue = std::remove_cvref_t<std::ranges::range_reference_t<Seq>>;

template <typename Seq, typename F>
using MapResult = std::remove_cvref_t<std::invoke_result_t<F&, std::ranges::range_reference_t<Seq>>>;

template <typename Seq, typename Out>
void reserveFor(Seq&& seq, Out& out) {
    if constexpr (std::ranges::sized_range<Seq>) {
        out.reserve(static_cast<std::size_t>(std::ranges::size(seq)));
    }
}

}  // namespace detail

// The function's result for each element, in the sequence's order.
template <std::ranges::input_range Seq, typename F>
std::vector<detail::MapResult<Seq, F>> arrayMap(Seq&& seq, F&& fn) {
    std::vector<detail::MapResult<Seq, F>> out;
    detail::reserveFor(seq, out);
    for (auto&& element : seq) {
        out.push_back(std::invoke(fn, element));
    }
    return out;
}

template <std::ranges::input_range Seq, typename F>
std::vector<detail::MapResult<Seq, F>> arrayListMap(Seq&& seq, F&& fn) {
    return arrayMap(std::forward<Seq>(seq), std::forward<F>(fn));
}

// The elements for which the predicate holds, in the sequence's order.
template <std::ranges::input_range Seq, typename Pred>
std::vector<detail::SeqValue<Seq>> arrayFilter(Seq&& seq, Pred&& pred) {
    std::vector<detail::SeqValue<Seq>> out;
    for (auto&& element : seq) {
        if (std::invoke(pred, element)) {
            out.push_back(element);
        }
    }
    return out;
}

template <std::ranges::input_range Seq, typename Pred>
std::vector<detail::SeqValue<Seq>> arrayListFilter(Seq&& seq, Pred&& pred) {
    return arrayFilter(std::forward<Seq>(seq), std::forward<Pred>(pred));
}

template <typename T>
std::vector<T> arrayConcat(const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<T> out;
    out.reserve(a.size() + b.size());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

template <typename T>
std::vector<T> arrayListConcat(const std::vector<T>& a, const std::vector<T>& b) {
    return arrayConcat(a, b);
}

// Transposition: list i holds element i of every input array, in the arrays' order. An array
// shorter than n throws std::out_of_range; elements past n - 1 are ignored.
template <std::ranges::input_range Seq>
auto arrayZip(std::int64_t n, const Seq& arrays)
    -> std::vector<std::vector<typename detail::SeqValue<Seq>::value_type>> {
    using T = typename detail::SeqValue<Seq>::value_type;
    if (n < 0) {
        throw std::invalid_argument("arrayZip: negative count");
    }
    const auto count = static_cast<std::size_t>(n);
    std::vector<std::vector<T>> out(count);
    for (const auto& array : arrays) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i].push_back(array.at(i));
        }
    }
    return out;
}

// The elements of a that also occur in b, in a's order; duplicates in a survive.
template <typename T>
std::vector<T> arrayIntersect(const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<T> out;
    for (const auto& x : a) {
        if (std::find(b.begin(), b.end(), x) != b.end()) {
            out.push_back(x);
        }
    }
    return out;
}

// Lexicographic three-way comparison; a proper prefix orders first. std::string compares its
// bytes as unsigned values.
template <std::ranges::input_range SeqA, std::ranges::input_range SeqB>
auto compare(const SeqA& a, const SeqB& b)
    -> std::compare_three_way_result_t<detail::SeqValue<SeqA>, detail::SeqValue<SeqB>> {
    auto ia = std::ranges::begin(a);
    auto ib = std::ranges::begin(b);
    const auto ea = std::ranges::end(a);
    const auto eb = std::ranges::end(b);
    for (;; ++ia, ++ib) {
        const bool doneA = ia == ea;
        const bool doneB = ib == eb;
        if (doneA && doneB) {
            return std::strong_ordering::equal;
        }
        if (doneA) {
            return std::strong_ordering::less;
        }
        if (doneB) {
            return std::strong_ordering::greater;
        }
        if (auto c = std::compare_three_way{}(*ia, *ib); c != 0) {
            return c;
        }
    }
}

// Both values arrive evaluated; this only chooses.
template <typename A, typename B>
std::common_type_t<std::decay_t<A>, std::decay_t<B>> ternary(bool condition, A&& a, B&& b) {
    if (condition) {
        return std::forward<A>(a);
    }
    return std::forward<B>(b);
}

// True when some element of the sequence equals item.
template <std::ranges::input_range Seq, typename T>
bool contains(const Seq& seq, const T& item) {
    return std::ranges::find(seq, item) != std::ranges::end(seq);
}

// The smaller value; a on a tie.
template <typename T>
T minOf(const T& a, const T& b) {
    return a > b ? b : a;
}

// The larger value; a on a tie.
template <typename T>
T maxOf(const T& a, const T& b) {
    return a < b ? b : a;
}

// Sum with overflow checking: leaving the Int64 range throws std::overflow_error.
template <std::ranges::input_range Seq>
std::int64_t sum(const Seq& arg) {
    std::int64_t total = 0;
    for (const auto& v : arg) {
        if (__builtin_add_overflow(total, static_cast<std::int64_t>(v), &total)) {
            throw std::overflow_error("Int64 overflow in sum");
        }
    }
    return total;
}

}  // namespace base::util
