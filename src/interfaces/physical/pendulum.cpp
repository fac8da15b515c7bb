#include "interfaces/physical/pendulum.h"

#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"

void pendulum::set_anchor_entity(entity_base* e) {
  anchor_handle = e != nullptr ? e->handle : 0;
  local_offset = vector3d(0, 0, 0);
  world_anchor = vector3d(0, 0, 0);
  entity_base* anchor = entity_base_from_handle(anchor_handle);
  if (anchor != nullptr && anchor->world_po != nullptr)
    world_anchor = po_transform_point(*anchor->world_po, local_offset);
  anchor_set = 1;
}
