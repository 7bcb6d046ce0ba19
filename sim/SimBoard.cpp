/*
 * Simulates the machine's controller board on three links: a UDP command socket, a multicast
 * discovery socket and a pseudo-terminal serial line, each read by its own thread started in
 * Start. Each command is checked, recorded, applied to a model of axis positions, outputs, states
 * and strokes under the mutex m_, and then answered; a reply may be held until the simulated move
 * ends, or dropped, delayed, duplicated, corrupted or refused, according to one-shot or counted
 * faults that tests set through the Inject, Drop, Delay and Copy methods. UDP and serial frames
 * differ in byte order and layout: UDP payloads are read little-endian and serial ones as
 * sign-magnitude, most significant byte first. Late replies run on threads kept in lateSenders_,
 * which Stop asks to stop and joins before it stops the link threads and closes the descriptors.
 * An attached SimWorld is told of each applied command after the lock is released.
 */
#include "sim/SimBoard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ThreadLatency.h"

namespace smt::sim {
namespace {

// --- the board's view of the protocol -----------------------------------

uint16_t LE16(const std::vector<uint8_t>& p, size_t at) {
  // Yields 0 instead of reading past the end, so a short payload moves an axis by nothing rather
  // than failing; bytes 34 12 give 0x1234.
  return at + 1 < p.size() ? static_cast<uint16_t>(p[at] | (p[at + 1] << 8)) : 0;
}
// Little-endian two's complement: the loop starts at the top byte, so bytes 05 00 00 00 give 5 and
// FB FF FF FF give -5. Out of range gives 0.
int32_t LE32(const std::vector<uint8_t>& p, size_t at) {
  if (at + 3 >= p.size()) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[at + i];
  return static_cast<int32_t>(v);
}
// Serial numbers: most significant byte first, top bit the sign.
int32_t SignMagnitude32(const std::vector<uint8_t>& p, size_t at) {
  if (at + 3 >= p.size()) return 0;
  // Bytes 80 00 00 05 give -5 and 00 00 00 05 give 5; unlike LE32, FF FF FF FB is -0x7FFFFFFB, not
  // -5.
  const uint32_t raw = (uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) | p[at + 3];
  const int32_t magnitude = static_cast<int32_t>(raw & 0x7FFFFFFF);
  return (raw & 0x80000000u) ? -magnitude : magnitude;
}
// Two-byte form of the same encoding: 80 0A gives -10, 00 0A gives 10.
int32_t SignMagnitude16(const std::vector<uint8_t>& p, size_t at) {
  if (at + 1 >= p.size()) return 0;
  const uint32_t raw = (uint32_t(p[at]) << 8) | p[at + 1];
  const int32_t magnitude = static_cast<int32_t>(raw & 0x7FFF);
  return (raw & 0x8000u) ? -magnitude : magnitude;
}
// Missing bytes read as 0, which the model treats as axis 0 or a flag that is off.
uint8_t At(const std::vector<uint8_t>& p, size_t i) { return i < p.size() ? p[i] : 0; }

// Four closing bytes that both the board's own frames and the program's frames must end with;
// SerialLoop rejects a frame whose tail differs.
constexpr uint8_t kTail[4] = {0xFF, 0xFC, 0xFF, 0xFF};

// The board's serial frames carry only the start byte, the body and the tail, with no 00, length
// or sum byte: body {01, 03, 00} gives EE 01 03 00 FF FC FF FF.
std::vector<uint8_t> BoardFrame(std::initializer_list<uint8_t> body) {
  std::vector<uint8_t> f{0xEE};
  f.insert(f.end(), body);
  f.insert(f.end(), std::begin(kTail), std::end(kTail));
  return f;
}

// The codes whose UDP reply carries the head mask byte after the status (see UdpReplyData).
bool IsMotionOrProcess(uint16_t code) {
  switch (code) {
    case 0x53: case 0x54: case 0x55: case 0x56: case 0x58: case 0x61: case 0x63: case 0x64: case 0x65:
    case 0x66: case 0x67: case 0x68: case 0x70: case 0x73: case 0x74: case 0x75: case 0x77: case 0x78:
      return true;
    default:
      return false;
  }
}

// The fixed shape of the serial commands whose form is fixed: the length
// byte, and for the three-axis move the X axis code 0 and the closing 0x80.
bool SerialFrameShapeOk(const std::vector<uint8_t>& f) {
  // The caller has already checked the frame's length against its length byte, so f[4] and f[23]
  // are read only after len is 0x16, when the frame holds 29 bytes and f[23] is the last payload
  // byte. Codes not listed pass.
  const uint8_t len = f[2], code = f[3];
  switch (code) {
    case 0x54: return len == 0x16 && f[4] == 0x00 && f[23] == 0x80;
    default: return true;
  }
}

}  // namespace

// Head mask and vacuum are seeded from the configuration into the fields the reply builders read.
SimBoard::SimBoard(SimConfig config) : config_(std::move(config)) {
  headMask_ = config_.headMask;
  vacuumKpa_ = config_.vacuumKpa;
}

// Stop tolerates threads that never started and descriptors already at -1, so a board that failed
// to start can be destroyed.
SimBoard::~SimBoard() { Stop(); }

// Opens only the links the configuration asks for; on the first failure it records error_, undoes
// what was opened through Stop and returns false, before any thread starts.
bool SimBoard::Start() {
  if (config_.udp) {
    udpFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(config_.udpPort));
    inet_pton(AF_INET, config_.udpBindAddress.c_str(), &a.sin_addr);
    // A failed socket call leaves udpFd_ negative, and that is reported through the same
    // bind-failure message with errno from socket.
    if (udpFd_ < 0 || ::bind(udpFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      error_ = std::string("UDP bind failed: ") + std::strerror(errno);
      Stop();
      return false;
    }
    // Reads back the port really bound, so a configured port 0 lets the system choose one and
    // callers learn it from boundUdpPort_.
    socklen_t len = sizeof a;
    getsockname(udpFd_, reinterpret_cast<sockaddr*>(&a), &len);
    boundUdpPort_ = ntohs(a.sin_port);
  }
  if (config_.discovery) {
    discoveryFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Set before bind so that several sockets on the host can listen on the same discovery port.
    setsockopt(discoveryFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(config_.discoveryPort));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (discoveryFd_ < 0 || ::bind(discoveryFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      error_ = std::string("discovery bind failed: ") + std::strerror(errno);
      Stop();
      return false;
    }
    ip_mreq mreq{};
    inet_pton(AF_INET, config_.discoveryGroup.c_str(), &mreq.imr_multiaddr);
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(discoveryFd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
      error_ = std::string("joining the discovery group failed: ") + std::strerror(errno);
      Stop();
      return false;
    }
    // With loop off, multicast sent from this socket is not delivered back to the host's own
    // listeners.
    unsigned char loop = 0;
    setsockopt(discoveryFd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  }
  if (config_.serial) {
    // Failure at any of the three steps is reported alike; the slave path from ptsname_r is what
    // the program opens as its port.
    ptyMaster_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ptyMaster_ < 0 || grantpt(ptyMaster_) != 0 || unlockpt(ptyMaster_) != 0) {
      error_ = "no pseudo-terminal";
      Stop();
      return false;
    }
    char name[128] = {};
    ptsname_r(ptyMaster_, name, sizeof name);
    ptyPath_ = name;
    // Hold the line open in raw mode: no echo of the board's own bytes, and
    // the line stays up while the program closes and reopens its port.
    ptySlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (ptySlave_ >= 0 && tcgetattr(ptySlave_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(ptySlave_, TCSANOW, &tio);
    }
  }
  // The board's firmware answers a frame the moment it comes, with no
  // scheduler between: the UDP thread that stands in for it asks for the
  // short time slice the program's own link threads ask for, so that beside
  // busy programs a datagram wakes it at once. (The serial thread does not:
  // with it, that thread was switched in about a third more often per frame
  // through the pseudo-terminal, for the program and the bare link alike,
  // with no gain to either. The move clock, which watches the clock for the last
  // 300 us of a move, does not either: a short slice would have it switched
  // out in the middle of that watch beside busy programs.)
  if (udpFd_ >= 0) udpThread_ = std::jthread([this](std::stop_token st) {
    smt::platform::NameThisThread("SimBoardUdp");
    smt::platform::AskShortTimeSlice();
    UdpLoop(st);
  });
  if (discoveryFd_ >= 0) discoveryThread_ = std::jthread([this](std::stop_token st) {
    smt::platform::NameThisThread("SimDiscovery");
    DiscoveryLoop(st);
  });
  if (ptyMaster_ >= 0) serialThread_ = std::jthread([this](std::stop_token st) {
    smt::platform::NameThisThread("SimBoardSerial");
    SerialLoop(st);
  });
  return true;
}

// The move clock is stopped first so no booked reply fires while the rest is torn down.
void SimBoard::Stop() {
  clock_.Stop();
  // The late senders are moved out under the lock and destroyed outside it: each one calls SendUdp
  // or WriteSerial paths that take m_, so joining them while holding m_ could wait forever.
  std::vector<std::jthread> late;
  {
    std::lock_guard lk(m_);
    late.swap(lateSenders_);
  }
  late.clear();  // each asked to stop and joined
  // Threads are joined before the descriptors are closed, so no loop polls or reads a descriptor
  // after it is closed; each descriptor is then set to -1, which lets Stop run again.
  for (std::jthread* t : {&udpThread_, &discoveryThread_, &serialThread_}) {
    if (t->joinable()) {
      t->request_stop();
      t->join();
    }
  }
  for (int* fd : {&udpFd_, &discoveryFd_, &ptySlave_, &ptyMaster_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// --- faults and reports ---------------------------------------------------

void SimBoard::InjectStatus(uint16_t code, uint8_t status) {
  // One-shot: TakeStatus hands the status to the next command with this code and then forgets it.
  std::lock_guard lk(m_);
  injectedStatus_[code] = status;
}

void SimBoard::InjectSerialError(uint16_t code, uint8_t errorCode, uint8_t subCode) {
  std::lock_guard lk(m_);
  injectedSerialError_[code] = {errorCode, subCode};
}

void SimBoard::ClearInjected(uint16_t code) {
  std::lock_guard lk(m_);
  injectedStatus_.erase(code);
  injectedSerialError_.erase(static_cast<uint8_t>(code));
}

// Counts down a shared budget of dropped replies without a lock; compare_exchange_weak reloads n
// when another thread got there first, so each unit is taken once, and false comes back once the
// budget is 0.
bool SimBoard::TakeDrop() {
  int n = dropReplies_.load();
  while (n > 0) {
    if (dropReplies_.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

// Gives the status to the next n commands with this code; it takes precedence over a one-shot
// status while its count lasts.
void SimBoard::InjectStatusRepeated(uint16_t code, uint8_t status, int n) {
  std::lock_guard lk(m_);
  repeatedStatus_[code] = {status, n};
}

// A repeated status whose count has reached 0 stays in the map but is passed over, so a one-shot
// status set beside it comes out afterwards. 0 means no fault.
uint8_t SimBoard::TakeStatus(uint16_t code) {
  std::lock_guard lk(m_);
  if (auto r = repeatedStatus_.find(code); r != repeatedStatus_.end() && r->second.second > 0) {
    --r->second.second;
    return r->second.first;
  }
  auto it = injectedStatus_.find(code);
  if (it == injectedStatus_.end()) return 0;
  const uint8_t s = it->second;
  injectedStatus_.erase(it);
  return s;
}

// Replaces any earlier plan for the code: skip replies pass first, then n are dropped.
void SimBoard::DropRepliesTo(uint16_t code, int n, int skip) {
  std::lock_guard lk(m_);
  codeDrops_[code] = {skip, n};
}

// With skip 1 and n 2, the first call returns false, the next two true, and every later one false;
// the entry stays in the map at zero.
bool SimBoard::TakeCodeDrop(uint16_t code) {
  std::lock_guard lk(m_);
  auto it = codeDrops_.find(code);
  if (it == codeDrops_.end()) return false;
  auto& [skip, n] = it->second;
  if (skip > 0) {
    --skip;
    return false;
  }
  if (n <= 0) return false;
  --n;
  return true;
}

// Both sides are steady_clock tick counts; silentUntilNs_ is set after a restarting boot loader
// command.
bool SimBoard::Silent() const {
  return std::chrono::steady_clock::now().time_since_epoch().count() < silentUntilNs_.load();
}

// Sleeps on the link's own thread, so the commands behind this one on the same link also wait.
void SimBoard::Delay() const {
  if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
}

void SimBoard::SendKeyReport(uint8_t key) {
  SendUdpReport(0x14, {key});
  // The serial status frame carries a digit: keys 10 and 11 have no serial form.
  if (key >= 1 && key <= 9) WriteSerial(BoardFrame({0x00, 0x00, static_cast<uint8_t>('0' + key)}));
}

// One-shot: the next reply to this code goes out after d instead of now (see SendLaterIfAsked).
void SimBoard::DelayNextReplyTo(uint16_t code, std::chrono::milliseconds d) {
  std::lock_guard lk(m_);
  lateReplies_[code] = d.count();
}

void SimBoard::DuplicateNextReplyTo(uint16_t code, std::chrono::milliseconds again) {
  std::lock_guard lk(m_);
  copiedReplies_[code] = again.count();
}

void SimBoard::SlowNextCommand(uint16_t code, std::chrono::milliseconds d) {
  std::lock_guard lk(m_);
  slowCommands_[code] = d.count();
}

// Arms a plan for this code: the next reply to it is kept, and when the code comes again that kept
// reply is sent again into the new command's wait, after into; a new plan resets copyMet_ and the
// world counters that report what had happened by then.
void SimBoard::CopyIntoNextWait(uint16_t code, std::chrono::milliseconds into, bool refuse,
                                std::chrono::milliseconds margin, uint8_t serialError, uint8_t serialSub) {
  std::lock_guard lk(m_);
  CopyPlan p;
  p.intoMs = into.count();
  p.marginMs = margin.count();
  p.refuse = refuse;
  p.serialError = serialError;
  p.serialSub = serialSub;
  copyPlans_[code] = std::move(p);
  copyMet_ = false;
  picksWhenMet_ = placementsWhenMet_ = picksWhenAnswered_ = -1;
}

// True only for the second command with the code: the plan must exist, and the first reply must
// already have been kept through KeepForCopy.
bool SimBoard::TakeCopyPlan(uint16_t code, bool& refuse, long long& into, long long& margin,
                            std::pair<uint8_t, uint8_t>* serialError) {
  std::lock_guard lk(m_);
  auto it = copyPlans_.find(code);
  if (it == copyPlans_.end() || !it->second.firstAnswered || !it->second.resend) return false;
  refuse = it->second.refuse;
  into = it->second.intoMs;
  margin = it->second.marginMs;
  if (serialError) *serialError = {it->second.serialError, it->second.serialSub};
  return true;
}

// Keeps the first reply after a plan is armed; later replies leave it as it is, so the copy is
// always of the first one.
void SimBoard::KeepForCopy(uint16_t code, std::function<void()> send) {
  std::lock_guard lk(m_);
  auto it = copyPlans_.find(code);
  if (it == copyPlans_.end() || it->second.firstAnswered) return;
  it->second.firstAnswered = true;
  it->second.resend = std::move(send);
}

// Consumes the plan, notes the world's picks and placements at this moment, then starts a thread
// that resends the kept reply after into milliseconds.
void SimBoard::SendCopyInto(uint16_t code, long long into) {
  std::lock_guard lk(m_);
  auto it = copyPlans_.find(code);
  if (it == copyPlans_.end()) return;
  std::function<void()> resend = std::move(it->second.resend);
  copyPlans_.erase(it);
  if (SimWorld* w = world_.load()) {
    picksWhenMet_ = w->Picks();
    placementsWhenMet_ = static_cast<int>(w->Placements().size());
  }
  // Polls in 1 ms steps so a stop request ends the wait quickly; copyMet_ tells the command
  // handler that the copy is out and its own reply may follow.
  lateSenders_.emplace_back([this, into, resend](std::stop_token st) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(into);
    while (!st.stop_requested() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (st.stop_requested()) return;
    resend();
    ++copiesSent_;
    copyMet_ = true;
  });
}

// One-shot; 0 means no slowdown, so the caller's if skips the sleep.
long long SimBoard::TakeSlow(uint16_t code) {
  std::lock_guard lk(m_);
  auto it = slowCommands_.find(code);
  if (it == slowCommands_.end()) return 0;
  const long long ms = it->second;
  slowCommands_.erase(it);
  return ms;
}

// Returns true when a fault took over the reply, so the caller sends nothing more and does not
// wait for the move. A delayed reply goes out only later; a duplicated one goes out now and again
// after ms. A delay plan is checked before a duplicate plan, and only one of them is consumed per
// reply.
bool SimBoard::SendLaterIfAsked(uint16_t code, std::function<void()> send) {
  long long ms = -1;
  bool copy = false;
  {
    std::lock_guard lk(m_);
    auto it = lateReplies_.find(code);
    if (it != lateReplies_.end()) {
      ms = it->second;
      lateReplies_.erase(it);
    } else if (auto c = copiedReplies_.find(code); c != copiedReplies_.end()) {
      ms = c->second;
      copiedReplies_.erase(c);
      copy = true;
    } else {
      return false;
    }
    if (copy) {
      // The reply goes out now (below, outside the lock: sending takes it)
      // and its copy later.
      lateSenders_.emplace_back([this, ms, send](std::stop_token st) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!st.stop_requested() && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (st.stop_requested()) return;
        send();
        ++copiesSent_;
      });
    } else {
      lateSenders_.emplace_back([ms, send](std::stop_token st) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!st.stop_requested() && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!st.stop_requested()) send();
      });
    }
  }
  if (copy) send();
  return true;
}

// Minimum UDP payload size per code; -1 marks a code with no known minimum, which OnUdpCommand
// then accepts at any length.
int SimBoard::UdpPayloadLength(uint16_t code) {
  switch (code) {
    case 0x01: return 5;
    case 0x02: return 56;
    case 0x03: return 4;
    case 0x04: return 2;
    case 0x05: return 13;
    case 0x15: return 1;
    case 0x53: return 27;
    case 0x55: return 18;
    case 0x56: case 0x66: return 38;
    case 0x58: return 28;
    case 0x60: return 2;
    case 0x61: return 17;
    case 0x62: return 29;
    case 0x63: return 68;
    case 0x64: return 38;
    case 0x65: return 65;
    case 0x67: return 16;
    case 0x68: return 21;
    case 0x71: return 13;
    case 0x72: return 48;
    case 0x73: return 130;
    case 0x74: return 99;
    case 0x77: return 86;
    default: return -1;
  }
}

// Minimum serial payload size per code; -1 here makes OnSerialFrame refuse the code.
int SimBoard::SerialPayloadLength(uint8_t code, int v2_04Form) {
  switch (code) {
    case 0x00: return 0;
    case 0x01: return 5;
    case 0x02: return 14;
    case 0x03: return 2;
    case 0x04: return 2;
    case 0x15: return 1;
    case 0x52: return 14;
    case 0x53: return 15;
    case 0x54: return 20;
    case 0x56: case 0x66: return 17;
    case 0x58: return 20;
    case 0x60: return 1;
    case 0x61: return 7;
    case 0x62: return 21;
    case 0x63: return 34;
    // v2_04Form is 1 when the frame's payload is 18 bytes (the long 0x64 form) and 0 otherwise, so
    // a 14-byte payload passes in the short form.
    case 0x64: return v2_04Form == 0 ? 14 : 18;
    case 0x65: return 29;
    case 0x67: return 11;
    case 0x68: return 14;
    case 0x71: return 7;
    default: return -1;
  }
}

void SimBoard::SendUdpReport(uint16_t code, const std::vector<uint8_t>& payload) { SendUdp(0, code, payload, false); }

void SimBoard::SendSerialBytes(const std::vector<uint8_t>& bytes) { WriteSerial(bytes); }

// --- read back ------------------------------------------------------------

void SimBoard::Record(ReceivedCommand c) {
  std::lock_guard lk(m_);
  RecordLocked(std::move(c));
}

// Keeps the history bounded: past 100000 entries the oldest 50000 are dropped at once, so
// positions in the list shift.
void SimBoard::RecordLocked(ReceivedCommand c) {
  if (received_.size() > 100000) received_.erase(received_.begin(), received_.begin() + 50000);
  received_.push_back(std::move(c));
}

std::vector<ReceivedCommand> SimBoard::Received() const {
  std::lock_guard lk(m_);
  return received_;
}

// Searches from the newest entry back, so the latest command with the code is returned.
std::optional<ReceivedCommand> SimBoard::LastReceived(uint16_t code) const {
  std::lock_guard lk(m_);
  for (auto it = received_.rbegin(); it != received_.rend(); ++it)
    if (it->code == code) return *it;
  return std::nullopt;
}

// The state list and strokes are cleared with the history; axis positions, outputs and the axis
// trail stay as they are.
void SimBoard::ClearReceived() {
  std::lock_guard lk(m_);
  received_.clear();
  states_.clear();
  strokes_.clear();
}

size_t SimBoard::ReceivedCount() const {
  std::lock_guard lk(m_);
  return received_.size();
}

int64_t SimBoard::Position(int axis) const {
  std::lock_guard lk(m_);
  auto it = axes_.find(axis);
  return it == axes_.end() ? 0 : it->second;
}

std::map<int, int64_t> SimBoard::Positions() const {
  std::lock_guard lk(m_);
  return axes_;
}

bool SimBoard::Output(int output) const {
  std::lock_guard lk(m_);
  auto it = outputs_.find(output);
  return it != outputs_.end() && it->second.first;
}

std::vector<ProcessStroke> SimBoard::Strokes() const {
  std::lock_guard lk(m_);
  return strokes_;
}

std::vector<AxesAfter> SimBoard::AxisTrail() const {
  std::lock_guard lk(m_);
  return trail_;
}

int SimBoard::OutputValue(int output) const {
  std::lock_guard lk(m_);
  auto it = outputs_.find(output);
  return it == outputs_.end() ? 0 : it->second.second;
}

// --- the board model --------------------------------------------------------

void SimBoard::Apply(SimLink link, uint16_t code, const std::vector<uint8_t>& p, size_t serialLength,
                     const ReceivedCommand* record) {
  // Snapshots before and after are taken only when a world is attached, so without one the copies
  // of the axis map are skipped.
  const bool udp = link == SimLink::Udp;
  std::map<int, int64_t> before, after;
  {
    std::lock_guard lk(m_);
    if (world_.load()) before = axes_;
    ApplyLocked(link, code, p, serialLength);
    if (record) RecordLocked(*record);
    if (world_.load()) after = axes_;
    if (keepTrail_) trail_.push_back({code, axes_});
  }
  // The world is told outside the lock, so it can call back into the board's read-back methods,
  // which take m_.
  if (SimWorld* w = world_.load()) w->OnCommand(code, p, udp, before, after);
}

void SimBoard::ApplyLocked(SimLink link, uint16_t code, const std::vector<uint8_t>& p, size_t serialLength) {
  const bool udp = link == SimLink::Udp;
  // An axis goes to its reference when its {start, normal} pair is not {0, 0}.
  auto homePairs = [&](size_t at, std::initializer_list<int> axes, bool wide) {
    // Wide pairs are two 32-bit little-endian words 8 bytes apart; narrow pairs are two bytes 2
    // bytes apart. Homing axis 2 also zeroes axes 32 and 33, axis 3 zeroes 34 and 35.
    size_t slot = 0;
    for (int axis : axes) {
      const int32_t a = wide ? LE32(p, at + 8 * slot) : At(p, at + 2 * slot);
      const int32_t b = wide ? LE32(p, at + 8 * slot + 4) : At(p, at + 2 * slot + 1);
      if (a != 0 || b != 0) {
        axes_[axis] = 0;
        if (axis == 2) axes_[32] = axes_[33] = 0;
        if (axis == 3) axes_[34] = axes_[35] = 0;
      }
      ++slot;
    }
  };
  // Single-axis codes that name the same motor: A1..A4 and the conveyor width.
  auto motor = [](int axis) { return axis >= 4 && axis <= 7 ? axis + 36 : axis == 48 ? 14 : axis; };
  // motor maps axis 4 to 40, 7 to 43 and 48 to 14, so 0x61 with axis byte 5 moves the same entry
  // axes_[41] that head moves use.
  switch (code) {
    case 0x02:
      // Pairs X, Y, Z1/Z2 motor, Z3/Z4 motor, west, north and east walk.
      homePairs(0, {0, 1, 2, 3, 8, 9, 10}, udp);
      break;
    case 0x52:
      // Lamp machine: X, second X, Y, second Y, Z1, Z2, dispensing Z.
      homePairs(0, {0, 9, 1, 12, 2, 3, 10}, false);
      break;
    case 0x05:
      if (At(p, 0) == 9) axes_[14] = 0;
      break;
    case 0x72:
      if (LE32(p, 0) != 0) axes_[0] = 0;
      if (LE32(p, 4) != 0) axes_[1] = 0;
      for (int h = 0; h < 8; ++h)
        if (LE32(p, 12 + 4 * h) != 0) axes_[32 + h] = 0;
      break;
    case 0x01:
      // UDP single-axis moves change nothing here; only the serial form moves an axis.
      if (!udp) axes_[At(p, 0)] += SignMagnitude32(p, 1);
      break;
    case 0x03:
      // Keeps {on, value}; the value comes only from UDP bytes 2 and 3, and is 0 on serial.
      outputs_[At(p, 0)] = {At(p, 1) != 0, udp ? LE16(p, 2) : 0};
      break;
    case 0x60:
      lastState_ = At(p, 0);
      // The second field is -1 on serial, which carries no second byte.
      states_.push_back({At(p, 0), udp ? At(p, 1) : -1});
      break;
    case 0x61:
      axes_[motor(At(p, 0))] += udp ? LE32(p, 5) : SignMagnitude32(p, 1);
      break;
    case 0x53:
      if (udp) {
        axes_[At(p, 0)] += LE32(p, 6);
        axes_[At(p, 1)] += LE32(p, 14);
      } else {
        axes_[At(p, 0)] += SignMagnitude32(p, 1);
        axes_[At(p, 7)] += SignMagnitude32(p, 8);
      }
      break;
    case 0x55:
      if (At(p, 0) == 2) {
        axes_[2] += LE32(p, 2);
        axes_[3] += LE32(p, 6);
      } else if (At(p, 0) == 9) {
        axes_[9] += LE32(p, 2);
        axes_[8] += LE32(p, 6);
      }
      break;
    case 0x62:
      // Conveyor axes 11, 12 and 13 of the conveyor board (kept as 211..213).
      for (int i = 0; i < 3; ++i)
        axes_[211 + i] += udp ? LE32(p, 7 + 5 * i) : SignMagnitude32(p, 5 + 5 * i);
      break;
    case 0x63:
      axes_[0] += udp ? LE32(p, 7) : SignMagnitude32(p, 3);
      break;
    case 0x64:
      if (udp) {
        axes_[0] += LE32(p, 4);
        axes_[1] += LE32(p, 12);
        // Head numbers 1 to 8 map to axes 40 to 47; any other head byte moves no A axis.
        if (At(p, 25) >= 1 && At(p, 25) <= 8) axes_[39 + At(p, 25)] += LE32(p, 26);
      } else if (serialLength == 0x10) {  // short form: 16-bit X and Y
        axes_[0] += SignMagnitude16(p, 0);
        axes_[1] += SignMagnitude16(p, 4);
        if (At(p, 8) >= 1 && At(p, 8) <= 8) axes_[39 + At(p, 8)] += SignMagnitude16(p, 9);
      } else {  // long form: 32-bit X and Y
        axes_[0] += SignMagnitude32(p, 0);
        axes_[1] += SignMagnitude32(p, 6);
        if (At(p, 12) >= 1 && At(p, 12) <= 8) axes_[39 + At(p, 12)] += SignMagnitude16(p, 13);
      }
      break;
    case 0x65:
      if (udp) {
        axes_[0] += LE32(p, 4);
        axes_[1] += LE32(p, 12);
        for (int h = 0; h < 8; ++h) axes_[40 + h] += LE32(p, 25 + 4 * h);
      } else {  // heads 1 to 4 only
        axes_[0] += SignMagnitude32(p, 0);
        axes_[1] += SignMagnitude32(p, 6);
        for (int h = 0; h < 4; ++h) axes_[40 + h] += SignMagnitude16(p, 12 + 4 * h);
      }
      break;
    case 0x73:
    case 0x74:
    case 0x77: {
      struct Layout { size_t dx, dy, a; };
      // Byte offsets of the X step, Y step and first of eight head A steps differ per code; 0x73
      // also folds two more X steps and one more Y step into the move.
      const Layout l = code == 0x73 ? Layout{9, 13, 26} : code == 0x74 ? Layout{19, 27, 40} : Layout{4, 12, 25};
      axes_[0] += LE32(p, l.dx);
      axes_[1] += LE32(p, l.dy);
      if (code == 0x73) {
        axes_[0] += LE32(p, 69) + LE32(p, 114);
        axes_[1] += LE32(p, 118);
      }
      for (int h = 0; h < 8; ++h) axes_[40 + h] += LE32(p, l.a + 4 * h);
      // For 0x73 the vacuum byte is read but never used. Outputs 32 to 39 count as vacuum: 0x74
      // turns the named one on, 0x77 off.
      const uint8_t vacuum = At(p, code == 0x74 ? 80 : code == 0x77 ? 65 : 0);
      if (code != 0x73 && vacuum >= 32 && vacuum <= 39) outputs_[vacuum] = {code == 0x74, 0};
      break;
    }
    case 0x54:
      if (!udp) {
        axes_[0] += SignMagnitude32(p, 1);
        axes_[At(p, 7)] += SignMagnitude32(p, 8);
        // The third block turns head N's A axis.
        if (At(p, 14) >= 1 && At(p, 14) <= 8) axes_[39 + At(p, 14)] += SignMagnitude16(p, 15);
      }
      break;
    case 0x56:
    case 0x66: {
      const int walk = udp ? At(p, 1) : At(p, 0);
      if (walk >= 1 && walk <= 3) axes_[7 + walk] += udp ? LE32(p, 6) : SignMagnitude32(p, 1);
      break;
    }
    case 0x58:
      strokes_.push_back({code, At(p, 0), axes_});
      break;
    case 0x67:
    case 0x68:
      // The stroke record holds the axes before this stroke's depth is stored; the depth replaces,
      // rather than adds to, axis 100 plus the head.
      if (code == 0x68) strokes_.push_back({code, At(p, 0), axes_});
      // A Z stroke goes down and comes back; the board remembers its depth.
      axes_[100 + At(p, 0)] = udp ? LE32(p, 1) : SignMagnitude32(p, 1);
      break;
    default:
      break;
  }
}

std::vector<std::pair<int, int>> SimBoard::States() const {
  std::lock_guard lk(m_);
  return states_;
}

// Every reply starts with the status byte. For 0x71 the probe value follows the head mask
// little-endian: 0x01020304 with status 0 gives {00, heads, 04, 03, 02, 01}.
std::vector<uint8_t> SimBoard::UdpReplyData(uint16_t code, uint8_t status) const {
  const uint8_t heads = headMask_.load();
  switch (code) {
    case 0x15: return {status, vacuumKpa_.load()};
    case 0x71: {
      const uint32_t v = static_cast<uint32_t>(config_.probeValue);
      return {status, heads, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    case 0x02:
    case 0x05:
    case 0x72: return {status, heads};
    case 0x03:
    case 0x04:
    case 0x60: return {status};
    default: break;
  }
  if (IsMotionOrProcess(code)) return {status, heads};
  return {status};
}

void SimBoard::SendWhenMoved(SimLink link, uint16_t code, const std::vector<uint8_t>& payload, size_t serialLength,
                             std::function<void()> send) {
  // With no time to wait the reply is sent on the calling thread at once; otherwise the move clock
  // sends it when the booked move ends.
  const double seconds = MoveSeconds(link, code, payload, serialLength, moveUnit_.load());
  if (seconds <= 0) return send();
  clock_.Book(code, seconds, std::move(send));
}

// --- UDP ------------------------------------------------------------------

void SimBoard::SendUdp(uint8_t flag, uint16_t code, const std::vector<uint8_t>& data, bool corrupt) {
  // The host address is copied under the lock and the send happens outside it.
  std::vector<uint8_t> host;
  {
    std::lock_guard lk(m_);
    host = lastHost_;
  }
  // Nothing can be sent before the first valid command has been heard, since that is what sets the
  // host address.
  if (host.empty() || udpFd_ < 0) return;
  // Layout: sum (2 bytes), flag, code (2), length (2), payload, all little-endian; the sum is the
  // 16-bit wrapping total of every byte from the flag on.
  std::vector<uint8_t> d(7 + data.size());
  d[2] = flag;
  d[3] = static_cast<uint8_t>(code);
  d[4] = static_cast<uint8_t>(code >> 8);
  d[5] = static_cast<uint8_t>(data.size());
  d[6] = static_cast<uint8_t>(data.size() >> 8);
  std::copy(data.begin(), data.end(), d.begin() + 7);
  uint16_t sum = 0;
  for (size_t i = 2; i < d.size(); ++i) sum = static_cast<uint16_t>(sum + d[i]);
  // A corrupted reply differs only in its checksum, off by one, so the program must reject it on
  // the sum alone.
  if (corrupt) sum = static_cast<uint16_t>(sum + 1);
  d[0] = static_cast<uint8_t>(sum);
  d[1] = static_cast<uint8_t>(sum >> 8);
  ::sendto(udpFd_, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(host.data()),
           static_cast<socklen_t>(host.size()));
  ++repliesSent_;
}

// Runs on the UDP thread: checks, records, applies, then answers, with each fault hook consulted
// in a fixed order.
void SimBoard::OnUdpCommand(const std::vector<uint8_t>& d, const void* from) {
  // An empty datagram is no command: the program asks with it whether the
  // board is still there (a board that is gone draws an ICMP error for it).
  if (d.empty()) return void(++emptyDatagrams_);
  // The board checks what it takes: header, length and checksum.
  if (d.size() < 7) return void(++badDatagrams_);
  // The length field must match the bytes after the 7-byte header exactly and the sum must equal
  // the 16-bit total from byte 2 on; e.g. a 9-byte datagram must carry length 2.
  const uint16_t length = static_cast<uint16_t>(d[5] | (d[6] << 8));
  uint16_t sum = 0;
  for (size_t i = 2; i < d.size(); ++i) sum = static_cast<uint16_t>(sum + d[i]);
  if (length != d.size() - 7 || sum != static_cast<uint16_t>(d[0] | (d[1] << 8))) return void(++badDatagrams_);
  // A restarting board hears nothing.
  if (Silent()) return;
  {
    std::lock_guard lk(m_);
    const auto* a = static_cast<const uint8_t*>(from);
    // Replies and reports go to whoever sent the latest accepted command, so the sender address is
    // taken before the command is even decoded.
    lastHost_.assign(a, a + sizeof(sockaddr_in));
  }
  const uint16_t word = static_cast<uint16_t>(d[3] | (d[4] << 8));
  ReceivedCommand c;
  c.at = std::chrono::steady_clock::now();
  c.link = SimLink::Udp;
  // The low 12 bits are the code and the top 4 the attempt number: word 0x3061 is code 0x61,
  // attempt 3.
  c.code = word & 0xFFF;
  c.attempt = static_cast<uint8_t>(word >> 12);
  c.payload.assign(d.begin() + 7, d.end());
  c.raw = d;
  const uint16_t code = c.code;
  // These commands skip the copy plans, length checks and move model; an injected status replaces
  // the boot loader's own handling with a failure reply.
  if (code >= 0xF00 && code <= 0xF07) {
    // Boot loader commands: carried out on the selected board's flash.
    const uint8_t status = TakeStatus(code);
    bool restarts = false;
    std::vector<uint8_t> reply =
        status == 0 ? boot_.Handle(code, c.payload, restarts) : SimBootloader::FailureReply(code, status);
    Record(std::move(c));
    // Either drop mechanism suppresses the reply; the command has already been recorded and
    // handled.
    const bool drop = TakeCodeDrop(code) || TakeDrop();
    if (!drop) {
      Delay();
      int any = anyCodeReplies_.load();
      bool asAny = false;
      while (any > 0 && !asAny) asAny = anyCodeReplies_.compare_exchange_weak(any, any - 1);
      // While anyCodeReplies_ lasts, the reply carries code 0xFFF in place of the command's own.
      SendUdp(1, asAny ? 0xFFF : code, reply, false);
    }
    // Silence starts after the reply, so the program hears the answer to the restart command and
    // then nothing until the time runs out.
    if (restarts && restartSilenceMs_ > 0)
      silentUntilNs_ = (std::chrono::steady_clock::now() + std::chrono::milliseconds(restartSilenceMs_.load()))
                           .time_since_epoch()
                           .count();
    return;
  }
  // The command a planned copy meets: the copy goes out into its wait.
  bool planRefuse = false;
  long long planInto = 0, planMargin = 0;
  // The copy is started before this command is handled, so its timer runs from the command's
  // arrival.
  const bool metByCopy = TakeCopyPlan(code, planRefuse, planInto, planMargin);
  if (metByCopy) SendCopyInto(code, planInto);
  // A command the board answers with an error status is not carried out;
  // nor is one whose payload is too short for its fields (status 0x05,
  // length error).
  uint8_t status = TakeStatus(code);
  // A refusing plan answers with status 0xFF, overriding any injected status.
  if (metByCopy && planRefuse) status = 0xFF;
  const int need = UdpPayloadLength(code);
  // A short payload is refused with 0x05 even when a status was injected; unknown codes (need -1)
  // are not length-checked.
  if (need >= 0 && c.payload.size() < static_cast<size_t>(need)) {
    status = 0x05;
    ++refused_;
  }
  std::vector<uint8_t> payload;
  if (moveUnit_.load() > 0) payload = c.payload;  // what the move's time is read from
  // Applied before any drop or delay, so a command whose reply is dropped has still moved the
  // model.
  if (status == 0)
    Apply(SimLink::Udp, code, c.payload, 0, &c);
  else
    Record(std::move(c));

  if (const long long slow = TakeSlow(code)) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
  if (metByCopy) {
    // Holding the reply for into plus margin, then until the copy's thread reports it sent (at
    // most 5 s), keeps the copy ahead of this reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(planInto + planMargin));
    // The copy goes out first, however late its sender runs on a loaded host.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!copyMet_.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Code-specific drops are consulted first; the shared budget is spent only when no code drop
  // applies.
  if (TakeCodeDrop(code) || TakeDrop()) return;
  Delay();
  bool corrupt = false;
  // Same countdown as TakeDrop: each unit of corruptReplies_ spoils one reply.
  int n = corruptReplies_.load();
  while (n > 0 && !corrupt) corrupt = corruptReplies_.compare_exchange_weak(n, n - 1);
  // The conveyor reports its zone step as a report of its own.
  const uint8_t flag = code == 0x62 ? 0 : 1;
  auto data = UdpReplyData(code, status);
  // Keeps this reply for a copy plan armed on the code; without such a plan nothing is kept.
  KeepForCopy(code, [this, flag, code, data] { SendUdp(flag, code, data, false); });
  if (metByCopy)
    if (SimWorld* w = world_.load()) picksWhenAnswered_ = w->Picks();
  if (SendLaterIfAsked(code, [this, flag, code, data] { SendUdp(flag, code, data, false); })) return;
  if (status != 0) return SendUdp(flag, code, data, corrupt);  // refused: nothing moved
  // Reached only by a command that was accepted and answered in the ordinary way; payload is empty
  // unless moveUnit_ is set, so the move time is read from nothing otherwise.
  SendWhenMoved(SimLink::Udp, code, payload, 0, [this, flag, code, data, corrupt] { SendUdp(flag, code, data, corrupt); });
}

// One datagram at a time: a slow reply, delay or copy wait in OnUdpCommand holds up every later
// datagram.
void SimBoard::UdpLoop(std::stop_token st) {
  std::vector<uint8_t> buf(2048);
  // Blocks in the receive itself (50 ms at most, to see a stop request).
  timeval tv{0, 50000};
  setsockopt(udpFd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (!st.stop_requested()) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // A datagram longer than the 2048-byte buffer is cut to it and then fails the length check.
    const long n = ::recvfrom(udpFd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // A timeout returns -1 and only brings the loop back to look at the stop request; an empty
    // datagram returns 0 and goes on as an empty command.
    if (n < 0) continue;
    OnUdpCommand(std::vector<uint8_t>(buf.begin(), buf.begin() + n), &from);
  }
}

void SimBoard::DiscoveryLoop(std::stop_token st) {
  char buf[256];
  static const char kRequest[] = "HOST DEVICE";
  static const char kAnswer[] = "MAIN BOARD DEVICE";
  while (!st.stop_requested()) {
    pollfd p{discoveryFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const long n = ::recvfrom(discoveryFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Only the exact 11-byte request, with no terminator, is answered; anything else is ignored
    // without a count.
    if (n != static_cast<long>(sizeof kRequest - 1) || std::memcmp(buf, kRequest, n) != 0) continue;
    // Counted before the silence and skip checks, so tests see requests the board did not answer.
    ++discoveryRequests_;
    if (Silent()) continue;
    int skip = ignoreDiscovery_.load();
    // Each unit of ignoreDiscovery_ swallows one answer.
    if (skip > 0 && ignoreDiscovery_.compare_exchange_strong(skip, skip - 1)) continue;
    ::sendto(discoveryFd_, kAnswer, sizeof kAnswer - 1, 0, reinterpret_cast<sockaddr*>(&from), len);
  }
}

// --- serial ---------------------------------------------------------------

void SimBoard::WriteSerial(const std::vector<uint8_t>& bytes) {
  // The write mutex keeps frames from the serial thread, the move clock and the late senders from
  // interleaving on the line; a failed or zero write gives up on the rest of the frame.
  if (ptyMaster_ < 0) return;
  std::lock_guard lk(serialWriteMutex_);
  size_t done = 0;
  while (done < bytes.size()) {
    const long n = ::write(ptyMaster_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// SerialLoop has already checked the start bytes, the length byte, the sum, the tail and the fixed
// shape.
void SimBoard::OnSerialFrame(const std::vector<uint8_t>& f) {
  // f: EE 00 len code payload sum FF FC FF FF
  const uint8_t len = f[2];
  const uint8_t code = f[3];
  ReceivedCommand c;
  c.at = std::chrono::steady_clock::now();
  c.link = SimLink::Serial;
  c.code = code;
  // The length byte counts code, payload and sum, so the payload is len - 2 bytes: len 4 gives a
  // 2-byte payload.
  c.payload.assign(f.begin() + 4, f.begin() + 4 + (len - 2));
  c.raw = f;
  std::optional<std::pair<uint8_t, uint8_t>> error;
  {
    std::lock_guard lk(m_);
    // An injected error comes before a copy plan's and before the length check, and is used once.
    auto it = injectedSerialError_.find(code);
    if (it != injectedSerialError_.end()) {
      error = it->second;
      injectedSerialError_.erase(it);
    }
  }
  bool planRefuse = false;
  long long planInto = 0, planMargin = 0;
  std::pair<uint8_t, uint8_t> planError{0, 0};
  const bool metByCopy = TakeCopyPlan(code, planRefuse, planInto, planMargin, &planError);
  // A refusing plan with no serial error of its own reports the command's code with sub-code 0.
  if (metByCopy) {
    SendCopyInto(code, planInto);
    if (planRefuse && !error)
      error = planError.first != 0 ? planError : std::make_pair(code, uint8_t{0});
  }
  // An unknown code (the UDP-only ones included) and a payload too short
  // for its fields are refused with an error report naming the code, and
  // nothing is carried out.
  const int need = SerialPayloadLength(code, len - 2 == 18 ? 1 : 0);
  // Unlike UDP, an unknown code is refused here too, since need is -1.
  if (!error && (need < 0 || c.payload.size() < static_cast<size_t>(need))) {
    error = std::make_pair(code, uint8_t{0});
    ++refused_;
  }
  // A command the board reports an error for is not carried out.
  if (!error)
    Apply(SimLink::Serial, code, c.payload, len, &c);
  else
    Record(c);
  // No acknowledgement for a state change.
  if (code == 0x60 && !error) return;
  if (const long long slow = TakeSlow(code)) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
  if (metByCopy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(planInto + planMargin));
    // The copy goes out first, however late its sender runs on a loaded host.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!copyMet_.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (TakeCodeDrop(code) || TakeDrop()) return;
  Delay();
  std::vector<uint8_t> answer;
  if (error) {
    // Error answer: EE FF code sub FF FC FF FF; every accepted answer starts 01 and names the
    // code.
    answer = BoardFrame({0xFF, error->first, error->second});
  } else {
    switch (code) {
      case 0x15: answer = BoardFrame({0x01, 0x15, 0x00, vacuumKpa_.load()}); break;
      case 0x68: {
        // Each unit of failPlaceVacuum_ makes one place stroke answer status 1, as though the
        // part's vacuum was lost.
        int fail = failPlaceVacuum_.load();
        bool lost = false;
        while (fail > 0 && !lost) lost = failPlaceVacuum_.compare_exchange_weak(fail, fail - 1);
        answer = BoardFrame({0x01, 0x68, static_cast<uint8_t>(lost ? 0x01 : 0x00), vacuumKpa_.load()});
        break;
      }
      case 0x71: {
        const uint32_t v = static_cast<uint32_t>(config_.probeValue);
        // The serial probe value is most significant byte first, the reverse of the UDP reply.
        answer = BoardFrame({0x01, 0x71, 0x01, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        break;
      }
      case 0x52: answer = BoardFrame({0x01, 0x02, 0x00}); break;  // the home frame is answered as home
      default: answer = BoardFrame({0x01, code, 0x00}); break;
    }
  }
  // Counted once an answer is built, even if it goes out later through the clock or a late sender.
  ++repliesSent_;
  KeepForCopy(code, [this, answer] { WriteSerial(answer); });
  if (metByCopy)
    if (SimWorld* w = world_.load()) picksWhenAnswered_ = w->Picks();
  if (SendLaterIfAsked(code, [this, answer] { WriteSerial(answer); })) return;
  if (error) return WriteSerial(answer);  // refused: nothing moved
  SendWhenMoved(SimLink::Serial, code, c.payload, len, [this, answer] { WriteSerial(answer); });
}

// Bytes arrive in arbitrary pieces, so they gather in pending and whole frames are taken off its
// front.
void SimBoard::SerialLoop(std::stop_token st) {
  std::vector<uint8_t> pending;
  uint8_t buf[512];
  while (!st.stop_requested()) {
    pollfd p{ptyMaster_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const long n = ::read(ptyMaster_, buf, sizeof buf);
    if (n <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pending.insert(pending.end(), buf, buf + n);
    // The board's frame reader: EE 00, a length byte, then length + 4 more
    // bytes; the sum and the tail must be right, else the start byte is junk.
    for (;;) {
      // Bytes before a start byte are dropped and each one counts as a bad frame byte.
      size_t start = 0;
      while (start < pending.size() && pending[start] != 0xEE) ++start;
      if (start) {
        badFrames_ += start;
        pending.erase(pending.begin(), pending.begin() + start);
      }
      if (pending.size() < 3) break;
      // The length byte plus 7: for EE 00 04 03 01 01 09 FF FC FF FF (output 1 on) len is 4, total
      // 11, the sum at index 6 and the tail at 7 to 10.
      const size_t total = static_cast<size_t>(pending[2]) + 7;
      // A length under 2 cannot hold the code and the sum; only the start byte is dropped, so a
      // real frame starting inside can still be found.
      if (pending[1] != 0x00 || pending[2] < 2) {
        ++badFrames_;
        pending.erase(pending.begin());
        continue;
      }
      if (pending.size() < total) break;
      uint8_t sum = 0;
      // The 8-bit sum covers the 00, the length, the code and the payload: in the example above 00
      // + 04 + 03 + 01 + 01 = 09.
      for (size_t i = 1; i < total - 5; ++i) sum = static_cast<uint8_t>(sum + pending[i]);
      const bool tailOk = std::equal(std::begin(kTail), std::end(kTail), pending.begin() + (total - 4));
      if (sum != pending[total - 5] || !tailOk) {
        ++badFrames_;
        pending.erase(pending.begin());
        continue;
      }
      std::vector<uint8_t> frame(pending.begin(), pending.begin() + total);
      if (!SerialFrameShapeOk(frame)) {
        // A whole frame whose length or fixed bytes are not the command's:
        // the board drops it and answers nothing.
        ++badFrames_;
        // A frame that is well formed but has the wrong shape is dropped whole, not byte by byte,
        // since its bytes are known to be one frame.
        pending.erase(pending.begin(), pending.begin() + total);
        continue;
      }
      pending.erase(pending.begin(), pending.begin() + total);
      OnSerialFrame(frame);
    }
  }
}

}  // namespace smt::sim
