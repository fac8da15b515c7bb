// The COM-shaped base of the stand-ins' objects (DirectInput, Direct3D):
// reference counted, Release returns the new count and frees at zero.
// Callers never delete these objects.
#pragma once

#include <atomic>

#include "win32/win_types.h"

struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

namespace platform {

// The counting half of a stand-in's COM object: one reference at birth,
// deleted when release() reaches zero. `Live` counts the stand-in's objects
// alive, for its test control's leak checks. The object's AddRef and Release
// call add_ref and release (and may log the count).
template <std::atomic<long>& Live>
class com_counted {
 protected:
  com_counted() { ++Live; }
  virtual ~com_counted() { --Live; }
  ULONG add_ref() { return ++refs_; }
  ULONG release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace platform
