#pragma once
// The achievement tracker: the game's known achievement numbers and which of
// them were awarded in this run. An award is reported to the online service
// and marked. Scripts award through "award_achievement(num)" or by raising
// "AWARD_ACHIEVEMENT"; other game code calls award with a fixed number.
//
// The record (first word, count, then 5 bytes per number in ascending order)
// travels in the save payload.

#include <cstdint>
#include <map>

class event;

class achievement_tracker {
 public:
  struct data_block {
    uint32_t callback_id;                      // the "AWARD_ACHIEVEMENT" callback; 0 = none
    std::map<uint32_t, uint8_t> achievements;  // number → awarded (0 or 1)
    uint8_t registered;                        // the known numbers are in the map
  };

  // The tracker, created on first use (its data block with it).
  static achievement_tracker* get();
  // The tracker when it exists, else null; creates nothing.
  static achievement_tracker* existing();
  // Deletes the tracker (shut-down); the next get makes a new one.
  static void destroy();

  virtual ~achievement_tracker();
  achievement_tracker(const achievement_tracker&) = delete;
  achievement_tracker& operator=(const achievement_tracker&) = delete;

  // Registers the award callback when there is none and, unless done
  // before, inserts the known numbers, not awarded. Also called start.
  void register_all();
  void start() { register_all(); }

  // A known number is reported to the online service and marked (again
  // when already awarded): true. An unknown one: false, nothing happens.
  bool award(uint32_t number);
  bool is_awarded(uint32_t number) const;
  // The known numbers are in place (saving waits for it).
  bool is_ready() const;

  // 8 + 5 × the numbers held.
  uint32_t saved_size() const;
  // The record into buffer: bytes written, 0 for a null buffer, a size of 0
  // or a buffer too small for the whole record.
  uint32_t write_save_record(uint8_t* buffer, uint32_t size) const;
  // Replaces the map by the record's numbers and flags. A record that does
  // not fit its size is reported and leaves the map as it was (false).
  bool read_save_record(const uint8_t* buffer, uint32_t size);
  // Whether read_save_record would take the record, without reading it or
  // reporting (a save is checked whole before any of it is applied).
  static bool is_save_record_sound(const uint8_t* buffer, uint32_t size);

  // The "AWARD_ACHIEVEMENT" callback (data: unused).
  static void on_award_event(event* e, uint32_t recipient, uint32_t data);

  // Null when its allocation failed.
  const data_block* data() const { return block_; }

 private:
  achievement_tracker();
  data_block* block_;
};

// The numbers the game knows, in the order they are inserted.
inline constexpr uint32_t achievement_known_count = 45;
const uint32_t* achievement_known_numbers();

// The whole number of a script number, refused (false) when it lies outside
// 0 .. 4294967295 or is not a number. A fraction is dropped.
bool achievement_number_from_float(float value, uint32_t* number);

// Script function "award_achievement(num)": awards the number; a number out
// of range awards nothing. Scripts reach it through
// slf__award_achievement__num__t (natives/missions/script/game_natives.cpp).
void award_achievement(float number);
