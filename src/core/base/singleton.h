#pragma once
// Base of the process-wide objects that are created once and reached through
// a process-wide pointer (the app, the shell, the input managers). Its only
// virtual operation is the deleting destructor, so deleting through a
// singleton pointer runs the whole object's teardown.

class singleton {
 public:
  singleton() = default;
  singleton(const singleton&) = delete;
  singleton& operator=(const singleton&) = delete;
  virtual ~singleton() = default;
};
static_assert(sizeof(singleton) == 4, "one table pointer");
