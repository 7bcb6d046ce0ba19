// Moves against the board simulator over real sockets and a pseudo-terminal:
// after every sequence the program's positions equal the machine's; a move
// the board refuses or reports an error for changes no position; values
// that a serial form cannot carry are refused before anything is sent.
#include <gtest/gtest.h>

#include <chrono>

#include "MotionFixture.h"
#include "link/MotionCommands.h"
#include "link/ProcessCommands.h"

using namespace smt::link;

namespace {

// One link form for a whole sequence: serial picks the serial link over UDP, and v2_04 is written
// into the runtime before the moves, 0 giving the serial short form and 1 the long form in the
// cases below.
struct LinkCase {
  const char* name;
  bool serial;
  int v2_04;
};

// Remainder of v by r, always in [0, r) for r > 0, because C++ % keeps the sign of v; e.g. Mod(-1,
// 4) gives -1 % 4 = -1, then (-1 + 4) % 4 = 3, so -1 and 3 compare equal.
int32_t Mod(int64_t v, int32_t r) { return static_cast<int32_t>(((v % r) + r) % r); }

}  // namespace

// Fixture over linktest::MotionSimTest, which supplies sim, hooks, messages, UseUdp/UseSerial and
// the SetUp/TearDown that the sequence test calls itself to get a fresh board.
class MotionSim : public linktest::MotionSimTest {
 protected:
  // The program's positions against the board's, axis by axis.
  void ExpectSamePositions(const std::string& where, bool eightHeads = true) {
    // Every failed expectation below carries the stage name, so a mismatch tells which sequence
    // left program and board apart.
    SCOPED_TRACE(where);
    EXPECT_EQ(smt::CurrentMachine().curX.load(), sim->Position(0));
    EXPECT_EQ(smt::CurrentMachine().curY.load(), sim->Position(1));
    // Z pair motors: positive steps lower the odd head.
    EXPECT_EQ(smt::CurrentMachine().curZ[0].load(), -sim->Position(2));
    // Board axis 2 drives the Z pair of heads 1 and 2, so head 1 is booked as the negative of that
    // count and head 2 as the count itself.
    EXPECT_EQ(smt::CurrentMachine().curZ[1].load(), sim->Position(2));
    // Heads 3 and 4 share board axis 3 the same way.
    EXPECT_EQ(smt::CurrentMachine().curZ[2].load(), -sim->Position(3));
    EXPECT_EQ(smt::CurrentMachine().curZ[3].load(), sim->Position(3));
    // Heads 5 to 8 each have an axis of their own, numbered 32 + index: Z5 (z = 4) is board axis
    // 36, the axis the sequence test moves by -100.
    for (int z = 4; z < 8; ++z) EXPECT_EQ(smt::CurrentMachine().curZ[z].load(), sim->Position(32 + z)) << "Z" << z + 1;
    // The board counts A steps; the program keeps them within one revolution.
    for (int a = 0; a < (eightHeads ? 8 : 4); ++a) {
      // Compared by remainder, so a board count one revolution further on still matches the
      // program's wrapped value.
      EXPECT_EQ(Mod(smt::CurrentMachine().curA[a], kRev), Mod(sim->Position(40 + a), kRev)) << "A" << a + 1;
      // The program's A value must stay strictly inside one revolution either way, which Mod alone
      // would not catch.
      EXPECT_LT(std::abs(smt::CurrentMachine().curA[a].load()), kRev) << "A" << a + 1;
    }
    // Board axes 8, 9 and 10 and the conveyor width on axis 14 are booked one to one.
    EXPECT_EQ(smt::CurrentMachine().motion.curAxis8.load(), sim->Position(8));
    EXPECT_EQ(smt::CurrentMachine().motion.curAxis9.load(), sim->Position(9));
    EXPECT_EQ(smt::CurrentMachine().motion.curAxis10.load(), sim->Position(10));
    EXPECT_EQ(smt::CurrentMachine().motion.curConveyorWidth.load(), sim->Position(14));
  }
};

