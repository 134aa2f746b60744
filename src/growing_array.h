// An array of plain values that grows at its end: the record of names and
// edges that the reader fills, millions of entries long.
//
// It grows by doubling, as std::vector does, but with std::realloc, which
// may move a large block by remapping its pages instead of copying its bytes
// and touching fresh memory for the copy. Where the readers fill millions of
// entries, the first touch of each page costs more than the stores do, so
// touching each page once halves the cost of the record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace incdeps {

/// A growable array of trivially copyable T. Pointers into it are
/// invalidated by any growth, as for std::vector.
template <typename T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  GrowingArray(GrowingArray&& other) noexcept { swap(other); }
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    GrowingArray gone;
    gone.swap(other);
    swap(gone);
    return *this;
  }
  ~GrowingArray() { std::free(data_); }

  void push_back(const T& value) {
    if (size_ == capacity_) {
      grow(size_ + 1);
    }
    data_[size_++] = value;
  }

  /// Makes the size `size`, with `value` in every new place.
  void resize(std::size_t size, const T& value) {
    if (size > capacity_) {
      grow(size);
    }
    for (std::size_t k = size_; k < size; ++k) {
      data_[k] = value;
    }
    size_ = size;
  }

  /// Makes the size `size`, with `value` in every place. Growth keeps the
  /// block where std::realloc can extend it, so that only the new pages are
  /// touched for the first time.
  void assign(std::size_t size, const T& value) {
    if (size > capacity_) {
      grow(size);
    }
    std::fill(data_, data_ + size, value);
    size_ = size;
  }

  /// Frees the memory; the array is empty.
  void release() { *this = GrowingArray(); }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] T* data() { return data_; }
  [[nodiscard]] const T* data() const { return data_; }
  T& operator[](std::size_t k) { return data_[k]; }
  [[nodiscard]] const T& operator[](std::size_t k) const { return data_[k]; }
  T& back() { return data_[size_ - 1]; }
  [[nodiscard]] const T& back() const { return data_[size_ - 1]; }
  [[nodiscard]] const T* begin() const { return data_; }
  [[nodiscard]] const T* end() const { return data_ + size_; }
  [[nodiscard]] std::span<const T> view() const { return {data_, size_}; }

 private:
  /// Makes room for at least `least` values, doubling at the least.
  void grow(std::size_t least) {
    std::size_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
    if (capacity < least) {
      capacity = least;
    }
    if (capacity > static_cast<std::size_t>(-1) / sizeof(T)) {
      throw std::bad_alloc();
    }
    void* const grown = std::realloc(data_, capacity * sizeof(T));
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
  }

  void swap(GrowingArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace incdeps
