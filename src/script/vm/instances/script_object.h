#pragma once
// What script_object.cpp offers besides the members declared with the records
// (script_executable_format.h): a scoped take of an object's lock record, the
// process-wide function-lookup cache and the bounds of the destructor passes.

#include <cstdint>

#include "script/executable/script_executable_format.h"

// Takes the object's lock record for the scope (made on first need).
class script_object_lock_scope {
 public:
  explicit script_object_lock_scope(script_object* object) : object_(object) {
    if (object_) object_->lock();
  }
  ~script_object_lock_scope() {
    if (object_) object_->unlock();
  }
  script_object_lock_scope(const script_object_lock_scope&) = delete;
  script_object_lock_scope& operator=(const script_object_lock_scope&) = delete;

 private:
  script_object* object_;
};

// A destructor still running after this many passes of its instance's
// threads is ended; a shutdown's destructor passes stop at the same count and
// end every thread still there, with a report.
inline constexpr uint32_t script_destructor_pass_limit = 8192;
inline constexpr uint32_t script_shutdown_pass_limit = 8192;

// The function-lookup cache: 20 recently used (object, signature) pairs; a
// miss replaces the entry with the smallest age. An index of -1 marks a free
// entry.
inline constexpr uint32_t script_function_cache_size = 20;
struct script_function_cache_entry {
  const script_object* object;
  uint32_t signature_hash;
  int32_t index;
  uint32_t age;
};
script_function_cache_entry script_function_cache_entry_at(uint32_t slot);
// Frees the entries of every object of the executable (a shutdown or an
// unload), or every entry.
void script_function_cache_forget(const script_executable* executable);
void script_function_cache_clear();
