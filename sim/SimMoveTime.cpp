/*
 * Turns a board command's payload into the seconds the move would take, and sends each command's
 * reply when its move ends. MoveSeconds reads distances and run speeds at fixed offsets:
 * little-endian two's-complement words on UDP, big-endian sign-magnitude words on serial. Axes
 * that move together are combined by the longest time, and strokes done one after another are
 * summed. MotionClock::Book queues each motion on the feeder lane or the gantry lane, records its
 * span and files its reply by end time. A thread started on the first booking runs Loop, which
 * sends replies when they are due and stretches each span to the moment its reply actually left.
 * MotionTime, Motions and GantryIdle read the recorded spans and gaps under the same mutex.
 */
#include "sim/SimMoveTime.h"

#include <algorithm>
#include <cstdlib>

#include "sim/SimBoard.h"

namespace smt::sim {
namespace {

// Signed 32-bit little-endian read that returns 0 unless four bytes exist from `at`, e.g. FF FF FF
// FF gives -1.
int64_t LE32(const std::vector<uint8_t>& p, size_t at) {
  if (at + 3 >= p.size()) return 0;
  uint32_t v = 0;
  // Starts at the highest byte, so p[at] ends up in the lowest eight bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[at + static_cast<size_t>(i)];
  return static_cast<int32_t>(v);
}
// Unsigned 16-bit little-endian read (dwell and feed-time words), 0 when fewer than two bytes
// remain.
int64_t LE16(const std::vector<uint8_t>& p, size_t at) {
  return at + 1 < p.size() ? static_cast<uint16_t>(p[at] | (p[at + 1] << 8)) : 0;
}
// Big-endian sign-magnitude: the top bit is the sign and the other 31 bits are the size, so 80 00
// 00 0A gives -10 and 00 00 00 0A gives 10.
int64_t SM32(const std::vector<uint8_t>& p, size_t at) {
  if (at + 3 >= p.size()) return 0;
  const uint32_t raw = (uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) | p[at + 3];
  const int64_t magnitude = raw & 0x7FFFFFFF;
  return (raw & 0x80000000u) ? -magnitude : magnitude;
}
// 16-bit form of the same encoding: 80 05 gives -5.
int64_t SM16(const std::vector<uint8_t>& p, size_t at) {
  if (at + 1 >= p.size()) return 0;
  const uint32_t raw = (uint32_t(p[at]) << 8) | p[at + 1];
  const int64_t magnitude = raw & 0x7FFF;
  return (raw & 0x8000u) ? -magnitude : magnitude;
}
int64_t BE16(const std::vector<uint8_t>& p, size_t at) {
  return at + 1 < p.size() ? static_cast<int64_t>((uint32_t(p[at]) << 8) | p[at + 1]) : 0;
}
// A missing speed byte reads as 0, which Travel then treats as speed 1.
int64_t Byte(const std::vector<uint8_t>& p, size_t at) { return at < p.size() ? p[at] : 0; }

// One axis: `steps` at run speed `speed` (a speed below 1 counts as 1).
double Travel(int64_t steps, int64_t speed, double unit) {
  // Direction does not matter, only distance: steps -5000 at speed 10 with unit 100 gives 5000 /
  // (10 × 100) = 5 s.
  return static_cast<double>(std::llabs(steps)) / (static_cast<double>(std::max<int64_t>(speed, 1)) * unit);
}

}  // namespace

double MoveSeconds(SimLink link, uint16_t code, const std::vector<uint8_t>& p, size_t serialLength, double unit) {
  // A unit of zero or below makes every command instant and keeps Travel's divisor positive.
  if (unit <= 0) return 0;
  const bool udp = link == SimLink::Udp;
  switch (code) {
    case 0x61:  // one axis
      return udp ? Travel(LE32(p, 5), LE32(p, 13), unit) : Travel(SM32(p, 1), Byte(p, 6), unit);
    case 0x63:  // the fly-camera pass along X
      return udp ? Travel(LE32(p, 7), LE32(p, 15), unit) : Travel(SM32(p, 3), Byte(p, 8), unit);
    case 0x64: {  // X, Y and one A together
      if (udp)
        return std::max({Travel(LE32(p, 4), LE32(p, 20), unit), Travel(LE32(p, 12), LE32(p, 20), unit),
                         Travel(LE32(p, 26), LE32(p, 34), unit)});
      // A serial frame of length 0x10 carries 16-bit X and Y. Any other length carries 32-bit X
      // and Y with a 16-bit A. On UDP, X and Y share the speed word at offset 20.
      if (serialLength == 0x10)
        return std::max({Travel(SM16(p, 0), Byte(p, 3), unit), Travel(SM16(p, 4), Byte(p, 7), unit),
                         Travel(SM16(p, 9), Byte(p, 12), unit)});
      return std::max({Travel(SM32(p, 0), Byte(p, 5), unit), Travel(SM32(p, 6), Byte(p, 11), unit),
                       Travel(SM16(p, 13), Byte(p, 16), unit)});
    }
    case 0x65: {  // X, Y and every head's A together
      double t = 0;
      if (udp) {
        t = std::max(Travel(LE32(p, 4), LE32(p, 20), unit), Travel(LE32(p, 12), LE32(p, 20), unit));
        // The eight head A words sit at 25, 29, … 53 and share the speed at 61. The slowest head
        // decides the time.
        for (size_t h = 0; h < 8; ++h) t = std::max(t, Travel(LE32(p, 25 + 4 * h), LE32(p, 61), unit));
      } else {
        t = std::max(Travel(SM32(p, 0), Byte(p, 5), unit), Travel(SM32(p, 6), Byte(p, 11), unit));
        // Each of the four serial heads has its own speed byte three bytes after its value, e.g.
        // head 2 has its value at 20 and its speed at 23.
        for (size_t h = 0; h < 4; ++h) t = std::max(t, Travel(SM16(p, 12 + 4 * h), Byte(p, 15 + 4 * h), unit));
      }
      return t;
    }
    case 0x67:  // pick stroke: down, back, and the pick dwell
      // Steps 2000 at speed 10 with unit 100 and a dwell of 150 ms give 2 × 2 + 0.15 = 4.15 s.
      return udp ? 2 * Travel(LE32(p, 1), LE32(p, 9), unit) + static_cast<double>(LE16(p, 13)) / 1000
                 : 2 * Travel(SM32(p, 1), Byte(p, 6), unit) + static_cast<double>(BE16(p, 8)) / 1000;
    case 0x68:  // place stroke: down, back, and the place dwell
      return udp ? 2 * Travel(LE32(p, 1), LE32(p, 9), unit) + static_cast<double>(LE16(p, 18)) / 1000
                 : 2 * Travel(SM32(p, 1), Byte(p, 6), unit) + static_cast<double>(BE16(p, 11)) / 1000;
    case 0x56:
    case 0x66: {  // a feed: the walk, the tape's two lifts, the feed time
      // The axis byte sits one byte later on UDP than on serial.
      const int64_t axis = udp ? Byte(p, 1) : Byte(p, 0);
      if (axis == 10)  // automatic feeders: their feed time only
        return static_cast<double>(udp ? LE16(p, 34) : BE16(p, 13)) / 1000;
      // The walk and both lifts happen one after another, so they are added rather than maxed.
      // Both lifts use one speed (offset 30 on UDP, 12 on serial).
      if (udp)
        return Travel(LE32(p, 6), LE32(p, 14), unit) + Travel(LE32(p, 18), LE32(p, 30), unit) +
               Travel(LE32(p, 22), LE32(p, 30), unit) + static_cast<double>(LE16(p, 34)) / 1000;
      return Travel(SM32(p, 1), Byte(p, 6), unit) + Travel(BE16(p, 7), Byte(p, 12), unit) +
             Travel(BE16(p, 9), Byte(p, 12), unit) + static_cast<double>(BE16(p, 13)) / 1000;
    }
    default:
      return 0;
  }
}

MotionClock::MotionClock() = default;

// Stops the thread first, so Loop never touches members that are being destroyed.
MotionClock::~MotionClock() { Stop(); }

// Takes the thread out under the lock but joins it without the lock, because Loop must take m_
// again to see the stop and return.
void MotionClock::Stop() {
  std::jthread t;
  {
    std::lock_guard lk(m_);
    t.swap(thread_);
  }
  if (t.joinable()) {
    // The stop request ends Loop's stop_token waits and its spin loop.
    t.request_stop();
    cv_.notify_all();
    t.join();
  }
  std::lock_guard lk(m_);
  // Cleared only once the thread is gone, so dropped replies never run. Spans and idle totals are
  // kept until Clear.
  due_.clear();
}

void MotionClock::Book(uint16_t code, double seconds, std::function<void()> reply) {
  {
    std::lock_guard lk(m_);
    const auto now = Clock::now();
    // Only 0x56 and 0x66 use the feeder lane. Every other code, including ones MoveSeconds gives 0
    // s, is booked on the gantry.
    const bool feeder = code == 0x56 || code == 0x66;
    auto& lane = feeder ? feederFree_ : gantryFree_;
    if (!feeder) {
      // No idle is recorded on the first gantry booking or after Clear, since the lane time is
      // then zero. Example: 0x61 ended at 10.0 s and 0x67 arrives at 10.3 s, so 0.3 s is added
      // under {0x61, 0x67}.
      if (lane != Clock::time_point{} && now > lane) idle_[{lastGantryCode_, code}] += now - lane;
      lastGantryCode_ = code;
    }
    // A command that arrives while its lane is busy waits: lane free at 12.0 and now 11.0 gives a
    // start of 12.0.
    const auto start = std::max(now, lane);
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    lane = end;
    spans_.emplace_back(start, end);
    // Equal end times keep booking order in the multimap. `span` is an index into spans_, which
    // Clear can empty while the reply is still queued.
    due_.emplace(end, Due{spans_.size() - 1, feeder, std::move(reply)});
    // Started lazily, and again after Stop has taken the previous thread.
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token st) { Loop(st); });
  }
  // Wakes Loop so it can notice a booking that ends before the one it is waiting for.
  cv_.notify_all();
}