// Runs one sequence of single-axis and compound moves over UDP and both serial forms, checking
// program against board after each half.
TEST_F(MotionSim, ASequenceOfMovesLeavesTheProgramWhereTheMachineIs) {
  const LinkCase links[] = {{"UDP", false, 0}, {"serial short form", true, 0}, {"serial long form", true, 1}};
  for (const LinkCase& l : links) {
    SCOPED_TRACE(l.name);
    // The link is chosen per case, so each form talks to the board that SetUp made fresh for it.
    l.serial ? UseSerial() : UseUdp();
    RuntimeOf(smt::CurrentMachine()).v2_04 = l.v2_04;
    // The last argument is the run speed, as the timing test's comments read it; the step counts
    // are signed deltas.
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 0, 5000, 10, 30));
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 1, -3000, 10, 30));
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 2, 300, 10, 30));
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 3, -200, 10, 30));
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 4, 3500, 10, 30));
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 40, 200, 10, 30));  // A1 again: wraps past one revolution
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 8, 120, 10, 30));
    // Axis 36 is Z5 by the mapping in ExpectSamePositions.
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 36, -100, 10, 30));
    // Axis 14 is the conveyor width checked against curConveyorWidth.
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 14, 50, 10, 30));
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 48, 25, 10, 30));
    ExpectSamePositions("single-axis moves");
    // Y is written as 2000 - 4000, i.e. -2000; flag 0x80 is the one that needs masterResetOk, set
    // by the fixture here.
    ASSERT_TRUE(SendCmd64MoveXY(smt::CurrentMachine(), -1000, 10, 30, 2000 - 4000, 10, 30, 2, 3000, 5, 20, 0x80));
    ASSERT_TRUE(SendCmd64MoveXY(smt::CurrentMachine(), 20000, 10, 30, -1000, 10, 30, 0, 0, 5, 20, 0x40));
    std::array<int32_t, 8> turns{10, 20, 30, 40, 50, 60, 70, 80};
    // This overload of 65 takes its head turns from headMoveArgs, so they must be filled before
    // the call; the timing test zeroes them for the same reason.
    for (int h = 0; h < 8; ++h) smt::CurrentMachine().motion.headMoveArgs[h] = turns[h];
    ASSERT_TRUE(SendCmd65MoveXYHeads(smt::CurrentMachine(), 500, 10, 30, -500, 10, 30, 5, 20, 1));
    ASSERT_TRUE(SendCmd63FlyMove(smt::CurrentMachine(), 4, 800, 10, 30, {100, 200, 300, 400}));
    ASSERT_EQ(SendCmd66MoveFeedAxis(smt::CurrentMachine(), 0, 2, {120, 10, 30, 0, 0, 10, 30, 0, 0, 0}), CommandResult::Ok);
    ASSERT_EQ(SendCmd66MoveFeedAxis(smt::CurrentMachine(), 1, 3, {-40, 10, 30, 0, 0, 10, 30, 0, 0, 0}), CommandResult::Ok);
    ASSERT_TRUE(SendCmd53DispenseMove(smt::CurrentMachine(), 0, 100, 5, 20, 1, -100, 5, 20));
    ASSERT_EQ(SendCmd67MoveZ(smt::CurrentMachine(), 2, -500, 10, 30, 1, 100, 0), CommandResult::Ok);
    ASSERT_EQ(SendCmd68MoveZVacuum(smt::CurrentMachine(), 2, -500, 10, 30, 0, 100, 50), CommandResult::Ok);
    // The zone call's -300 lands on board position 213, which no program axis mirrors, so it is
    // checked on its own below.
    ASSERT_EQ(SendCmd62Zones(smt::CurrentMachine(), 1, 0, 1, 0, 100, 200, -300, 5, 9), CommandResult::Ok);
    // The serial form turns heads 1 to 4 only, and the program books four.
    ExpectSamePositions("XY, fly, feeder and dispense moves");
    if (l.serial) {
      for (int h = 4; h < 8; ++h) EXPECT_EQ(smt::CurrentMachine().curA[h].load(), 0) << "A" << h + 1;
    }
    EXPECT_EQ(sim->Position(213), -300);
    // Zeroes the program's positions and then replaces the board, so the next link form starts
    // with both at zero.
    linktest::ZeroPositions();
    sim->Stop();
    // A fresh board for the next link.
    TearDown();
    SetUp();
  }
}

