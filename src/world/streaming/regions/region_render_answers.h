#pragma once
// The world's answers to what the renderer reads of its regions
// (render/city/world_region_services.h), to the sphere-region lookup of the
// entity region job, and the renderer's visible-frame counter for the entity
// model. Installed with the region services by every region table.

void install_region_render_answers();
