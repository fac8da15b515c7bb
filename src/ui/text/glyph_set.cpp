// The 3-D glyph sets of the UI fonts: a conglomerate per font whose member
// "CHAR_<code>" is the mesh of that character code.

#include <cstdio>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_skeleton.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "ui/root/fe_manager.h"
#include "ui/text/ui_fonts.h"

void IGO3DFont::Init(int index) {
  const char* name = ui_font_name(index);
  if (name == nullptr || name[0] == '\0') return;
  world_entity_list* list = g_game_state.world_entities;
  entity_base* e = list != nullptr ? world_create_entity_by_name(list, compute_string_hash(name), 0) : nullptr;
  if (e == nullptr) return;
  entity = e->handle;
  // The text draws the glyphs itself; the world must not show the set.
  e->set_visible(false, false);
  if (e->is_conglomerate()) {
    auto* set = static_cast<conglomerate*>(e);
    // Formatted and hashed once per code, so drawing never looks a name up.
    char member[24];  // room for any int, so no name is cut
    for (int code = 0; code < 256; ++code) {
      std::snprintf(member, sizeof member, "CHAR_%02d", code);
      child_index[code] = set->find_member_index(compute_string_hash(member));
    }
  }
  initialised = 1;
}

nglMesh* IGO3DFont::GlyphMesh(uint8_t code) const {
  const int16_t index = child_index[code];
  if (index == member_index_none) return nullptr;
  auto* e = static_cast<entity_base*>(entity_from_handle(entity));
  if (e == nullptr || !e->is_conglomerate()) return nullptr;
  entity_base* member = static_cast<conglomerate*>(e)->get_member(index);
  if (member == nullptr || !member->is_entity()) return nullptr;
  return static_cast<::entity*>(member)->get_mesh();
}
