#pragma once
// A process-wide registry of live instances of one class: a vector of
// pointers made by the first registration and freed when the last instance
// leaves; removal moves the later entries up. Under a recursive lock.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"

template <class T>
class live_registry {
 public:
  void add(T* item) {
    recursive_lock_guard guard(&lock_);
    if (list_ == nullptr) list_ = new std::vector<T*>();
    list_->push_back(item);
  }
  void remove(T* item) {
    recursive_lock_guard guard(&lock_);
    if (list_ == nullptr) return;
    auto it = std::find(list_->begin(), list_->end(), item);
    if (it != list_->end()) list_->erase(it);
    if (list_->empty()) {
      delete list_;
      list_ = nullptr;
    }
  }
  uint32_t count() {
    recursive_lock_guard guard(&lock_);
    return list_ != nullptr ? static_cast<uint32_t>(list_->size()) : 0;
  }
  T* at(uint32_t i) {
    recursive_lock_guard guard(&lock_);
    return list_ != nullptr && i < list_->size() ? (*list_)[i] : nullptr;
  }
  // Whether the vector exists (it does only while an instance is registered).
  bool allocated() {
    recursive_lock_guard guard(&lock_);
    return list_ != nullptr;
  }

 private:
  recursive_lock lock_ = {};
  std::vector<T*>* list_ = nullptr;
};
