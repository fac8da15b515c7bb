#include "ai/slim/runtime/rule_program.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "ai/slim/runtime/rule_code.h"

namespace slim {

namespace {

// The evaluator's state between instructions. The accumulator is not part of
// a decision point: the sense read there overwrites it.
struct machine_state {
  uint32_t pc = 0;
  bool acc = false;
  std::string stack;  // saved values of open groups, '0' / '1', innermost last
};

// Where running from a state stops: at the answer, or at an instruction that
// needs a sense.
struct stop {
  bool answer_reached = false;
  bool answer = false;
  uint32_t pc = 0;  // the instruction needing the sense
  uint32_t length = 0;
  uint8_t sense = 0;
  bool negate = false;
};

// The byte code evaluator's reading of each instruction (rule_code.h), up to
// the next sense it needs.
stop run_to_decision(const uint8_t* code, uint32_t size, machine_state& s) {
  auto answer = [](bool value) {
    stop r;
    r.answer_reached = true;
    r.answer = value;
    return r;
  };
  auto decision = [&](uint32_t length, uint8_t sense, bool negate) {
    stop r;
    r.pc = s.pc;
    r.length = length;
    r.sense = sense;
    r.negate = negate;
    return r;
  };
  auto push = [&]() {
    s.stack.push_back(s.acc ? '1' : '0');
    s.acc = false;
  };
  while (s.pc < size) {
    const uint32_t pc = s.pc;
    const uint8_t op = code[pc];
    if (op < rule_op_first) return decision(1, op, false);
    if (op >= rule_op_and && op <= rule_op_or_not) {
      if (pc + 4 > size) return answer(s.acc);
      if (s.acc == (op < rule_op_or)) return decision(4, code[pc + 1], (op & 1) != 0);
      s.pc = pc + 4 + ((static_cast<uint32_t>(code[pc + 2]) << 8) | code[pc + 3]);
      continue;
    }
    if (op >= rule_op_close) {
      const bool saved = !s.stack.empty() && s.stack.back() == '1';
      if (!s.stack.empty()) s.stack.pop_back();
      s.acc = rule_close_result[op - rule_op_close][saved][s.acc];
      ++s.pc;
      continue;
    }
    if (op >= rule_op_open_and) {
      if (pc + 3 > size) return answer(s.acc);
      if (s.acc == (op < rule_op_open_or)) {
        if (s.stack.size() == rule_group_stack) return answer(false);
        push();
        s.pc = pc + 3;
      } else {
        s.pc = pc + 3 + ((static_cast<uint32_t>(code[pc + 1]) << 8) | code[pc + 2]);
      }
      continue;
    }
    switch (op) {
      case rule_op_open:
      case rule_op_open_not:
        if (s.stack.size() == rule_group_stack) return answer(false);
        push();
        ++s.pc;
        break;
      case rule_op_not:
        if (pc + 2 > size) return answer(s.acc);
        return decision(2, code[pc + 1], true);
      case rule_op_false:
      case rule_op_false2: s.acc = false; ++s.pc; break;
      case rule_op_true:
      case rule_op_true2: s.acc = true; ++s.pc; break;
      default: ++s.pc; break;  // the two no-ops
    }
  }
  return answer(s.acc);
}

struct decision_point {
  uint32_t pc = 0;
  uint32_t length = 0;
  uint8_t sense = 0;
  bool negate = false;
  std::string stack;
  uint32_t next[2] = {0, 0};  // a point's number, or an answer
};

}  // namespace

bool decode_rule_code(const uint8_t* code, uint32_t size, rule_program& program) {
  program = rule_program();
  // Points are numbered as found, with the answers above every number.
  constexpr uint32_t to_false = rule_program::answer_false;
  constexpr uint32_t to_true = rule_program::answer_true;
  std::vector<decision_point> points;
  std::map<std::pair<uint32_t, std::string>, uint32_t> known;
  bool too_many = false;
  // The point (or answer) that running from a state reaches.
  auto reach = [&](machine_state s) -> uint32_t {
    const stop r = run_to_decision(code, size, s);
    if (r.answer_reached) return r.answer ? to_true : to_false;
    auto key = std::make_pair(r.pc, s.stack);
    auto found = known.find(key);
    if (found != known.end()) return found->second;
    if (points.size() == rule_program::max_steps) {
      too_many = true;
      return to_false;
    }
    const uint32_t number = static_cast<uint32_t>(points.size());
    decision_point p;
    p.pc = r.pc;
    p.length = r.length;
    p.sense = r.sense;
    p.negate = r.negate;
    p.stack = std::move(s.stack);
    points.push_back(std::move(p));
    known.emplace(std::move(key), number);
    return number;
  };
  const uint32_t start = reach(machine_state());
  // Each point found is expanded once; the list grows as new ones appear.
  for (uint32_t i = 0; i < points.size() && !too_many; ++i) {
    for (uint32_t value = 0; value < 2; ++value) {
      machine_state s;
      s.pc = points[i].pc + points[i].length;
      s.acc = (value != 0) != points[i].negate;
      s.stack = points[i].stack;
      const uint32_t next = reach(std::move(s));
      points[i].next[value] = next;
    }
  }
  if (too_many) return false;
  // Steps in code order (every move advances in the code, so a step only
  // leads to later ones), each carrying the senses of the steps it leads to.
  std::vector<uint32_t> order(points.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return points[a].pc < points[b].pc; });
  std::vector<uint32_t> position(points.size());
  for (uint32_t i = 0; i < order.size(); ++i) position[order[i]] = i;
  auto way = [&](uint32_t target) {
    if (target >= to_false) return rule_program::way(target, 0);
    return rule_program::way(position[target], points[target].sense);
  };
  program.ways.resize(2 * points.size());
  for (uint32_t i = 0; i < order.size(); ++i) {
    const decision_point& p = points[order[i]];
    program.ways[2 * i] = way(p.next[0]);
    program.ways[2 * i + 1] = way(p.next[0]) ^ way(p.next[1]);
  }
  program.start = way(start);
  program.decoded = true;
  return true;
}

}  // namespace slim
