#pragma once
// The ped manager's statics, released with the app's managers.
//
// TODO(world): the ped lists and pools.
void ped_manager_statics_term();
