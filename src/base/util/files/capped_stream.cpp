/*
 * Refills a fixed chunk from the source on demand and reports end of file once more than the cap
 * has been taken.
 */
#include "base/util/files/capped_stream.h"

#include <algorithm>

namespace base::util::files {

CappedStreamBuf::int_type CappedStreamBuf::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    if (taken_ > cap_) {
        return traits_type::eof();
    }
    // With a cap of 10 and 10 bytes taken, one more is asked for; getting it makes overran() true.
    const std::uintmax_t left = cap_ + 1 - taken_;
    const auto want = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, static_cast<std::uintmax_t>(CHUNK)));
    const std::streamsize got = source_->sgetn(chunk_, want);
    if (got <= 0) {
        return traits_type::eof();
    }
    taken_ += static_cast<std::uintmax_t>(got);
    setg(chunk_, chunk_, chunk_ + got);
    return traits_type::to_int_type(*gptr());
}

}  // namespace base::util::files
