/*
 * Fills the table of name hashes for the script event types, makes event objects by type and binds
 * the two registered event classes. The per-type event constructors take their name from that
 * table, so it must be filled before the first of them is made.
 */
#include "script/events/brisc_library_parameter_event.h"

#include "resources/classes/mash_class_glue.h"
#include "script/events/brisc_parameter_event.h"

script_event_type_hashes script_event_hash_words[script_event_type_count];

namespace {

// Before the game starts: nothing raises or tests an event before main.
struct script_event_hash_setup {
  script_event_hash_setup() {
    for (uint32_t i = 0; i < script_event_type_count; ++i) {
      const script_event_type_info& info = script_event_catalogue[i];
      script_event_hash_words[i] = {compute_string_hash(info.name), compute_string_hash(info.signature),
                                    compute_string_hash(info.class_name)};
    }
  }
};
// Static initialisers in other source files may run before this one, and would still read zeros
// from the table.
const script_event_hash_setup hash_setup;

}  // namespace

brisc_library_parameter_event* new_script_library_event(script_event_type type) {
  // The list is expanded into one case per EVENT entry; HASH_ONLY entries expand to nothing and so
  // reach the default.
  switch (type) {
#define EVENT(NAME, TYPES, BYTES, BLOCK) \
  case script_event_type::NAME:          \
    return new brisc_sle_##NAME##_t();
#define HASH_ONLY(NAME, TYPES)
#include "script/events/script_library_events.inc"
#undef EVENT
#undef HASH_ONLY
    default:
      return nullptr;
  }
}

void bind_script_event_mash_classes() {
  mash_class_bind(brisc_library_parameter_event::mash_class_hash, &brisc_library_parameter_event::mash_construct_in_place);
  mash_class_bind(brisc_parameter_event::mash_class_hash, &brisc_parameter_event::mash_construct_in_place);
}
