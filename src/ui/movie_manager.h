#pragma once
// The movie manager, created by the app and deleted with its managers.
//
// TODO(ui): opening, playing and drawing movies.

class movie_manager {
 public:
  movie_manager();
  ~movie_manager();
};

extern movie_manager* g_movie_manager;
