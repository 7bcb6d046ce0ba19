#pragma once
// A stand-in for the machine's main board, on the other end of both links:
// it answers discovery on the multicast group, takes command packets on its
// UDP port and serial frames on a pseudo-terminal, checks their checksums
// and lengths, answers every command the way the board does, and keeps the
// position of every axis and the state of every output.
//
// Its control API lets tests break the link on purpose (lost replies,
// corrupted datagrams, error statuses, delays) and read back what the board
// received. It is written from the protocol, not from the program's encoder,
// so tests that compare the two catch a mistake in either.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimBootloader.h"
#include "sim/SimMoveTime.h"
#include "sim/SimWorld.h"

namespace smt::sim {

struct SimConfig {
  // UDP command channel: bind address and port (0 picks a free port).
  std::string udpBindAddress = "0.0.0.0";
  int udpPort = 60000;
  bool udp = true;
  // Discovery: the multicast group and port the board listens on.
  bool discovery = true;
  std::string discoveryGroup = "239.15.1.100";
  int discoveryPort = 65000;
  // Serial link on a pseudo-terminal.
  bool serial = true;
  // The board's head state (bit k-1 = head k) and readings.
  uint8_t headMask = 0x01;
  uint8_t vacuumKpa = 62;
  int32_t probeValue = 1234;
};

enum class SimLink { Udp, Serial };

// The board's axes at the moment it carried out a process stroke: a glue
// dot (0x58) or a Z stroke with vacuum release, a placement (0x68).
struct ProcessStroke {
  uint16_t code = 0;
  uint8_t head = 0;  // the command's first payload byte (glue channel or Z head)
  std::map<int, int64_t> axes;
};

// The board's axes right after it carried out a command.
struct AxesAfter {
  uint16_t code = 0;
  std::map<int, int64_t> axes;
};

struct ReceivedCommand {
  SimLink link = SimLink::Udp;
  uint16_t code = 0;              // the command code (UDP: low 12 bits of the code word)
  uint8_t attempt = 0;            // UDP: bits 12-15 of the code word
  std::vector<uint8_t> payload;
  std::vector<uint8_t> raw;       // the whole datagram or frame
  std::chrono::steady_clock::time_point at{};  // when the board took it
};

class SimBoard {
 public:
  explicit SimBoard(SimConfig config = {});
  ~SimBoard();
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  // Creates the sockets and the pseudo-terminal on the calling thread (so a
  // thread inside a network namespace puts them there) and starts serving.
  bool Start();
  void Stop();
  std::string LastError() const { return error_; }

  int UdpPort() const { return boundUdpPort_; }
  // The pseudo-terminal's device path: the program opens this as its COM port.
  std::string SerialPath() const { return ptyPath_; }

