#pragma once
// The ped manager's statics, released with the app's managers.
//
// TODO(world): which lists and pools the release frees is not known; the
// call is recorded.
void ped_manager_statics_term();