// Builds the raw UDP payloads byte by byte with PutLE32, which writes a 32-bit little-endian value
// at the given offset; the per-head turns of pick and place are equal and opposite, so they
// cancel.
TEST_F(MotionSim, CombinedHeadMovesOverUdpBookTheirDeltas) {
  UseUdp();
  Cmd74Payload pick{};
  PutLE32(pick, 19, 7000);
  PutLE32(pick, 27, -6000);
  for (int h = 0; h < 8; ++h) PutLE32(pick, 40 + 4 * h, 100 * (h + 1));
  // Byte value 35 here is the same head argument the stroke test passes to 67, and it sets the
  // same 0x08 pump bit.
  pick[80] = 35;
  ASSERT_TRUE(SendCmd74PickMove(smt::CurrentMachine(), pick));
  EXPECT_EQ(RuntimeOf(smt::CurrentMachine()).pumpButtons.load(), 0x08);  // head 4 holds its part
  Cmd77Payload place{};
  PutLE32(place, 4, -2000);
  PutLE32(place, 12, 1000);
  for (int h = 0; h < 8; ++h) PutLE32(place, 25 + 4 * h, -100 * (h + 1));
  place[65] = 35;
  // Place with the same 35 clears the bit the pick set.
  ASSERT_TRUE(SendCmd77PlaceMove(smt::CurrentMachine(), place));
  EXPECT_EQ(RuntimeOf(smt::CurrentMachine()).pumpButtons.load(), 0x00);
  Cmd73Payload fly{};
  PutLE32(fly, 9, 1000);
  PutLE32(fly, 13, -1000);
  PutLE32(fly, 69, 500);
  PutLE32(fly, 114, 250);
  PutLE32(fly, 118, -125);
  // kRev - 1 is the largest turn that still lies inside one revolution, so curA[0] must keep it
  // unwrapped.
  PutLE32(fly, 26, kRev - 1);
  ASSERT_TRUE(SendCmd73VisionMove(smt::CurrentMachine(), fly));
  Cmd55Payload label{};
  label[0] = 2;
  PutLE32(label, 2, 100);
  PutLE32(label, 6, -40);
  ASSERT_TRUE(SendCmd55LabelMove(smt::CurrentMachine(), label));
  label[0] = 9;
  ASSERT_TRUE(SendCmd55LabelMove(smt::CurrentMachine(), label));
  ExpectSamePositions("head moves");
  // X sums 7000 from the pick, -2000 from the place and 1000, 500 and 250 from the fly payload:
  // 6750.
  EXPECT_EQ(smt::CurrentMachine().curX.load(), 7000 - 2000 + 1000 + 500 + 250);
  EXPECT_EQ(smt::CurrentMachine().curA[0].load(), kRev - 1);
  // The fly pass's trace line is the panel's own text.
  const auto info = hooks.Info();
  // hooks.Info() holds the trace lines in order; the fly pass must write both its start and its
  // end line.
  EXPECT_NE(std::find(info.begin(), info.end(), "73->移动飞行\n"), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "73->结束\n"), info.end());
}

