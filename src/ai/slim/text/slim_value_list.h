// The values a symbol holds (an instance's arguments, a class keyword's
// defaults). A list the parser fills for the symbol table takes its room
// from the table's arena, which frees everything at once when the main
// package load ends: a load makes some hundred thousand of these lists,
// and a heap block each was most of what the load wrote. Any other list
// (a copy, one made by hand) lives on the heap. The room travels with the
// values when a list is moved, so a list filled for the table and moved
// into a symbol stays in the arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

#include "ai/slim/text/slim_value.h"

class slim_value_list {
 public:
  using value_type = parse_value;
  using iterator = parse_value*;
  using const_iterator = const parse_value*;
  using size_type = size_t;

  slim_value_list() = default;
  // An empty list whose room comes from `arena` (nothing is given back to
  // it before the arena itself goes).
  explicit slim_value_list(std::pmr::memory_resource* arena) : arena_(arena) {}
  slim_value_list(std::initializer_list<parse_value> values) { append_copies(values.begin(), values.size()); }
  slim_value_list(const std::vector<parse_value>& values) { append_copies(values.data(), values.size()); }
  slim_value_list(std::vector<parse_value>&& values) { append_moved(values.data(), values.size()); }
  slim_value_list(const slim_value_list& other) { append_copies(other.data_, other.size_); }
  slim_value_list(slim_value_list&& other) noexcept { take_from(other); }
  ~slim_value_list() { release(); }

  slim_value_list& operator=(const slim_value_list& other) {
    if (this != &other) {
      clear();
      append_copies(other.data_, other.size_);
    }
    return *this;
  }
  slim_value_list& operator=(slim_value_list&& other) noexcept {
    if (this != &other) {
      release();
      take_from(other);
    }
    return *this;
  }
  slim_value_list& operator=(std::initializer_list<parse_value> values) {
    clear();
    append_copies(values.begin(), values.size());
    return *this;
  }
  slim_value_list& operator=(const std::vector<parse_value>& values) {
    clear();
    append_copies(values.data(), values.size());
    return *this;
  }
  slim_value_list& operator=(std::vector<parse_value>&& values) {
    clear();
    append_moved(values.data(), values.size());
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  parse_value* data() { return data_; }
  const parse_value* data() const { return data_; }
  parse_value& operator[](size_t i) { return data_[i]; }
  const parse_value& operator[](size_t i) const { return data_[i]; }
  parse_value& front() { return data_[0]; }
  const parse_value& front() const { return data_[0]; }
  parse_value& back() { return data_[size_ - 1]; }
  const parse_value& back() const { return data_[size_ - 1]; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  // Whether the room lies in an arena rather than on the heap.
  bool in_arena() const { return arena_ != nullptr; }

  void reserve(size_t count) {
    if (count > capacity_) grow_to(count);
  }
  void push_back(const parse_value& v) { new (slot()) parse_value(v); ++size_; }
  void push_back(parse_value&& v) { new (slot()) parse_value(std::move(v)); ++size_; }
  parse_value& emplace_back() {
    parse_value* p = new (slot()) parse_value();
    ++size_;
    return *p;
  }
  void clear() {
    for (size_t i = size_; i > 0; --i) data_[i - 1].~parse_value();
    size_ = 0;
  }

 private:
  parse_value* slot() {
    if (size_ == capacity_) grow_to(capacity_ ? capacity_ * 2 : 4);
    return data_ + size_;
  }
  void grow_to(size_t count) {
    parse_value* fresh = static_cast<parse_value*>(allocate(count));
    for (size_t i = 0; i < size_; ++i) {
      new (fresh + i) parse_value(std::move(data_[i]));
      data_[i].~parse_value();
    }
    deallocate(data_, capacity_);
    data_ = fresh;
    capacity_ = static_cast<uint32_t>(count);
  }
  void* allocate(size_t count) {
    const size_t bytes = count * sizeof(parse_value);
    return arena_ ? arena_->allocate(bytes, alignof(parse_value)) : ::operator new(bytes);
  }
  void deallocate(parse_value* p, size_t count) {
    if (!p) return;
    if (arena_)
      arena_->deallocate(p, count * sizeof(parse_value), alignof(parse_value));
    else
      ::operator delete(p);
  }
  void append_copies(const parse_value* from, size_t count) {
    reserve(size_ + count);
    for (size_t i = 0; i < count; ++i) push_back(from[i]);
  }
  void append_moved(parse_value* from, size_t count) {
    reserve(size_ + count);
    for (size_t i = 0; i < count; ++i) push_back(std::move(from[i]));
  }
  void release() {
    clear();
    deallocate(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
  }
  void take_from(slim_value_list& other) {
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    arena_ = other.arena_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
    other.arena_ = nullptr;
  }

  parse_value* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  std::pmr::memory_resource* arena_ = nullptr;
};
