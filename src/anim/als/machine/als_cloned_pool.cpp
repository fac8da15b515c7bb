/*
 * Makes, empties and frees the pool's owned list: the constructor and post_unmash each allocate an
 * empty one, and free_list serves both release_members and the destructor.
 */
#include "anim/als/machine/als_cloned_pool.h"

#include <new>

namespace als {

void cloned_anim_list::clear() {
  cloned_anim_node* n = head;
  while (n != nullptr) {
    // Read before the delete, since n is gone afterwards.
    cloned_anim_node* next = n->next;
    delete n;
    n = next;
  }
  head = tail = nullptr;
  count = 0;
}

namespace {

cloned_anim_list* new_empty_list() { return new (std::nothrow) cloned_anim_list{nullptr, nullptr, 0}; }

}  // namespace

cloned_anim_pool::cloned_anim_pool() : list(new_empty_list()), words{0, 0, 0} {}

void cloned_anim_pool::post_unmash() {
  param_block_creatable_class::post_unmash();
  list = new_empty_list();
}

void cloned_anim_pool::free_list() {
  if (list == nullptr) return;
  list->clear();
  delete list;
  list = nullptr;
}

}  // namespace als