// For each injected fault the move must fail and leave the program's positions and the board's
// unchanged.
TEST_F(MotionSim, AnErrorReplyLeavesEveryPositionAsItWas) {
  struct Case {
    const char* what;
    bool serial;
    std::function<void(smt::sim::SimBoard&)> fault;
    std::function<bool()> move;
  };
  const Case cases[] = {
      {"61 status 0x14 (UDP)", false, [](auto& s) { s.InjectStatus(0x61, 0x14); },
       [] { return SendCmd61MoveAxis(smt::CurrentMachine(), 0, 700, 10, 30); }},
      {"64 status 0x11 (UDP)", false, [](auto& s) { s.InjectStatus(0x64, 0x11); },
       [] { return SendCmd64MoveXY(smt::CurrentMachine(), 700, 10, 30, -700, 10, 30, 1, 50, 5, 5, 0); }},
      {"65 status 0x20 (UDP)", false, [](auto& s) { s.InjectStatus(0x65, 0x20); },
       [] { return SendCmd65MoveXYHeads(smt::CurrentMachine(), 700, 10, 30, -700, 10, 30, {5, 5, 5, 5, 5, 5, 5, 5}, 5, 5, 0); }},
      {"66 status 0x30 (UDP)", false, [](auto& s) { s.InjectStatus(0x66, 0x30); },
       [] { return SendCmd66MoveFeedAxis(smt::CurrentMachine(), 0, 1, {700, 1, 1, 0, 0, 1, 1, 0, 0, 0}) == CommandResult::Ok; }},
      {"53 status 0x14 (UDP)", false, [](auto& s) { s.InjectStatus(0x53, 0x14); },
       [] { return SendCmd53DispenseMove(smt::CurrentMachine(), 0, 700, 5, 20, 1, -700, 5, 20); }},
      {"61 error E8 (serial)", true, [](auto& s) { s.InjectSerialError(0x61, 0xE8, 0x11); },
       [] { return SendCmd61MoveAxis(smt::CurrentMachine(), 0, 700, 10, 30); }},
      {"64 error E3 (serial)", true, [](auto& s) { s.InjectSerialError(0x64, 0xE3, 0x00); },
       [] { return SendCmd64MoveXY(smt::CurrentMachine(), 700, 10, 30, -700, 10, 30, 0, 0, 5, 5, 0x80); }},
      {"66 error 66 (serial)", true, [](auto& s) { s.InjectSerialError(0x66, 0x66, 0x00); },
       [] { return SendCmd66MoveFeedAxis(smt::CurrentMachine(), 0, 1, {700, 1, 1, 0, 0, 1, 1, 0, 0, 0}) == CommandResult::Ok; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.serial ? UseSerial() : UseUdp();
    // Set each time so the 0x80 move in the serial 64 case reaches the board and meets the
    // injected error instead of a local refusal.
    smt::CurrentMachine().masterResetOk = true;
    // Moves X and Y away from zero first, so an unchanged check cannot pass just because both
    // sides still read zero.
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 0, 1000, 10, 30));
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 1, -1000, 10, 30));
    const int32_t x = smt::CurrentMachine().curX, y = smt::CurrentMachine().curY, a1 = smt::CurrentMachine().curA[0], w = smt::CurrentMachine().motion.curAxis8;
    // The fault is armed just before the move with that command code, so the setup moves above are
    // answered normally.
    c.fault(*sim);
    EXPECT_FALSE(c.move());
    EXPECT_EQ(smt::CurrentMachine().curX.load(), x);
    EXPECT_EQ(smt::CurrentMachine().curY.load(), y);
    EXPECT_EQ(smt::CurrentMachine().curA[0].load(), a1);
    EXPECT_EQ(smt::CurrentMachine().motion.curAxis8.load(), w);
    // Also compares with the board, so a board that moved while the program did not would fail
    // too.
    ExpectSamePositions(c.what);
  }
}

// Each refusal must fail fast, show exactly one message containing the reason, send no frame and
// book no position.
TEST_F(MotionSim, RefusalsSendNothingAndTellWhy) {
  struct Case {
    const char* what;
    bool serial;
    int v2_04;
    std::function<bool()> move;
    std::string textPart;
  };
  const Case cases[] = {
      {"X one past the limit", false, 0, [] { return SendCmd61MoveAxis(smt::CurrentMachine(), 0, 200001, 10, 30); }, "X Pos Error !"},
      {"64 Y above 0", false, 0, [] { return SendCmd64MoveXY(smt::CurrentMachine(), 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0x80); }, "Y Pos Error !"},
      {"65 without master reset", false, 0,
       [] { smt::CurrentMachine().masterResetOk = false; return SendCmd65MoveXYHeads(smt::CurrentMachine(), -1, 1, 1, 0, 1, 1, {}, 1, 1, 0); }, "Error E3 !"},
      {"64 short form, X 40000", true, 0, [] { return SendCmd64MoveXY(smt::CurrentMachine(), 40000, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0); },
       "does not fit the 16-bit serial field"},
      {"64 with a firmware switch of no form", true, 7, [] { return SendCmd64MoveXY(smt::CurrentMachine(), 100, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0); },
       "m_V2_04 = 7"},
      {"65 head turn 40000", true, 0,
       [] { return SendCmd65MoveXYHeads(smt::CurrentMachine(), 0, 1, 1, 0, 1, 1, {40000}, 1, 1, 0); }, "does not fit the 16-bit serial field"},
      {"74 over the serial link", true, 0, [] { return SendCmd74PickMove(smt::CurrentMachine(), {}); }, "needs the Ethernet link"},
      {"77 over the serial link", true, 0, [] { return SendCmd77PlaceMove(smt::CurrentMachine(), {}); }, "needs the Ethernet link"},
      {"73 over the serial link", true, 0, [] { return SendCmd73VisionMove(smt::CurrentMachine(), {}); }, "needs the Ethernet link"},
      {"55 over the serial link", true, 0, [] { return SendCmd55LabelMove(smt::CurrentMachine(), {}); }, "needs the Ethernet link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.serial ? UseSerial() : UseUdp();
    RuntimeOf(smt::CurrentMachine()).v2_04 = c.v2_04;
    // Reset for every case so a flag cleared by the 65 case does not carry into the next one.
    smt::CurrentMachine().masterResetOk = true;
    // Cleared per case so the one-message and no-frame counts cover this move alone.
    messages.service.Clear();
    sim->ClearReceived();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.move());
    // Refused at once: no reply is awaited.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    const auto texts = messages.service.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(c.textPart), std::string::npos) << texts[0];
    // Gives a frame that had been sent time to reach the board before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sim->ReceivedCount(), 0u);
    // No case may move anything, so X and A1 stay at the zero the test starts with.
    EXPECT_EQ(smt::CurrentMachine().curX.load(), 0);
    EXPECT_EQ(smt::CurrentMachine().curA[0].load(), 0);
  }
}

