/*
 * Connects script calls to web_wall objects, one call or field read per native. The receiver goes
 * through wall_of first, and when that gives null the native supplies its own neutral outcome:
 * false, a zero vector, or no effect. Most rows wrap a plain function with entry, which hands it
 * the argument block; the material setter is a script_library_function that pops its own arguments
 * and opens an owner context around the lookup.
 */
#include "natives/world/web_wall_natives.h"

#include <cstring>
#include <string>

#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/objects/web_wall.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

web_wall* wall_of(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  // The kind has to be tested before the cast, because static_cast checks nothing and another
  // object would be used as a wall.
  return object != nullptr && object->is_web_wall() ? static_cast<web_wall*>(object) : nullptr;
}

void clear(script_stack*, const uint8_t* at) {
  if (web_wall* w = wall_of(script_native_word(at, 0))) w->clear();
}

// (target, distance, probe length): 1 when the wall stands.
void fire_at(script_stack* s, const uint8_t* at) {
  web_wall* w = wall_of(script_native_word(at, 0));
  // The && keeps fire_at_entity from running on a null wall, and the push below happens either
  // way, so the script gets exactly one answer.
  const bool stands = w != nullptr && w->fire_at_entity(script_native_word(at, n), script_native_num(at, 2 * n),
                                                        script_native_num(at, 3 * n));
  script_native_push_bool(s, stands);
}

// (centre, three frame vectors, distance, probe length).
void fire_framed(script_stack* s, const uint8_t* at) {
  web_wall* w = wall_of(script_native_word(at, 0));
  // The handle fills the first slot, the four vectors start at n, n + v, n + 2 * v and n + 3 * v,
  // and the two numbers follow at n + 4 * v and one slot later. That adds up to the n + 4 * v + 2
  // * n bytes in the table row.
  const bool stands = w != nullptr && w->fire(script_native_vector(at, n), script_native_vector(at, n + v),
                                              script_native_vector(at, n + 2 * v), script_native_vector(at, n + 3 * v),
                                              script_native_num(at, n + 4 * v), script_native_num(at, n + 4 * v + n));
  script_native_push_bool(s, stands);
}

// A path names the material by its file: the folders and the extension go.
std::string material_base_name(const char* path) {
  // Building a std::string from a null pointer is undefined, so a missing path is treated as empty
  // text.
  std::string name = path != nullptr ? path : "";
  // Folders go first so that a dot in a folder name is not taken for the extension: "a.b/c" gives
  // "c", where cutting at the dot first would give "a". Only the last extension is dropped, so
  // "x.y.dds" gives "x.y".
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

class slf__web_wall__set_material__str__t final : public script_library_function {
 public:
  explicit slf__web_wall__set_material__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // Two slots: the wall's handle, then the string.
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    web_wall* w = wall_of(script_native_word(at, 0));
    if (w == nullptr) return true;
    // The material is looked up in the calling script's pack first.
    script_native_owner_context context(stack);
    // The base name is a temporary that lasts until the end of this statement, so the pointer is
    // good only during the call. The owner context is still open here, as the lookup needs.
    w->set_material(material_base_name(script_native_str(stack, at, n)).c_str());
    return true;
  }
};

void is_active(script_stack* s, const uint8_t* at) {
  const web_wall* w = wall_of(script_native_word(at, 0));
  script_native_push_bool(s, w != nullptr && w->is_active());
}

// Building while fewer than 64 strands are laid, standing or not.
void is_building(script_stack* s, const uint8_t* at) {
  const web_wall* w = wall_of(script_native_word(at, 0));
  script_native_push_bool(s, w != nullptr && w->is_building());
}

void build_point(script_stack* s, const uint8_t* at) {
  const web_wall* w = wall_of(script_native_word(at, 0));
  // The zero vector is also what a wall built at the origin would give, so the answer alone does
  // not tell a script that the handle was bad.
  script_native_push_vector(s, w != nullptr ? w->build_point : vector3d(0.0f, 0.0f, 0.0f));
}

const script_core_native all[] = {
    entry<n, clear>({23, 0, "slf__web_wall__clear__t"}),
    entry<4 * n, fire_at>({23, 2, "slf__web_wall__fire__entity__num__num__t"}),
    entry<n + 4 * v + 2 * n, fire_framed>(
        {23, 4, "slf__web_wall__fire__vector3d__vector3d__vector3d__vector3d__num__num__t"}),
    script_native_entry<slf__web_wall__set_material__str__t>({23, 6, "slf__web_wall__set_material__str__t"}),
    entry<n, is_active>({23, 1, "slf__web_wall__is_active__t"}),
    entry<n, is_building>({23, 3, "slf__web_wall__is_building__t"}),
    entry<n, build_point>({23, 5, "slf__web_wall__get_build_point__t"}),
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const script_core_native> web_wall_natives() { return all; }
