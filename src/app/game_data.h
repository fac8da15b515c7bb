#pragma once
// The game's keeper of the save game: it observes the platform services
// whose changes reach the save (the profile, the storage and the online
// service) and says whether a storage request the user interface started is
// still under way. The game creates it with itself and deletes it with
// itself.
//
// TODO(app): the save state (the payload buffer, the four slot headers and
// slot states, the autosave and sign-in flow), its frame step, the save
// writer and the soft load.

#include "core/services/subject.h"

class game_data : public soap::observer {
 public:
  // Attaches to the profile, storage and online services.
  game_data();
  // Detaches from all three.
  ~game_data() override;
  game_data(const game_data&) = delete;
  game_data& operator=(const game_data&) = delete;

  // Notices of the services; nothing of the save reacts to them yet.
  void on_notify(soap::subject* source) override {}

  // A save, load or slot scan that the user interface started has not been
  // finished by the storage service yet.
  bool request_pending = false;
};
