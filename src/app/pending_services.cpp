#include "app/pending_services.h"

#include <string>

#include "app/game/game_data.h"
#include "core/base/stub_log.h"
#include "core/saves/storage.h"
#include "core/services/online.h"
#include "core/services/profile.h"
#include "core/services/soap_update.h"
#include "world/missions/achievement_tracker.h"

// ---- save-game storage and platform services ----

bool storage_request_is_pending(game_data* storage) {
  if (storage == nullptr) return false;
  return storage->request_pending || soap::storage::get()->get_pending_request() != 0;
}

void platform_services_frame(game_data* storage, bool with_achievement_tracker) {
  if (frame_trace_on()) stub_call("platform_services_frame", std::to_string(with_achievement_tracker ? 1 : 0));
  soap_update();
  soap::profile::get()->update();
  soap::storage::get()->update();
  soap::online::get()->update();
  // The save flow's frame with the game's storage, and the save dialog's
  // end of a written save (the dialog's own frame is the UI root's).
  if (storage != nullptr) {
    storage->frame_advance();
    storage->end_finished_save();
  }
  if (with_achievement_tracker) achievement_tracker::get();
}
