#pragma once
// The world's answers to what the renderer reads of its regions, to the
// sphere-region lookup of the entity region job and to the far trees' walk
// (their members of region_records, physics/collision/static_world/
// region_lists.h), and the renderer's visible-frame counter for the entity
// model. Installed with the region services by every region table.

struct region_record_services;
void region_render_answers(region_record_services& s);
// The fade rows and the visible-frame counter, after the records' install.
void install_region_render_answers();
