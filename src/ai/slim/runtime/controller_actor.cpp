// The actor controller and its side of the AI-state-graph protocol: the
// machine tells the state graph which generic slim AI state it needs
// through the request record of the actor's basic AI node, and the hosting
// AI state reads the request after each frame.

#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/runtime/controllers.h"

namespace slim {

slim_actor_controller::slim_actor_controller(const char* controller_name, actor* owner_actor,
                                             uint32_t controller_depth, slim_generic_controller* root_controller)
    : slim_generic_controller(controller_name, controller_depth, root_controller), owner(owner_actor) {
  // The tag that set_ancestor_value checks before it casts a controller to this class.
  kind = SLIM_CONTROLLER_ACTOR;
}

slim_actor_controller::~slim_actor_controller() {
  cancel_delayed_commands();
  // The record must not name a controller that is gone.
  if (slim_asg_request* r = asg_request_of(owner_node); r != nullptr && r->requester == this) r->requester = nullptr;
}

// The child shares the owner's node and therefore the same request record, so parent and child are
// told apart there only by the requester pointer.
slim_generic_controller* slim_actor_controller::create_child_controller() {
  auto* c = new slim_actor_controller(mString(name, "*sub*").c_str(), owner, depth + 1, root);
  c->owner_node = owner_node;
  c->als_node = als_node;
  c->host = host;
  return c;
}

void slim_actor_controller::frame_update(float dt) {
  // Only the top controller clears the flags: a child sharing the record would wipe what was
  // raised earlier in the frame. It happens before the update, so a state left during the update
  // stays marked.
  if (depth == 0) {
    if (slim_asg_request* r = asg_request_of(owner_node)) r->flags &= ~(slim_asg_ran | slim_asg_state_left);
  }
  slim_generic_controller::frame_update(dt);
}

bool slim_actor_controller::is_ready() const { return owner_node != nullptr && host != nullptr && als_node != nullptr; }

void slim_actor_controller::on_state_enter(const slim_state* state) {
  if (is_background() || state == nullptr) return;
  const int32_t t = state->asg_type;
  if (t == ASG_STATE_TYPE_HUB || t == ASG_STATE_TYPE_DONT_CARE) return;
  slim_asg_request* r = asg_request_of(owner_node);
  if (r == nullptr) return;
  // A request is already waiting. If it is only a restore, the entering state replaces it and
  // becomes the requester; otherwise just the type changes and the first requester stays.
  if (r->flags & slim_asg_pending) {
    if (r->flags & slim_asg_restore) {
      r->flags &= ~slim_asg_restore;
      r->requested_type = t;
      r->requester = this;
    } else if (t != r->requested_type) {
      r->requested_type = t;
    }
    return;
  }
  // A new request is needed only for a different type or when the state insists. For the same type
  // the controller merely takes over as requester, unless the record is held.
  if (t != r->current_type || state->force_asg_request()) {
    r->flags |= slim_asg_pending;
    r->requested_type = t;
    r->requester = this;
  } else if ((r->flags & slim_asg_held) == 0) {
    r->requester = this;
  }
}

void slim_actor_controller::on_state_exit(const slim_state* state) {
  if (is_background()) return;
  slim_asg_request* r = asg_request_of(owner_node);
  if (r == nullptr) return;
  // Only the requester may give up the hold or ask for the saved type back; the mark for a left
  // state is set in either case.
  if (r->requester == this) {
    r->flags &= ~slim_asg_held;
    r->requester = nullptr;
    if (state != nullptr && state->restore_asg_on_exit()) {
      r->requested_type = r->saved_type;
      r->flags |= slim_asg_pending | slim_asg_restore;
    }
  }
  r->flags |= slim_asg_state_left;
}

void slim_actor_controller::set_ancestor_value(uint32_t code) {
  for (slim_generic_controller* c = this; c != nullptr; c = c->child()) {
    if (c->kind != SLIM_CONTROLLER_ACTOR) break;
    auto* a = static_cast<slim_actor_controller*>(c);
    a->ancestor_value = code;
    a->return_value = code;
  }
}

int32_t slim_actor_controller::get_requested_asg_type() const {
  const slim_asg_request* r = asg_request_of(owner_node);
  return r != nullptr && (r->flags & slim_asg_pending) != 0 ? r->requested_type : -1;
}

void slim_actor_controller::mark_frame_ran() {
  if (slim_asg_request* r = asg_request_of(owner_node)) r->flags |= slim_asg_ran;
}

void slim_actor_controller::invalidate_asg_state_if_ran() {
  slim_asg_request* r = asg_request_of(owner_node);
  // After this, entering a state of an ordinary type finds a mismatch in on_state_enter and raises
  // a new request.
  if (r != nullptr && (r->flags & slim_asg_ran) != 0) r->current_type = -3;
}

void slim_actor_controller::begin_asg_state(int32_t t) {
  slim_asg_request* r = asg_request_of(owner_node);
  if (r == nullptr) return;
  bool mismatch = false;
  ai_basic_inode* basic = owner_node->as_basic();
  if (basic->is_machine_default(0)) {
    // Looks down the chain for a current state that wants another type; negative types express no
    // wish and are skipped.
    for (slim_generic_controller* c = this; c != nullptr && !mismatch; c = c->child())
      mismatch = c->current_state != nullptr && c->current_state->asg_type >= 0 && c->current_state->asg_type != t;
  }
  if (mismatch) {
    // reset exits the current state: its exit commands run once.
    reset();
    r->saved_type = -1;
    r->current_type = t;
    r->flags &= ~slim_asg_held;
  } else {
    // With current type 3 and a request for 5, saved becomes 3 and current 5; a later exit that
    // restores then asks for 3.
    r->saved_type = r->current_type;
    r->current_type = r->requested_type;
  }
  // Cleared after the reset above, because leaving a state can itself queue a restore.
  r->flags &= ~(slim_asg_pending | slim_asg_restore);
  if (r->requester != nullptr) r->flags |= slim_asg_held;
  // The state that really began wins over the requested one: if 5 was requested but 7 began,
  // current becomes 7 and the hold is dropped.
  if (t != r->current_type) {
    r->current_type = t;
    r->flags &= ~(slim_asg_held | slim_asg_restore);
  }
  r->flags &= ~slim_asg_ran;
  set_ancestor_value(slim_no_exit);
}

}  // namespace slim
