#include "ai/locomotion/crawl_layer_inode.h"

#include "ai/core/ai_core.h"

namespace {
constexpr uint32_t crawl_layer_module_kind = 19;
}  // namespace

crawl_layer_inode* find_crawl_layer(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(crawl_layer_module_kind) : nullptr;
  return module != nullptr && module->is_a(crawl_layer_inode::mash_class_hash)
             ? static_cast<crawl_layer_inode*>(module)
             : nullptr;
}

void bind_crawl_layer_inode_mash_class() { mash_bind_class<crawl_layer_inode>(); }