// Returns the length of the union of the spans, computed on a copy so the lock is held only
// briefly.
std::chrono::nanoseconds MotionClock::MotionTime() const {
  std::vector<std::pair<Clock::time_point, Clock::time_point>> s;
  {
    std::lock_guard lk(m_);
    s = spans_;
  }
  const auto now = Clock::now();
  std::sort(s.begin(), s.end());
  Clock::duration total{};
  Clock::time_point from{}, to{};
  bool open = false;
  for (auto [a, b] : s) {
    // Motions still under way count only up to now, and spans that start in the future are skipped
    // below. Example at now = 10: [0,4], [3,6], [8,9] merge into [0,6] and [8,9], giving 7 s.
    b = std::min(b, now);
    if (b <= a) continue;
    // Spans that merely touch (a == to) are merged as well.
    if (open && a <= to) {
      to = std::max(to, b);
      continue;
    }
    if (open) total += to - from;
    from = a;
    to = b;
    open = true;
  }
  if (open) total += to - from;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(total);
}

size_t MotionClock::Motions() const {
  std::lock_guard lk(m_);
  return spans_.size();
}

// Queued replies stay and still go out. The lanes are reset, so the next booking starts at its
// arrival time.
void MotionClock::Clear() {
  std::lock_guard lk(m_);
  spans_.clear();
  idle_.clear();
  gantryFree_ = feederFree_ = {};
}