  // --- faults -----------------------------------------------------------
  // The next n replies (either link) are not sent.
  void DropReplies(int n) { dropReplies_ = n; }
  // How many of those are still to come (fewer once a reply was withheld).
  int RepliesLeftToDrop() const { return dropReplies_.load(); }
  // The next n UDP replies go out with a wrong checksum.
  void CorruptReplies(int n) { corruptReplies_ = n; }
  // The next reply to `code` carries `status` (UDP) instead of 0.
  void InjectStatus(uint16_t code, uint8_t status);
  // The next n replies to `code` carry `status`.
  void InjectStatusRepeated(uint16_t code, uint8_t status, int n);
  // The next serial command `code` is answered by the error frame EE FF err sub.
  void InjectSerialError(uint16_t code, uint8_t errorCode, uint8_t subCode);
  // Forgets a status or error report injected for `code` that no command took.
  void ClearInjected(uint16_t code);
  // Every reply waits this long first.
  void SetReplyDelay(std::chrono::milliseconds d) { delayMs_ = d.count(); }
  // The next reply to `code` (either link) goes out `d` late, while the
  // board goes on taking commands.
  void DelayNextReplyTo(uint16_t code, std::chrono::milliseconds d);
  // A machine that takes the time its moves would (sim/SimMoveTime.h): an
  // axis at run speed v covers v x `stepsPerSecondPerSpeed` steps a second,
  // and a move's reply goes out when the move ends; the board goes on taking
  // commands meanwhile. 0 (the start) answers at once.
  void SetMoveTime(double stepsPerSecondPerSpeed) { moveUnit_ = stepsPerSecondPerSpeed; }
  double MoveTimeUnit() const { return moveUnit_.load(); }
  // Time the simulated machine spent moving (at least one motion going on)
  // since the last ClearMotionTime, and the motions it made.
  std::chrono::nanoseconds MotionTime() const { return clock_.MotionTime(); }
  size_t Motions() const { return clock_.Motions(); }
  void ClearMotionTime() { clock_.Clear(); }
  // Where the gantry stood still between its motions (see MotionClock).
  std::map<std::pair<uint16_t, uint16_t>, std::chrono::nanoseconds> GantryIdle() const { return clock_.GantryIdle(); }
  // The next reply to `code` (either link) goes out at once and again
  // `again` later, a copy, while the board goes on taking commands (a reply
  // repeated on the way, or sent twice).
  void DuplicateNextReplyTo(uint16_t code, std::chrono::milliseconds again);
  // The board takes `d` over its next command `code` before it answers, as
  // over a long move: it takes no other command meanwhile (they wait their
  // turn and are answered after it, in order).
  void SlowNextCommand(uint16_t code, std::chrono::milliseconds d);
  // A copy that meets the next command: the board answers its next command
  // `code`; when the command `code` after it comes, the board sends that
  // first answer again `into` after it, while it takes `into` + `margin`
  // over that command before answering it (refused with an error when
  // `refuse`: UDP status 0xFF, the serial error report naming the code; a
  // refused command is not carried out). So the copy comes while the
  // program waits for that command's answer. On the serial link
  // `serialError` (not 0) is the refusal's error code in place of the
  // command's own, with `serialSub`: a report that names no command (E5, E8).
  void CopyIntoNextWait(uint16_t code, std::chrono::milliseconds into, bool refuse,
                        std::chrono::milliseconds margin = std::chrono::milliseconds(300), uint8_t serialError = 0,
                        uint8_t serialSub = 0);
  // The copy of CopyIntoNextWait went out while its command waited.
  bool CopyMetACommand() const { return copyMet_.load(); }
  // The world's picks and placements when the command the copy met came in
  // (-1 until then), and its answer when it went out.
  int PicksWhenMet() const { return picksWhenMet_.load(); }
  int PlacementsWhenMet() const { return placementsWhenMet_.load(); }
  int PicksWhenAnswered() const { return picksWhenAnswered_.load(); }
  // Copies sent so far (DuplicateNextReplyTo).
  uint64_t CopiesSent() const { return copiesSent_.load(); }
  // The next n discovery requests go unanswered.
  void IgnoreDiscovery(int n) { ignoreDiscovery_ = n; }
  void SetHeadMask(uint8_t mask) { headMask_ = mask; }
  // Replies to `code` (either link): after `skip` of them, the next n are not sent (the
  // command itself is carried out).
  void DropRepliesTo(uint16_t code, int n, int skip = 0);
  // The next n boot loader replies carry the code 0xFFF instead of their own.
  void AnswerBootWithAnyCode(int n) { anyCodeReplies_ = n; }
  // After the main board jumps it restarts: for this long it neither takes
  // commands nor answers discovery.
  void SetRestartSilence(std::chrono::milliseconds d) { restartSilenceMs_ = d.count(); }
  bool Silent() const;

  // The machine's world (parts, board, cameras' views): told of every
  // command carried out. Null: none. Set before the program connects.
  void SetWorld(SimWorld* world) { world_ = world; }

  // The boards' boot loaders and flash.
  SimBootloader& Bootloader() { return boot_; }
  void SetVacuum(uint8_t kpa) { vacuumKpa_ = kpa; }
  // The next n placing strokes (0x68) report that the part was lost: the
  // vacuum check of the stroke fails.
  void FailPlaceVacuum(int n) { failPlaceVacuum_ = n; }

