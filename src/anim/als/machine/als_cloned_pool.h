// The cloned animation pool: a parameter block named by the parameter
// "ALS_CLONE_ANIM_POOL_OBJECT", holding an owned doubly linked list that is
// made empty when the block is set up. Nothing adds to the list yet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"
#include "resources/params/param_values.h"

namespace als {

// The pool's list: a head, a tail and a count over nodes linked both ways.
struct cloned_anim_node {
  cloned_anim_node* next;
  cloned_anim_node* previous;
  void* item;
};

struct cloned_anim_list {
  cloned_anim_node* head;
  cloned_anim_node* tail;
  uint32_t count;

  // Frees every node (their items are not owned).
  void clear();
};

class cloned_anim_pool : public param_block_creatable_class {
  MASH_CLASS(cloned_anim_pool, "als::cloned_anim_pool", param_block_creatable_class)

 public:
  // With an empty list.
  cloned_anim_pool();
  ~cloned_anim_pool() override { free_list(); }

  // The image's list word means nothing: loading clears it, and the set-up
  // after loading makes the empty list.
  void unmash(mash_info& info, void* owner, uint32_t section) override { list = nullptr; }
  void post_unmash() override;
  void release_members() override { free_list(); }

  cloned_anim_list* list;  // owned; null only before set-up
  uint32_t words[3];       // 0
 private:
  void free_list();
};
static_assert(offsetof(cloned_anim_pool, list) == 4);

}  // namespace als
