#pragma once
#include <string>
// The machine steps of a run: the nozzle change, the moves of a head to its
// pick point, the pick and place strokes, the feeder advance and its
// completion, the discard at the throw position, the camera moves of the
// check modes, the vision centring of a picked part and the repair of a
// failed part. Each returns false when a command failed or the run was
// stopped; the run loop then ends the run.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "run/BoardFrame.h"
#include "run/HeadRecords.h"
#include "run/RunServices.h"
#include "platform/SystemText.h"

namespace smt::run {

inline constexpr smt::platform::SystemText kPlaceHeaderNoSelect{"RunMessagesConfig", "RunMessages.c_PlaceHeadNotChosen", "Place header no select !"};
inline constexpr smt::platform::SystemText kFeedIsNoFind{"RunMessagesConfig", "RunMessages.c_FeedNotFound", "feed is no find !"};
inline constexpr smt::platform::SystemText kHeaderError{"RunMessagesConfig", "RunMessages.c_HeadError", "Header error !"};

// The Z stroke of head `head`: axis and sign, and whether it uses the Z2 pair.
struct StrokeAxis {
  bool valid = false;
  uint8_t axis = 0;
  int sign = 1;
  bool z2 = false;
};
StrokeAxis PickStrokeAxis(int machineType, int head);

bool ChangeNozzle(smt::Machine& m, int head, int nozzle);
bool MoveHeadToPick(smt::Machine& m, HeadPlaceState& p);
bool PickPart(smt::Machine& m, HeadPlaceState& p);
bool FeedAdvance(smt::Machine& m, HeadPickState& r, bool second);
// The one frame of a tape feed (feed modes 0, 4 and 5) for record `r`, the
// record's count and lengths set as the feed takes them (what FeedAdvance
// sends for it); empty when nothing is to be sent (no count, no bank).
struct TapeFeedFrame {
  uint8_t alternative = 0;
  uint8_t axis = 0;
  std::array<int32_t, 10> values{};
};
std::optional<TapeFeedFrame> TapeFeedOf(smt::Machine& m, HeadPickState& r, bool second);
// A tape feed (modes 0, 4 and 5): one frame at most.
inline bool IsTapeFeed(const HeadPickState& r) { return r.feedMode == 0 || r.feedMode == 4 || r.feedMode == 5; }
// What follows every feed, made or failed: one part fewer in its feeder.
void CountFedPart(smt::Machine& m, HeadPickState& r);
void FeedDone(smt::Machine& m, HeadPickState& r);
// Waits while the feeder thread feeds the part of record `r` (its
// feed-pending flag up; with `whileRequested`, only while the feeder thread
// was asked for it too), woken the moment that feed ends. False when the run
// stops, the feed fails or the run's feed-ready time-out passes first.
bool WaitFeedSettled(smt::Machine& m, const HeadPickState& r, bool whileRequested);
bool DragFeed(smt::Machine& m, HeadPickState& r);
bool MoveCameraToFeeder(smt::Machine& m, HeadPlaceState& p);
// The camera over the part's board position (check run modes).
bool MoveCameraToPart(smt::Machine& m, HeadPlaceState& p, bool raw, double cellX, double cellY);
// The dispensing head over a dispensing row: command 53 (dispensing move),
// 64 (plain move) or anything else (no move); then the pause gate.
bool DispensePoint(smt::Machine& m, int command, int row, bool raw, double cellX, double cellY);

// The place point in steps of a placement row for head `head` (mm of the row
// plus the cell offset, the board frame and the head's correction/offset).
std::pair<int32_t, int32_t> PlacePoint(smt::Machine& m, double x, double y, int head);
bool PlacePart(smt::Machine& m, HeadPlaceState& p, int slot, bool checkOwnMark, bool raw, double cellX, double cellY);
void PlaceStroke(smt::Machine& m, HeadPlaceState& p, double baseHeight);
// The program's positions are the board's: no reply came out of turn (nor
// was a move given up) since the last home. A part is booked as placed only
// while they are.
bool PositionCertain(const smt::Machine& m);
// A part booked as placed on a stroke whose proof (the answer of a command
// sent after it) has not come yet: should the position become uncertain
// before that proof, the booking is taken back at the run's end.
void NoteBookedPlacement(smt::Machine& m, int row);
// At the run's end: the placements booked after the last command answered
// before the position became uncertain are taken back (row shown failed,
// not counted). Returns how many.
int TakeBackUnprovenPlacements(smt::Machine& m);
// The log line of a placed part (head 1..8), naming the vision path it took.
void LogPlacement(const HeadPlaceState& p, int head);
bool DiscardPart(smt::Machine& m, HeadPlaceState& p);
// After a Stop (or a run that ended early): every nozzle whose vacuum is on
// may hold a part. Each is carried to the throw position and let go there;
// when the machine cannot move (position unknown, link lost) the parts stay
// held and the operator is asked to take them off by hand before the vacuum
// goes off. Never lets a part drop where the head stands. Tells the operator
// how many parts were thrown; returns that count. `notice`: what stopped the
// run, not told yet: told with the question about held parts, or instead of
// the count when nothing was thrown, or alone.
int ThrowHeldPartsAfterStop(smt::Machine& m, const std::string& notice = {});
// The X / Y offset a head places with (head 2 of head mode 2 carries the
// dispensing valve and uses the dispensing head's offset).
int32_t PlaceOffsetX(smt::Machine& m, int head);
int32_t PlaceOffsetY(smt::Machine& m, int head);

// The repair questions of the part list (PartList.c_Message_45 and _46).
inline constexpr const char* kRepairVacuumQuestion = "真空失败，是否忽略 ?\r\n是-忽略继续    否-退出    取消-补料";
inline constexpr const char* kRepairVisionQuestion = "视觉失败，是否忽略 ?\r\n是-忽略继续    否-退出    取消-补料";

// The run's cover-tape settings and working counters (copied from the
// cover-tape page at the run's start; the run thread only).
CoverSettings& RunCover(smt::Machine& m);
// One more part in the tape when the cover tape is on: both counters + 1,
// saved and shown.
void CountCoverPart(smt::Machine& m);

bool VisionCentreHead(smt::Machine& m, HeadPlaceState& p, bool again);
bool FillReplenishRecord(smt::Machine& m, int head);
bool ReplenishHead(smt::Machine& m, HeadPlaceState& p, int head, double cellX, double cellY);
bool MoveToSafePosition(smt::Machine& m);
// A via row's safe point, stored by PlacePart.
struct SafePoint {
  bool via = false;
  int32_t x = 0, y = 0;
};
SafePoint& Safe(smt::Machine& m);

// The row cells the steps read (snapshot taken at the run's start).
std::vector<PlacementRow>& RunRows(smt::Machine& m);
std::vector<DispenseRow>& RunDispenseRows(smt::Machine& m);

}  // namespace smt::run