  // --- reports the board sends by itself ---------------------------------
  // A front-panel key: UDP report 0x14 (key 1..11) to the last host that
  // sent a command, and the serial status frame with the key character.
  void SendKeyReport(uint8_t key);
  // A raw UDP report (flag 0) to the last host.
  void SendUdpReport(uint16_t code, const std::vector<uint8_t>& payload);
  // Raw bytes on the serial line.
  void SendSerialBytes(const std::vector<uint8_t>& bytes);

  // --- read back ---------------------------------------------------------
  std::vector<ReceivedCommand> Received() const;
  std::optional<ReceivedCommand> LastReceived(uint16_t code) const;
  void ClearReceived();
  size_t ReceivedCount() const;
  // Axis positions in steps by motor (0 X, 1 Y, 2 and 3 the Z pair motors,
  // 8-10 feeder walks, 9 and 12 the lamp machine's second platform X and Y,
  // 14 the conveyor width, 32-39 Z1-Z8, 40-47 A1-A8 (not wrapped: the board
  // counts steps), 100 + head code for Z strokes, 211-213 the conveyor axes).
  int64_t Position(int axis) const;
  std::map<int, int64_t> Positions() const;
  bool Output(int output) const;
  // Every glue dot and placing stroke, with where the axes stood.
  std::vector<ProcessStroke> Strokes() const;
  // Once switched on, the axes after every command carried out, in order.
  void KeepAxisTrail(bool on) { keepTrail_ = on; }
  std::vector<AxesAfter> AxisTrail() const;
  int OutputValue(int output) const;
  int LastState() const { return lastState_; }
  // Every state command received: (code, value; -1 for the serial form).
  std::vector<std::pair<int, int>> States() const;
  uint64_t DiscoveryRequests() const { return discoveryRequests_; }
  uint64_t BadDatagrams() const { return badDatagrams_; }
  // Empty datagrams taken (the program's link watch), neither bad nor commands.
  uint64_t EmptyDatagrams() const { return emptyDatagrams_; }
  uint64_t BadFrames() const { return badFrames_; }
  uint64_t RepliesSent() const { return repliesSent_; }
  // Commands refused as a board refuses them: a payload too short for the
  // code (UDP status 0x05, serial error report), an unknown code.
  uint64_t RefusedCommands() const { return refused_; }

  // Payload bytes the protocol gives a command on each link; -1 for a code
  // the link does not know.
  static int UdpPayloadLength(uint16_t code);
  static int SerialPayloadLength(uint8_t code, int v2_04Form);

 private:
  void UdpLoop(std::stop_token st);
  void DiscoveryLoop(std::stop_token st);
  void SerialLoop(std::stop_token st);

  void OnUdpCommand(const std::vector<uint8_t>& datagram, const void* from);
  void OnSerialFrame(const std::vector<uint8_t>& frame);
  // The board model: what a command does to axes and outputs.
  // Carries the command out and, where `record` is given, records it in the
  // same step: whoever sees the command's effect finds it received, and the
  // other way round.
  void Apply(SimLink link, uint16_t code, const std::vector<uint8_t>& payload, size_t serialLength,
             const ReceivedCommand* record = nullptr);
  void ApplyLocked(SimLink link, uint16_t code, const std::vector<uint8_t>& payload, size_t serialLength);
  std::vector<uint8_t> UdpReplyData(uint16_t code, uint8_t status) const;
  void SendUdp(uint8_t flag, uint16_t code, const std::vector<uint8_t>& data, bool corrupt);
  void WriteSerial(const std::vector<uint8_t>& bytes);
  bool TakeDrop();
  uint8_t TakeStatus(uint16_t code);
  void Record(ReceivedCommand c);
  void RecordLocked(ReceivedCommand c);
  void Delay() const;

  SimConfig config_;
  std::string error_;
  int udpFd_ = -1;
  int discoveryFd_ = -1;
  int ptyMaster_ = -1;
  int ptySlave_ = -1;
  int boundUdpPort_ = 0;
  std::string ptyPath_;
  std::jthread udpThread_, discoveryThread_, serialThread_;

