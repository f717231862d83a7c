#pragma once
// A first-in, first-out queue under its own lock that never waits: taking from an empty queue
// fails at once, so callers ask isEmpty() first.
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace base::util::threads {

template <typename T>
class KestrelQueue {
  public:
    // Room made for this many more items whenever the storage is full.
    static constexpr std::size_t ARRAY_RESERVE_SIZE = 100;

    KestrelQueue() = default;
    KestrelQueue(const KestrelQueue&) = delete;
    KestrelQueue& operator=(const KestrelQueue&) = delete;

    void put(T x) {
        std::lock_guard<std::mutex> guard(lock_);
        if (items_.size() == items_.capacity()) {
            items_.reserve(items_.size() + ARRAY_RESERVE_SIZE);
        }
        items_.push_back(std::move(x));
    }

    // Removes and returns the oldest item; throws std::runtime_error("queue is null") when empty.
    T get() {
        std::lock_guard<std::mutex> guard(lock_);
        if (head_ == items_.size()) {
            throw std::runtime_error("queue is null");
        }
        T item = std::move(items_[head_]);
        ++head_;
        if (head_ == items_.size()) {
            items_.clear();
            head_ = 0;
        } else if (head_ >= ARRAY_RESERVE_SIZE && head_ * 2 >= items_.size()) {
            // Drop the taken slots so a long-lived queue does not keep growing.
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        return item;
    }

    bool isEmpty() {
        std::lock_guard<std::mutex> guard(lock_);
        return head_ == items_.size();
    }

    void cleanQueue() {
        std::lock_guard<std::mutex> guard(lock_);
        items_.clear();
        head_ = 0;
    }

  private:
    std::mutex lock_;
    // items_[head_ ..] are queued, oldest first.
    std::vector<T> items_;
    std::size_t head_ = 0;
};

}  // namespace base::util::threads
