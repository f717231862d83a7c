#pragma once

// A read of a stream that ends after a given number of bytes and one more: a file that grows while it is
// parsed as it comes is not read on to whatever its writer makes of it.
#include <cstdint>
#include <streambuf>

namespace base::util::files {

class CappedStreamBuf : public std::streambuf {
  public:
    // Reads from source, which must outlive this buffer, at most cap + 1 bytes.
    CappedStreamBuf(std::streambuf* source, std::uintmax_t cap) : source_(source), cap_(cap) {}
    CappedStreamBuf(const CappedStreamBuf&) = delete;
    CappedStreamBuf& operator=(const CappedStreamBuf&) = delete;

    // More than cap bytes were there to read.
    bool overran() const { return taken_ > cap_; }

  protected:
    int_type underflow() override;

  private:
    static constexpr std::streamsize CHUNK = 64 * 1024;
    std::streambuf* source_;
    std::uintmax_t cap_;
    std::uintmax_t taken_ = 0;
    char chunk_[CHUNK];
};

}  // namespace base::util::files
