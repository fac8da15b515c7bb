#include "render/shaders/fake_peds_render_node.h"

#include <cstdio>

int qn_fake_peds_render_node::describe(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  int n = std::snprintf(buffer, static_cast<size_t>(size), "qn_fake_peds_render_node");
  return n < size ? n : size - 1;
}
