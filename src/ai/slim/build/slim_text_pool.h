// Texts that built objects point at without copying them ("const char*"
// arguments). The symbol table holding the parsed texts is gone once the
// main package has loaded, while the machines live on, so such texts are
// kept here, each distinct text once, for the rest of the process.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

class slim_text_pool {
 public:
  // A stable copy of the text: the same pointer for the same text.
  const char* intern(std::string_view text);
  size_t size() const;

  // The pool the loaders use.
  static slim_text_pool& process();

 private:
  mutable std::mutex lock_;
  std::set<std::string, std::less<>> texts_;
};
