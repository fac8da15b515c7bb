#include "ui/movie_manager.h"

#include "common/call_log.h"

movie_manager* g_movie_manager = nullptr;

movie_manager::movie_manager() { platform::call_log_record("engine", "movie_manager::movie_manager"); }
movie_manager::~movie_manager() { platform::call_log_record("engine", "movie_manager::~movie_manager"); }