std::map<std::pair<uint16_t, uint16_t>, std::chrono::nanoseconds> MotionClock::GantryIdle() const {
  std::lock_guard lk(m_);
  return idle_;
}

void MotionClock::Loop(std::stop_token st) {
  // Sleeps until shortly before a reply is due, then watches the clock, so
  // that the reply leaves when the move ends and not a scheduler tick later.
  constexpr auto kSpin = std::chrono::microseconds(300);
  std::unique_lock lk(m_);
  while (!st.stop_requested()) {
    if (due_.empty()) {
      // Sleeps until a booking arrives or a stop is requested.
      cv_.wait(lk, st, [&] { return !due_.empty(); });
      continue;
    }
    const auto when = due_.begin()->first;
    if (Clock::now() + kSpin < when) {
      // Wakes at `when - kSpin`, or earlier if a booking that ends sooner is filed.
      cv_.wait_until(lk, st, when - kSpin, [&] { return !due_.empty() && due_.begin()->first < when; });
      continue;
    }
    if (Clock::now() < when) {
      // Spins without the lock so that Book is not held up meanwhile.
      lk.unlock();
      while (Clock::now() < when && !st.stop_requested()) std::this_thread::yield();
      lk.lock();
      // Rechecks from the top, because the queue may have changed while unlocked.
      continue;
    }
    Due d = std::move(due_.begin()->second);
    due_.erase(due_.begin());
    // The motion lasted until its reply leaves now.
    const auto now = Clock::now();
    // A reply sent late extends its motion's span. The index check covers spans_ having been
    // cleared since booking.
    if (d.span < spans_.size()) spans_[d.span].second = std::max(spans_[d.span].second, now);
    auto& lane = d.feeder ? feederFree_ : gantryFree_;
    // Moves the lane's free time to the real send time only if no later booking has already pushed
    // the lane past this end. The next command and the idle count then start from the actual end.
    if (lane == when) lane = now;
    // Runs the reply unlocked, so the reply may itself call Book.
    lk.unlock();
    d.reply();
    lk.lock();
  }
}

}  // namespace smt::sim
