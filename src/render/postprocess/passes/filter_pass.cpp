/*
 * Queues filter passes in a linked list, runs them in order and recycles their records through a
 * free list. add() appends at the tail, run() walks from the head, and reset() moves the records
 * over for the next add(). Filters and parameter blocks are held as plain pointers, so they must
 * stay alive until run() has finished.
 */
#include "render/postprocess/passes/filter_pass.h"

#include "render/postprocess/passes/filter.h"

filter_pass_list::~filter_pass_list() { release_all(); }

void filter_pass_list::release_all() {
  // Moves the records in use onto the free list first, so that the one loop below frees them all.
  reset();
  while (free_list != nullptr) {
    filter_pass* next = free_list->next;
    delete free_list;
    free_list = next;
  }
}

uint32_t filter_pass_list::add(Filter* filter, const TextureArray* destination, const TextureArray* source,
                               const void* parameters) {
  if (filter == nullptr) return 0;
  filter_pass* pass = free_list;
  if (pass != nullptr) {
    free_list = pass->next;
  } else {
    pass = new filter_pass();
  }
  pass->filter = filter;
  if (destination != nullptr) pass->destination.copy_from(*destination);
  else pass->destination.clear();
  if (source != nullptr) pass->source.copy_from(*source);
  else pass->source.clear();
  pass->parameters = parameters;
  pass->next = nullptr;
  if (last != nullptr) last->next = pass;
  else first = pass;
  last = pass;
  return ++count;
}

uint32_t filter_pass_list::add_single(Filter* filter, const texture_entry* destination, const texture_entry* source,
                                      const void* parameters) {
  const uint32_t added = add(filter, nullptr, nullptr, parameters);
  if (added == 0) return 0;
  // A successful add() has just made last the new record, so the entry goes into that record.
  if (destination != nullptr) last->destination.add_with_surface(*destination);
  if (source != nullptr) last->source.add_with_surface(*source);
  return added;
}

void filter_pass_list::run(IDirect3DSurface9* output, const texture_desc* input) {
  if (first == nullptr) return;
  // The replacement is written into the record and lasts until reset(). With a single record,
  // first and last are the same, and both of its arrays are replaced.
  if (input != nullptr) {
    first->source.clear();
    first->source.add(*input);
  }
  if (output != nullptr) {
    last->destination.clear();
    texture_entry target;
    target.surface = output;
    last->destination.add_with_surface(target);
    // The surface belongs to the caller, so the local entry lets go of it before being destroyed.
    target.surface = nullptr;
  }
  for (filter_pass* pass = first; pass != nullptr; pass = pass->next)
    pass->filter->apply(&pass->destination, &pass->source, pass->parameters, pass->next != nullptr);
}

void filter_pass_list::reset() {
  while (first != nullptr) {
    filter_pass* pass = first;
    first = pass->next;
    pass->source.clear();
    pass->destination.clear();
    pass->filter = nullptr;
    pass->parameters = nullptr;
    // Pushing at the head reverses the order: records A, B leave a free list of B, A, and B is
    // reused first.
    pass->next = free_list;
    free_list = pass;
  }
  last = nullptr;
  count = 0;
}
