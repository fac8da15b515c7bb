#pragma once
// The hero's crawl layer module with its two corner tests answered by a
// test: while a scripted_corner_tests lives, the module of the hero's AI core
// is of a class whose corner tests call the test's answers instead of
// probing the world. The module itself stays (its loaded members, its place
// in the core); only its class table is written over it, as a loaded object
// gets its class, and the crawl layer's own is put back when the scope goes.

#include <functional>
#include <new>
#include <utility>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "entity/model/entity_base.h"

namespace crawl_layer_test {

// What a corner test answers: its three options, and on true the module's
// transition line and flags as the test leaves them.
using corner_answer = std::function<bool(crawl_layer_inode& layer, bool, bool, bool)>;

struct corner_answers {
  corner_answer inner;
  corner_answer outer;
};
inline corner_answers* g_corner_answers = nullptr;

class scripted_crawl_layer : public crawl_layer_inode {
 public:
  explicit scripted_crawl_layer(mash_in_place_t t) : crawl_layer_inode(t) {}
  bool try_internal_corner(bool clip, bool tight, bool forced) override {
    return g_corner_answers != nullptr && g_corner_answers->inner && g_corner_answers->inner(*this, clip, tight, forced);
  }
  bool try_external_corner(bool clip, bool tight, bool long_reach) override {
    return g_corner_answers != nullptr && g_corner_answers->outer &&
           g_corner_answers->outer(*this, clip, tight, long_reach);
  }
};
static_assert(sizeof(scripted_crawl_layer) == sizeof(crawl_layer_inode));

class scripted_corner_tests {
 public:
  // The hero's module (none: nothing is scripted) answering by `answers`.
  scripted_corner_tests(entity_base* hero, corner_answers answers) : answers_(std::move(answers)) {
    layer_ = hero != nullptr ? find_crawl_layer(ai_core_of(hero)) : nullptr;
    if (layer_ != nullptr) ::new (static_cast<void*>(layer_)) scripted_crawl_layer(mash_in_place);
    previous_ = g_corner_answers;
    g_corner_answers = &answers_;
  }
  ~scripted_corner_tests() {
    g_corner_answers = previous_;
    if (layer_ != nullptr) ::new (static_cast<void*>(layer_)) crawl_layer_inode(mash_in_place);
  }
  scripted_corner_tests(const scripted_corner_tests&) = delete;
  scripted_corner_tests& operator=(const scripted_corner_tests&) = delete;

  crawl_layer_inode* layer() const { return layer_; }

 private:
  corner_answers answers_;
  corner_answers* previous_ = nullptr;
  crawl_layer_inode* layer_ = nullptr;
};

}  // namespace crawl_layer_test
