/*
 * Builds an animation's file name from its owner's script data, clearing the result first so that
 * each early return leaves the empty name.
 */
#include "interfaces/generic_anim_by_filename.h"

#include <string>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"

void generic_anim_by_filename::resolve_filename(hashed_name& out, entity_base* owner) {
  out = hashed_name();
  if (owner == nullptr || !interface_table_has_script_data(owner)) return;
  generic_interface* data = entity_get_interface(owner, interface_type_script_data);
  if (data == nullptr) return;

  static const string_hash use_prefix_name("als_anim_filename_use_prefix");
  static const string_hash file_name_name("als_anim_filename");

  // An absent switch reads as 0; a number read as a switch counts above 0.5.
  float use_prefix = 0.0f;
  if (!data->get_num(use_prefix_name, use_prefix, 0)) use_prefix = 0.0f;
  // A null file_name must not reach std::string, so it counts as no prefix. With "CIV_", a switch
  // of 0.6 adds the prefix and 0.5 does not.
  std::string name = use_prefix > 0.5f && file_name.c_str() != nullptr ? file_name.c_str() : "";
  const char* own = nullptr;
  if (data->get_string(file_name_name, own, 0) && own != nullptr) name += own;
  out = hashed_name(name.c_str());
}