TEST_F(MotionSim, MasterResetGateOf64DependsOnFlagsAndLink) {
  // Flags 0 runs without the master reset; whether it books depends on the link.
  UseUdp();
  smt::CurrentMachine().masterResetOk = false;
  // With flags 0 the UDP move goes ahead without the master reset and books X 100.
  EXPECT_TRUE(SendCmd64MoveXY(smt::CurrentMachine(), 100, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0));
  EXPECT_EQ(smt::CurrentMachine().curX.load(), 100);
  UseSerial();
  RuntimeOf(smt::CurrentMachine()).v2_04 = 0;
  // Over the serial short form the same call fails, and curX staying at 100 shows nothing was
  // booked for it.
  EXPECT_FALSE(SendCmd64MoveXY(smt::CurrentMachine(), 100, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0));
  EXPECT_EQ(smt::CurrentMachine().curX.load(), 100);
  // With 0x80 it refuses before sending.
  messages.service.Clear();
  sim->ClearReceived();
  // masterResetOk is still false, so 0x80 is refused locally with the E3 text.
  EXPECT_FALSE(SendCmd64MoveXY(smt::CurrentMachine(), 100, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0x80));
  EXPECT_EQ(messages.service.Texts(), std::vector<std::string>{"Error E3 !"});
  EXPECT_EQ(smt::CurrentMachine().link.lastMoveCmd.load(), 0x40);
}

TEST_F(MotionSim, StrokesMarkTheirNozzleAndTheConveyorWritesItsZoneLine) {
  UseUdp();
  ASSERT_EQ(SendCmd67MoveZ(smt::CurrentMachine(), 35, -300, 10, 30, 1, 100, 0), CommandResult::Ok);
  EXPECT_EQ(RuntimeOf(smt::CurrentMachine()).pumpButtons.load(), 0x08);  // "真空泵 4"
  ASSERT_EQ(SendCmd68MoveZVacuum(smt::CurrentMachine(), 35, -300, 10, 30, 0, 100, 50), CommandResult::Ok);
  EXPECT_EQ(RuntimeOf(smt::CurrentMachine()).pumpButtons.load(), 0x00);
  UseSerial();
  // On the serial form the head number and the sign of the steps choose within the Z pair: head 3
  // with -300 sets 0x04.
  ASSERT_EQ(SendCmd67MoveZ(smt::CurrentMachine(), 3, -300, 10, 30, 1, 100, 0), CommandResult::Ok);
  EXPECT_EQ(RuntimeOf(smt::CurrentMachine()).pumpButtons.load(), 0x04);  // "真空泵 3" for steps < 0
  ASSERT_EQ(SendCmd67MoveZ(smt::CurrentMachine(), 35, 300, 10, 30, 1, 100, 0), CommandResult::Ok);
  // Bits accumulate: 0x04 from the last stroke stays and 0x08 is added, giving 0x0C.
  EXPECT_EQ(RuntimeOf(smt::CurrentMachine()).pumpButtons.load(), 0x0C);  // the serial form picks within the pair: 4
  UseUdp();
  ASSERT_EQ(SendCmd62Zones(smt::CurrentMachine(), 2, 0, 1, 0, 10, 10, 10, 5, 9), CommandResult::Ok);
  // Zone 5 writes no trace line, so Info2 holds only zone 2's line.
  ASSERT_EQ(SendCmd62Zones(smt::CurrentMachine(), 5, 0, 1, 0, 10, 10, 10, 5, 9), CommandResult::Ok);  // no trace
  EXPECT_EQ(hooks.Info2(), "62->区域 2 开始...2 结束\n");
  EXPECT_EQ(sim->Position(211), 20);
}

