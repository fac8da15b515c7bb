#include "ai/core/ai_core.h"

#include <algorithm>
#include <bit>

#include "ai/core/info_node.h"
#include "ai/core/module_kinds.h"

ai_core::~ai_core() {
  // Modules it was given at run time go with it; loaded ones release what
  // they hold.
  if (modules != nullptr && owns_module_table) {
    modules->owns_elements = 1;
    modules->clear();
    delete modules;
  }
  modules = nullptr;
  module_mask = 0;
}

info_node* ai_core::add_inode(info_node* module) {
  if (module == nullptr) return nullptr;
  const uint32_t kind = kind_from_class_hash(module->get_class_hash());
  module->kind = kind;
  if (has_inode(kind)) return nullptr;
  if (modules == nullptr) {
    modules = new mash_ptr_vector<info_node>();
    owns_module_table = 1;
  }
  if (modules->push_back(module) == nullptr) return nullptr;
  std::stable_sort(modules->begin(), modules->end(),
                   [](const info_node* a, const info_node* b) { return a->kind < b->kind; });
  module_mask |= uint64_t{1} << kind;
  module->set_owner(this);
  module->register_frame_lists();
  return get_inode(kind);
}

info_node* ai_core::get_inode(uint32_t kind) const {
  if (!has_inode(kind) || modules == nullptr) return nullptr;
  const uint64_t below = module_mask & ((uint64_t{1} << kind) - 1);
  const uint32_t index = static_cast<uint32_t>(std::popcount(below));
  return index < modules->count ? modules->data[index] : nullptr;
}
