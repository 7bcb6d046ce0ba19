#pragma once
// The board's own time for a command, when the simulator plays a machine
// that takes the time a real move would instead of answering at once.
//
// A move takes its distance at the run speed the command gives it: an axis
// at speed v covers v x `stepsPerSecondPerSpeed` steps a second, the axes of
// one move travel together (the longest decides), a Z stroke goes down and
// back and then stays the command's dwell (the time word: the pick or place
// delay the operator set), a feed walks, lifts the tape twice and waits its
// feed time. The reply goes out when the move ends.
//
// The clock keeps two lanes, the gantry with its heads and the feeders, so
// that a feed runs beside a gantry move as on the machine; a command starts
// when its lane is free. It keeps every motion's span, and says how long
// the machine moved in all (the union of the spans: time with at least one
// motion going on) and how long it stood still in between.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace smt::sim {

enum class SimLink;

// Seconds the board takes for command `code` with `payload` on `link`
// (`serialLength`: the serial frame's length byte). 0 for a command that
// moves nothing.
double MoveSeconds(SimLink link, uint16_t code, const std::vector<uint8_t>& payload, size_t serialLength,
                   double stepsPerSecondPerSpeed);

class MotionClock {
 public:
  using Clock = std::chrono::steady_clock;
  MotionClock();
  ~MotionClock();
  MotionClock(const MotionClock&) = delete;
  MotionClock& operator=(const MotionClock&) = delete;

  // Books a motion of `seconds` on the lane of `code` (starting when the
  // lane is free) and runs `reply` when it ends, on the clock's thread.
  void Book(uint16_t code, double seconds, std::function<void()> reply);
  // Time with at least one motion going on, and the motions booked, since
  // the last Clear (motions still under way count up to now). A motion ends
  // when its reply went out: a reply the clock's thread sent late (a busy
  // computer) makes the machine's motion longer, not the program's time.
  std::chrono::nanoseconds MotionTime() const;
  size_t Motions() const;
  // Where the gantry stood still: the time from the end of its last motion
  // to the next motion command's arrival, summed by (last code, next code).
  std::map<std::pair<uint16_t, uint16_t>, std::chrono::nanoseconds> GantryIdle() const;
  void Clear();
  // Ends the thread (started by the first booking); replies still due are
  // dropped.
  void Stop();

 private:
  void Loop(std::stop_token st);

  mutable std::mutex m_;
  std::condition_variable_any cv_;
  struct Due {
    size_t span;   // its entry in spans_
    bool feeder;   // its lane
    std::function<void()> reply;
  };
  std::multimap<Clock::time_point, Due> due_;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> spans_;
  Clock::time_point gantryFree_{}, feederFree_{};
  uint16_t lastGantryCode_ = 0;
  std::map<std::pair<uint16_t, uint16_t>, std::chrono::nanoseconds> idle_;
  std::jthread thread_;
};

}  // namespace smt::sim
