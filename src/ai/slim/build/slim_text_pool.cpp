#include "ai/slim/build/slim_text_pool.h"

const char* slim_text_pool::intern(std::string_view text) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = texts_.find(text);
  if (found == texts_.end()) found = texts_.emplace(text).first;
  // Set nodes never move, so the text stays where it is.
  return found->c_str();
}

size_t slim_text_pool::size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return texts_.size();
}

slim_text_pool& slim_text_pool::process() {
  static slim_text_pool pool;
  return pool;
}
