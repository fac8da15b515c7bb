#pragma once
// The layer a crawling or flying path walks with, for tests: a locomotion
// layer whose flag word is the state word and whose parameters are read by
// name.

#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "core/strings/string_hash.h"

namespace crawl_test {

struct layer : loco_inode {
  layer& set(const char* name, float value) {
    params().set_float(compute_string_hash(name), value);
    return *this;
  }
  layer& set_int(const char* name, int32_t value) {
    params().set_int(compute_string_hash(name), value);
    return *this;
  }
  // -99 when the parameter was never written.
  int32_t get_int(const char* name) const { return params().get_int(compute_string_hash(name), -99, nullptr); }
};

}  // namespace crawl_test