  mutable std::mutex m_;
  std::vector<ReceivedCommand> received_;
  std::map<int, int64_t> axes_;
  std::map<int, std::pair<bool, int>> outputs_;
  std::vector<std::pair<int, int>> states_;
  std::vector<ProcessStroke> strokes_;
  std::atomic<bool> keepTrail_{false};
  std::vector<AxesAfter> trail_;
  std::map<uint16_t, uint8_t> injectedStatus_;
  std::map<uint16_t, std::pair<uint8_t, int>> repeatedStatus_;
  std::map<uint16_t, std::pair<uint8_t, uint8_t>> injectedSerialError_;
  std::vector<uint8_t> lastHost_;  // sockaddr of the last UDP sender
  std::mutex serialWriteMutex_;

  std::atomic<int> dropReplies_{0};
  std::atomic<int> failPlaceVacuum_{0};
  std::atomic<int> corruptReplies_{0};
  std::atomic<long long> delayMs_{0};
  std::atomic<int> ignoreDiscovery_{0};
  std::atomic<uint8_t> headMask_;
  std::atomic<uint8_t> vacuumKpa_;
  std::atomic<int> lastState_{-1};
  std::atomic<uint64_t> discoveryRequests_{0};
  std::atomic<uint64_t> badDatagrams_{0};
  std::atomic<uint64_t> emptyDatagrams_{0};
  std::atomic<uint64_t> badFrames_{0};
  std::atomic<uint64_t> repliesSent_{0};
  std::atomic<uint64_t> refused_{0};
  // Sends `send` after the delayed reply of `code` is due, or now.
  bool SendLaterIfAsked(uint16_t code, std::function<void()> send);
  std::map<uint16_t, long long> lateReplies_;  // code -> delay in ms
  std::map<uint16_t, long long> copiedReplies_;  // code -> the copy's delay in ms
  std::map<uint16_t, long long> slowCommands_;   // code -> time taken in ms
  std::atomic<uint64_t> copiesSent_{0};
  struct CopyPlan {
    long long intoMs = 0, marginMs = 0;
    bool refuse = false;
    uint8_t serialError = 0, serialSub = 0;
    bool firstAnswered = false;
    std::function<void()> resend;  // the first answer, sent again
  };
  std::map<uint16_t, CopyPlan> copyPlans_;
  std::atomic<bool> copyMet_{false};
  std::atomic<int> picksWhenMet_{-1}, placementsWhenMet_{-1}, picksWhenAnswered_{-1};
  // For a command `code` under a CopyIntoNextWait plan: whether it is the
  // one the copy meets (then `into`/`margin` and the refusal are set), or
  // the first (its answer is kept to send again through `keep`).
  bool TakeCopyPlan(uint16_t code, bool& refuse, long long& into, long long& margin,
                    std::pair<uint8_t, uint8_t>* serialError = nullptr);
  void KeepForCopy(uint16_t code, std::function<void()> send);
  void SendCopyInto(uint16_t code, long long into);
  // The time the board takes over a slow command (SlowNextCommand), on the
  // thread that serves the link, or 0.
  long long TakeSlow(uint16_t code);
  std::vector<std::jthread> lateSenders_;

  bool TakeCodeDrop(uint16_t code);
  SimBootloader boot_;
  std::atomic<SimWorld*> world_{nullptr};
  std::map<uint16_t, std::pair<int, int>> codeDrops_;  // code -> (skip, n)
  std::atomic<int> anyCodeReplies_{0};
  std::atomic<long long> restartSilenceMs_{0};
  std::atomic<long long> silentUntilNs_{0};
  std::atomic<double> moveUnit_{0};
  // Sends `send` when the move of `code` ends, or now when it takes no time.
  void SendWhenMoved(SimLink link, uint16_t code, const std::vector<uint8_t>& payload, size_t serialLength,
                     std::function<void()> send);
  MotionClock clock_;
};

}  // namespace smt::sim
