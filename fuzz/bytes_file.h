// The fuzzer's input as a file the viewer reads, without a copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/file_system.h"

namespace zl::fuzz {

// Borrows the input bytes, which must outlive it; Read continues from wherever Seek or the last
// Read stopped.
class BytesFile : public zl::viewer::ReadFile {
 public:
  BytesFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t Size() override { return int64_t(size_); }
  // Any offset succeeds; past the end, the next Read gives 0.
  bool Seek(int64_t offset) override {
    position_ = size_t(offset);
    return true;
  }
  int64_t Read(uint8_t* buffer, size_t count) override {
    // Testing the position first keeps the subtraction from wrapping: size 10, position 8, count 4
    // gives 2.
    const size_t n = position_ >= size_ ? 0 : std::min(count, size_ - position_);
    if (n) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return int64_t(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace zl::fuzz
