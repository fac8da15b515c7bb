/*
 * Keeps the process-wide handler lists, the reference resolver and the VRML base. Registering puts
 * an allocated record at the front of a linked list and finding walks from the front, so a newer
 * record hides an older one with the same key.
 */
#include "resources/apk/apk_registry.h"

#include "core/memory/heap.h"
#include "resources/apk/apk_format.h"

namespace {

apk_block_handler* block_handlers = nullptr;
apk_section_handler* section_handlers = nullptr;
apk_reference_resolver resolver = nullptr;

// Reads the global when called, so the base must be set before the package is opened.
uint8_t* vrml_fixup(apk_directory*, apk_section*, void*) { return apk_vrml_base; }

}  // namespace

uint8_t* apk_vrml_base = nullptr;

apk_block_handler* apk_register_block_handler(uint32_t tag, uint32_t version, apk_entry_fn load,
                                              apk_entry_fn unload, void* user) {
  auto* r = static_cast<apk_block_handler*>(aligned_alloc(sizeof(apk_block_handler), 8, 0));
  // A failed allocation leaves the list as it was.
  if (r == nullptr) return nullptr;
  *r = apk_block_handler{tag, version, load, unload, user, block_handlers};
  block_handlers = r;
  return r;
}

void apk_unregister_block_handler(uint32_t tag, uint32_t version) {
  // link is the pointer that leads to the record, either the head or a next field, so removing the
  // first record needs no special case. Only one match goes, so an older duplicate takes effect
  // again.
  for (apk_block_handler** link = &block_handlers; *link; link = &(*link)->next) {
    if ((*link)->tag == tag && (*link)->version == version) {
      apk_block_handler* r = *link;
      *link = r->next;
      aligned_free(r);
      return;
    }
  }
}

apk_block_handler* apk_find_block_handler(uint32_t tag, uint32_t version) {
  for (apk_block_handler* r = block_handlers; r; r = r->next)
    if (r->tag == tag && r->version == version) return r;
  return nullptr;
}

apk_section_handler* apk_register_section_handler(uint32_t key, apk_section_fixup_fn fixup,
                                                  apk_section_fn setup, apk_section_fn release,
                                                  void* user) {
  auto* r = static_cast<apk_section_handler*>(aligned_alloc(sizeof(apk_section_handler), 8, 0));
  if (r == nullptr) return nullptr;
  *r = apk_section_handler{key, fixup, setup, release, user, section_handlers};
  section_handlers = r;
  return r;
}

apk_section_handler* apk_find_section_handler(uint32_t key) {
  for (apk_section_handler* r = section_handlers; r; r = r->next)
    if (r->key == key) return r;
  return nullptr;
}

void apk_set_reference_resolver(apk_reference_resolver fn) { resolver = fn; }

void* apk_resolve_reference(const uint32_t* name_record, uint32_t tag) {
  return resolver ? resolver(name_record, tag) : nullptr;
}

// Calling this twice adds a second record.
apk_section_handler* apk_register_vrml_section_handler() {
  return apk_register_section_handler(apk_tag("VRML"), &vrml_fixup, nullptr, nullptr, nullptr);
}