// The simulator as a machine that takes its time (the benchmarks' moving
// machine): each move's reply comes when the move, from its distance and the
// command's run speed, would end, on every link form. The board's motion
// time is the sum of what each move should take, and the program waited at
// least that long.
TEST_F(MotionSim, AMachineThatTakesItsTimeAnswersWhenEachMoveEnds) {
  const LinkCase links[] = {{"UDP", false, 0}, {"serial short form", true, 0}, {"serial long form", true, 1}};
  // 1000 steps a second per unit of run speed.
  sim->SetMoveTime(1000);
  for (const LinkCase& l : links) {
    SCOPED_TRACE(l.name);
    l.serial ? UseSerial() : UseUdp();
    RuntimeOf(smt::CurrentMachine()).v2_04 = l.v2_04;
    // Cleared per link form so Received, Motions and MotionTime count only this form's six moves.
    linktest::ZeroPositions();
    sim->ClearMotionTime();
    sim->ClearReceived();
    const auto t0 = std::chrono::steady_clock::now();
    // X 5000 steps at 50: 0.1 s.
    ASSERT_TRUE(SendCmd61MoveAxis(smt::CurrentMachine(), 0, 5000, 10, 50));
    // X 1000 at 20 (0.05 s), Y 2000 at 20 (0.1 s), A2 3000 at 40 (0.075 s): together 0.1 s.
    ASSERT_TRUE(SendCmd64MoveXY(smt::CurrentMachine(), -1000, 10, 20, -2000, 10, 20, 2, 3000, 5, 40, 0x80));
    // X and Y 500 at 25 (0.02 s), A1 1000 at 10 (0.1 s): 0.1 s.
    for (auto& a : smt::CurrentMachine().motion.headMoveArgs) a = 0;
    smt::CurrentMachine().motion.headMoveArgs[0] = 1000;
    ASSERT_TRUE(SendCmd65MoveXYHeads(smt::CurrentMachine(), 500, 10, 25, -500, 10, 25, 5, 10, 1));
    // Strokes of 500 at 25, down and back (0.04 s), and a dwell of 100 ms: 0.14 s each.
    ASSERT_EQ(SendCmd67MoveZ(smt::CurrentMachine(), 2, -500, 10, 25, 1, 100, 0), CommandResult::Ok);
    ASSERT_EQ(SendCmd68MoveZVacuum(smt::CurrentMachine(), 2, -500, 10, 25, 0, 100, 50), CommandResult::Ok);
    // A feed: walk 2000 at 20 (0.1 s), lifts 300 and 100 at 40 (0.01 s), feed time 50 ms: 0.16 s.
    ASSERT_EQ(SendCmd66MoveFeedAxis(smt::CurrentMachine(), 0, 2, {2000, 10, 20, 300, 100, 10, 40, 50, 0, 0}),
              CommandResult::Ok);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double moving = std::chrono::duration<double>(sim->MotionTime()).count();
    // Each move's time as the board read it from the frame it received.
    const double expected[] = {0.1, 0.1, 0.1, 0.14, 0.14, 0.16};
    size_t i = 0;
    for (const auto& c : sim->Received()) {
      // Recomputes each move's duration from the frame the board received, passing raw[2] when the
      // frame has one and 0 otherwise; frames that give no positive time are not moves and are
      // skipped.
      const double t = smt::sim::MoveSeconds(c.link, c.code, c.payload, c.raw.size() > 2 ? c.raw[2] : 0, 1000);
      if (t <= 0) continue;
      // Guards the index before expected[i] is read, and prints the code of any surplus move.
      ASSERT_LT(i, std::size(expected)) << std::hex << c.code;
      EXPECT_NEAR(t, expected[i], 1e-9) << "command " << std::hex << c.code;
      ++i;
    }
    EXPECT_EQ(i, std::size(expected));
    EXPECT_EQ(sim->Motions(), 6u);
    // A reply goes out when its move ends, never before.
    EXPECT_GE(moving, 0.74);
    EXPECT_GE(waited, 0.74);
  }
  // Restores immediate replies on the simulator.
  sim->SetMoveTime(0);
}
