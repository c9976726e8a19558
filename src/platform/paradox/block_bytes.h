// The bytes of one cached data block: either a buffer of its own, or, while the block is
// only read, the block where it lies in a read-only view of the file (file_layer.h), which
// spares copying it. A block is made to own its bytes (`own`) before anything changes them;
// writing through a shown block would fault, as the view is mapped read-only.
#ifndef TUNEBOX_PLATFORM_PARADOX_BLOCK_BYTES_H_
#define TUNEBOX_PLATFORM_PARADOX_BLOCK_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace paradox {

class BlockBytes {
 public:
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::uint8_t* begin() { return data_; }
  std::uint8_t* end() { return data_ + size_; }

  // True while the bytes are shown from elsewhere rather than owned.
  bool shown() const { return size_ != 0 && data_ != storage_.get(); }

  // `length` bytes of its own, their contents left as they were: a buffer used again is
  // about to be overwritten whole, so it is neither cleared nor allocated anew.
  void makeRoom(std::size_t length) {
    if (length > capacity_) {
      storage_.reset(new std::uint8_t[length]);
      capacity_ = length;
    }
    data_ = storage_.get();
    size_ = length;
  }

  void assign(std::size_t length, std::uint8_t value) {
    makeRoom(length);
    std::memset(data_, value, length);
  }

  // Shows `length` bytes that live elsewhere and outlast this block's use of them.
  void show(const std::uint8_t* bytes, std::size_t length) {
    data_ = const_cast<std::uint8_t*>(bytes);
    size_ = length;
  }

  // Copies shown bytes into a buffer of its own, so that they can be changed.
  void own() {
    if (!shown()) return;
    const std::uint8_t* from = data_;
    const std::size_t length = size_;
    makeRoom(length);
    std::memcpy(data_, from, length);
  }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t capacity_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace paradox

#endif  // TUNEBOX_PLATFORM_PARADOX_BLOCK_BYTES_H_
