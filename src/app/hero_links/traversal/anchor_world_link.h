#pragma once
// The anchor searches' walk over the world: the dynamic entity grid and the
// entities the districts round the search hold (the anchor markers their
// anchor collections place are filed there), and the anchor points the
// loaded districts' static geometry offers (building edges and corners).

void install_anchor_world_services();
void remove_anchor_world_services();
