#pragma once
// The record with which operations report an expected outcome instead of throwing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace base::util {

// errorCode is true on success (despite its name); msg is "success" by convention or the
// user-facing failure text. count is reported beside the payload and never derived from data.
template <typename T>
class KestrelResult {
  public:
    KestrelResult(bool errorCode, std::string msg, std::vector<T> data = {}, std::int64_t count = 0)
        : errorCode(errorCode), msg(std::move(msg)), data(std::move(data)), count(count) {}

    bool errorCode;
    std::string msg;
    std::vector<T> data;
    std::int64_t count;
};

}  // namespace base::util
