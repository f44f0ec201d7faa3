// Takes fuzz input apart: fixed-width fields from the front, the rest as is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() { return next_ < size_ ? data_[next_++] : 0; }
  uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
  std::string bytes(size_t count) {
    std::string out;
    while (count-- > 0 && next_ < size_) out += static_cast<char>(data_[next_++]);
    return out;
  }
  std::string rest() { return bytes(size_ - next_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
};
