// The feeder editor's rules without the window: number text, list row form,
// confirm checks, feed-mode rules and the teach conversion.
#include <gtest/gtest.h>

#include "feeder/FeederEditFields.h"

using namespace smt::feeder;

namespace {
// Valid() builds a feeder that passes CheckFeederEdit with the lists used below: W side, number 3,
// the integrated mode "集中飞达", head 1, and slack 15 and tension 20 already set so the silent fill
// does not fire. Each case then changes only the field it tests.
FeederEditFields Valid() {
  FeederEditFields f;
  f.number = 3;
  f.side = kSideW;
  f.length = f.width = 1;
  f.feedMode = "集中飞达";
  f.head = "1";
  f.slack = 15;
  f.tension = 20;
  return f;
}
}  // namespace

// Each case starts from Valid(), applies its one change and confirms. The expected outcome and
// message number are compared, and the case name is printed on failure.
TEST(FeederEditChecks, SideAgainstFeedModeAndTheOtherRefusals) {
  const FeederNameTables n = BuiltInNameTables(0);
  struct Case {
    const char* name;
    void (*change)(FeederEditFields&);
    EditCheck outcome;
    int message;
  };
  // On S with "自动飞达", number 96 passes and 97 gives message 12. S with the integrated mode gives
  // 11, W with auto gives 13, and G with integrated gives 14. E with "托盘" passes.
  const Case cases[] = {
      {"valid", [](FeederEditFields&) {}, EditCheck::Pass, 0},
      {"S auto 96", [](FeederEditFields& f) { f.side = kSideS; f.feedMode = "自动飞达"; f.number = 96; }, EditCheck::Pass, 0},
      {"S auto 97", [](FeederEditFields& f) { f.side = kSideS; f.feedMode = "自动飞达"; f.number = 97; }, EditCheck::Message, 12},
      {"S integration", [](FeederEditFields& f) { f.side = kSideS; }, EditCheck::Message, 11},
      {"W auto", [](FeederEditFields& f) { f.feedMode = "自动飞达"; }, EditCheck::Message, 13},
      {"E tray forced to G", [](FeederEditFields& f) { f.side = kSideE; f.feedMode = "托盘"; }, EditCheck::Pass, 0},
      {"G with integration", [](FeederEditFields& f) { f.side = kSideG; }, EditCheck::Message, 14},
      {"no side", [](FeederEditFields& f) { f.side = -1; }, EditCheck::Message, 2},
      {"camera missing", [](FeederEditFields& f) { f.visionMode = 2; }, EditCheck::Message, 3},
      {"speed missing", [](FeederEditFields& f) { f.separateSpeed = true; }, EditCheck::Message, 4},
      {"head missing", [](FeederEditFields& f) { f.head.clear(); }, EditCheck::Message, 5},
      {"duplicate", [](FeederEditFields& f) { f.number = 7; }, EditCheck::Message, 6},
  };
  for (const Case& c : cases) {
    FeederEditFields f = Valid();
    c.change(f);
    // The existing numbers are W1, W7 and W3, and the edited row is index 2 (W3). So Valid's W3
    // does not collide with itself, while number 7 collides with W7 and gives message 6.
    const EditCheckResult r = CheckFeederEdit(f, n, {"W1", "W7", "W3"}, 2);
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.messageNumber, c.message) << c.name;
  }
  // The edited row itself is not a duplicate; a new feeder (-1) is compared with all.
  FeederEditFields f = Valid();
  // With only W3 listed, index 0 skips that row, so the check passes.
  EXPECT_EQ(CheckFeederEdit(f, n, {"W3"}, 0).outcome, EditCheck::Pass);
  // Index -1 skips no row, so the same W3 is refused as a duplicate.
  EXPECT_EQ(CheckFeederEdit(f, n, {"W3"}, -1).messageNumber, 6);
}

// An integrated or 0402 feeder without a slack length (0) gets 15, then one
// without a tension length gets 20, one per confirm and without a message;
// any other slack in 0..10000 is the operator's, and the drag modes keep 0.
TEST(FeederEditChecks, IntegrationAnd0402FillAMissingSlackThenTensionSilently) {
  // Both the integrated mode and 0402 follow the same fill rules, so one loop covers them, with
  // SCOPED_TRACE naming the mode.
  const FeederNameTables n = BuiltInNameTables(0);
  for (int mode : {kIntegrationFeed, k0402}) {
    SCOPED_TRACE(mode);
    FeederEditFields f = Valid();
    f.feedMode = n.Mode(mode);
    f.slack = 0;
    f.tension = 0;
    // With both lengths at 0, the first confirm fills only the slack (15) and reports it as Filled
    // under the "slack" edit. The tension stays 0.
    EditCheckResult r = CheckFeederEdit(f, n, {}, -1);
    EXPECT_EQ(r.outcome, EditCheck::Filled);
    EXPECT_EQ(r.range.edit, "slack");
    EXPECT_EQ(f.slack, 15);
    EXPECT_EQ(f.tension, 0);
    // The second confirm fills the tension with 20.
    r = CheckFeederEdit(f, n, {}, -1);
    EXPECT_EQ(r.outcome, EditCheck::Filled);
    EXPECT_EQ(r.range.edit, "tension");
    EXPECT_EQ(f.tension, 20);
    // The third confirm finds nothing to fill and passes.
    EXPECT_EQ(CheckFeederEdit(f, n, {}, -1).outcome, EditCheck::Pass);
    // A small slack is kept as it is.
    f.slack = 0.5;
    // Only exactly 0 counts as missing, so 0.5 passes untouched.
    EXPECT_EQ(CheckFeederEdit(f, n, {}, -1).outcome, EditCheck::Pass);
    EXPECT_EQ(f.slack, 0.5);
  }
  // The drag mode k48 is not filled: slack and tension 0 pass and the slack stays 0.
  FeederEditFields drag = Valid();
  drag.feedMode = n.Mode(k48);
  drag.slack = 0;
  drag.tension = 0;
  EXPECT_EQ(CheckFeederEdit(drag, n, {}, -1).outcome, EditCheck::Pass);
  EXPECT_EQ(drag.slack, 0);
}

// The slack's range is 0..10000; the tension (the drag Y of drag modes) may be negative.
TEST(FeederEditChecks, SlackRangeIsZeroToTenThousand) {
  FeederEditFields f = Valid();
  // Both ends of 0..10000 are accepted.
  for (double v : {0.0, 10000.0}) {
    f.slack = v;
    EXPECT_FALSE(CheckFieldRanges(f).has_value()) << v;
  }
  // Just below 0 and just above 10000 are refused, and the result names the "slack" edit with min
  // 0 and max 10000.
  for (double v : {-0.001, 10000.5}) {
    f.slack = v;
    const auto bad = CheckFieldRanges(f);
    ASSERT_TRUE(bad.has_value()) << v;
    EXPECT_EQ(bad->edit, "slack");
    EXPECT_EQ(bad->min, 0);
    EXPECT_EQ(bad->max, 10000);
  }
  f = Valid();
  // A tension of -25 is accepted, since its lower end is -10000.
  f.tension = -25;
  EXPECT_FALSE(CheckFieldRanges(f).has_value());
}

// The pick point, the feed coordinate and the belt lengths take what the
// feeder table reads back: both ends are taken, a step past either end is
// refused naming the edit and its range.
TEST(FeederEditChecks, PositionAndLengthRangeEnds) {
  // A pointer to member pairs each edit name with its field, so one loop checks every range.
  struct Case {
    const char* edit;
    double FeederEditFields::*field;
    double lo, hi;
  };
  const Case cases[] = {
      {"x", &FeederEditFields::x, -10000, 10000},
      {"y", &FeederEditFields::y, -10000, 10000},
      {"feedCoord", &FeederEditFields::feedCoord, -10000, 10000},
      {"slack", &FeederEditFields::slack, 0, 10000},
      {"tension", &FeederEditFields::tension, -10000, 10000},
      {"pickHeight", &FeederEditFields::pickHeight, -1000, 0},
  };
  for (const Case& c : cases) {
    // Each low end, high end and midpoint is accepted. For pickHeight that is -1000, 0 and -500.
    for (double v : {c.lo, c.hi, (c.lo + c.hi) / 2}) {
      FeederEditFields f = Valid();
      f.*c.field = v;
      EXPECT_FALSE(CheckFieldRanges(f).has_value()) << c.edit << " " << v;
    }
    // Values 0.0001 past either end and values 1e300 past either end are refused. The refusal
    // names the edit and carries the same lo and hi.
    for (double v : {c.lo - 0.0001, c.hi + 0.0001, c.lo - 1e300, c.hi + 1e300}) {
      FeederEditFields f = Valid();
      f.*c.field = v;
      const auto bad = CheckFieldRanges(f);
      ASSERT_TRUE(bad.has_value()) << c.edit << " " << v;
      EXPECT_EQ(bad->edit, c.edit);
      EXPECT_EQ(bad->min, c.lo);
      EXPECT_EQ(bad->max, c.hi);
    }
  }
}

TEST(FeederEditFields, ListRowRoundTripAndNumberLetter) {
  const FeederNameTables n = BuiltInNameTables(0);
  FeederEditFields f = Valid();
  f.camera = "Cam";
  f.visionMode = 2;
  f.contrast = 12;
  f.brightness = 200;
  f.separateSpeed = true;
  f.speedTemplate = "贴装速度";
  f.x = 12.34567;
  // text[0] joins side and number into "W3". x 12.34567 shows as "12.3457" (four decimals,
  // rounded). text[13] joins contrast and brightness as "12/200".
  const FeederListRow r = ListRowFromFields(f, n);
  EXPECT_EQ(r.text[0], "W3");
  EXPECT_EQ(r.text[4], "12.3457");
  EXPECT_EQ(r.text[13], "12/200");
  EXPECT_EQ(r.icon[12], 4);
  EXPECT_EQ(r.icon[13], 2);
  EXPECT_EQ(r.icon[23], 3);
  // The list row, turned back into a feeder row with RowFromListRow(r, 1) and then into fields,
  // keeps the vision mode, brightness, separate speed, side and number.
  const FeederEditFields back = FieldsFromRow(RowFromListRow(r, 1));
  EXPECT_EQ(back.visionMode, 2);
  EXPECT_EQ(back.brightness, 200);
  EXPECT_TRUE(back.separateSpeed);
  EXPECT_EQ(back.side, kSideW);
  EXPECT_EQ(back.number, 3);
  // The mode "托盘_浸渍站" gives the letter G even though the side is still W.
  f.feedMode = "托盘_浸渍站";
  EXPECT_EQ(FeederNumberText(f, n), "G3");
  // An unknown side 9 with mode "48" gives the bare number "3".
  f.side = 9;
  f.feedMode = "48";
  EXPECT_EQ(FeederNumberText(f, n), "3");
}

// The editor's fields come from the feeder's record; a feeder whose numbers
// do not read still shows its ticks, texts and the numbers that do read, and
// the angle and head as its cells spell them.
TEST(FeederEditFields, FromTheFeedersRecordAlsoWhenItsNumbersDoNotRead) {
  // The good record is side N, number 12 and X 12.5. Its angle is "90.0", its head is "2", its
  // cell "Yes/Cam" gives camera Cam, and its cell "No/12/200" gives contrast 12 and brightness
  // 200.
  const FeederCells good = {"N12", "R", "0603", "10k", "12.5", "-3", "1.6", "0.8", "0.45", "90.0",
                            "2", "5", "Yes/Cam", "No/12/200", "集中飞达", "10", "20", "1.5", "1", "30",
                            "15", "20", "-3.2", "Yes/fast", "0.5", "01:xx", "100", "-1", "5", "300"};
  FeederCells bad = good;
  // "12,5" uses a comma, so the X cell does not read and the row is not Readable.
  bad[kCellX] = "12,5";
  struct Case {
    const char* name;
    FeederCells cells;
    bool readable;
    double x;
  };
  // Both records yield the same fields, except that x falls to 0.0 when its cell does not read.
  // Texts, ticks and the numbers that did read are kept.
  for (const Case& c : {Case{"readable", good, true, 12.5}, Case{"x does not read", bad, false, 0.0}}) {
    SCOPED_TRACE(c.name);
    const FeederRow row(c.cells);
    ASSERT_EQ(row.Readable(), c.readable);
    const FeederEditFields f = FieldsFromRow(row);
    EXPECT_EQ(f.side, kSideN);
    EXPECT_EQ(f.number, 12);
    EXPECT_EQ(f.package, "0603");
    EXPECT_EQ(f.x, c.x);
    EXPECT_EQ(f.y, -3);
    EXPECT_EQ(f.angle, "90.0");
    EXPECT_EQ(f.head, "2");
    EXPECT_EQ(f.camera, "Cam");
    EXPECT_EQ(f.visionMode, 1);
    EXPECT_EQ(f.contrast, 12);
    EXPECT_EQ(f.brightness, 200);
    EXPECT_EQ(f.feedMode, "集中飞达");
    EXPECT_TRUE(f.separateSpeed);
    EXPECT_EQ(f.speedTemplate, "fast");
    EXPECT_EQ(f.feature, "01:xx");
    EXPECT_EQ(f.precisionXY, -1);
    EXPECT_EQ(f.collectTime, 300);
  }
  // A flying cell starting "Yes" gives vision mode 2 instead of 1, even while X ("x") does not
  // read.
  FeederCells flying = good;
  flying[kCellFly] = "Yes/12/200";
  flying[kCellX] = "x";
  EXPECT_EQ(FieldsFromRow(FeederRow(flying)).visionMode, 2);
}

TEST(FeederEditRules, SidesAndControlsFollowTheFeedMode) {
  // Auto feed moves W to S, and the integrated mode moves S to W but keeps E. Vibration moves G to
  // E, and grid dip moves N to G.
  EXPECT_EQ(SideForFeedMode(kSideW, kAutoFeed), kSideS);
  EXPECT_EQ(SideForFeedMode(kSideS, kIntegrationFeed), kSideW);
  EXPECT_EQ(SideForFeedMode(kSideE, kIntegrationFeed), kSideE);
  EXPECT_EQ(SideForFeedMode(kSideG, kVibrationFeed), kSideE);
  EXPECT_EQ(SideForFeedMode(kSideN, kGridDip), kSideG);
  const FeederNameTables n = BuiltInNameTables(0);
  // "拖针" switches the labels to the drag ones with count 0.
  const FeedModeControls drag = ControlsForFeedMode("拖针", n, 0);
  EXPECT_TRUE(drag.dragLabels);
  EXPECT_EQ(drag.count, 0);
  // "托盘" with 10 makes the push button the tray button and sets slack to -1. A name not in the
  // tables comes back with known false.
  const FeedModeControls tray10 = ControlsForFeedMode("托盘", n, 10);
  EXPECT_TRUE(tray10.pushButtonIsTray);
  EXPECT_EQ(tray10.slack, -1);
  EXPECT_FALSE(ControlsForFeedMode("nothing", n, 0).known);
  // Machine type 1 offers 8 feed modes and type 9 none. The head list holds 19 items for type 3
  // with both flags set, 8 for type 7 with the second flag off, and none for type 9.
  EXPECT_EQ(FeedModesForMachine(1).size(), 8u);
  EXPECT_TRUE(FeedModesForMachine(9).empty());
  EXPECT_EQ(HeadItemsForMachine(3, true, true).size(), 19u);
  EXPECT_EQ(HeadItemsForMachine(7, true, false).size(), 8u);
  EXPECT_TRUE(HeadItemsForMachine(9, true, true).empty());
}

TEST(FeederEditRules, TeachValueMovesAwayFromZeroAndRangesAreChecked) {
  // 12345 / 1000 is 12.345, and TeachValue returns 12.3451, one step further from zero. The
  // negative case mirrors this, and 0 stays 0.
  EXPECT_DOUBLE_EQ(TeachValue(12345, 1000), 12.3451);
  EXPECT_DOUBLE_EQ(TeachValue(-12345, 1000), -12.3451);
  EXPECT_DOUBLE_EQ(TeachValue(0, 1000), 0.0);
  FeederEditFields f = Valid();
  EXPECT_FALSE(CheckFieldRanges(f).has_value());
  // Pick height 0.5 is above its top of 0, so it is refused under the field name "c_NozzleHeight".
  f.pickHeight = 0.5;
  ASSERT_TRUE(CheckFieldRanges(f).has_value());
  EXPECT_EQ(CheckFieldRanges(f)->field, "c_NozzleHeight");
  f = Valid();
  // Feeder number 0 is refused under "c_FeedNumber".
  f.number = 0;
  EXPECT_EQ(CheckFieldRanges(f)->field, "c_FeedNumber");
}

#include "feeder/FeederEditorJog.h"

// PlanEditorJog turns a button name plus machine type, Z index and side into a jog kind, axis,
// direction, step count and output to switch off.
TEST(FeederEditorJog, ButtonsMakeTheirJogByMachineTypeAndSide) {
  EditorJogInput in;
  in.machineType = 3;
  in.zPulse = 1000;
  in.openLength = 30;
  in.closeLength = 45;
  in.liftPulse = 2;
  struct Case {
    const char* button;
    int type, zIndex;
    char side;
    EditorJog::Kind kind;
    int axis;
    bool positive;
    int32_t steps;
    int output;
  };
  using K = EditorJog::Kind;
  // The expected step counts 60 and 90 are twice the open length 30 and close length 45 set above.
  // Side S gives no jog for Ly+, and "Set" gives a speed gear.
  const Case cases[] = {
      {"X+", 3, 0, 'W', K::Continuous, 0, true, 0, 0},
      {"Y-", 3, 0, 'W', K::Continuous, 1, false, 0, 0},
      {"Z+", 3, 1, 'W', K::Continuous, 2, false, 0, 0},   // Z2 runs the shared axis the other way
      {"Z-", 3, 2, 'W', K::Continuous, 3, false, 0, 0},
      {"Z+", 7, 5, 'W', K::Continuous, 0x25, true, 0, 0},
      {"Lx+", 3, 0, 'N', K::Continuous, 9, true, 0, 6},
      {"Ly+", 3, 0, 'N', K::Steps, 12, true, 90, 0},
      {"Lx+", 3, 0, 'W', K::Steps, 11, false, 60, 0},
      {"Ly-", 3, 0, 'W', K::Continuous, 8, false, 0, 5},
      {"Lx-", 3, 0, 'E', K::Steps, 13, false, 60, 0},
      {"Ly+", 3, 0, 'S', K::None, 0, true, 0, 0},
      {"Set", 3, 0, 'W', K::SpeedGear, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    in.machineType = c.type;
    in.zIndex = c.zIndex;
    in.side = c.side;
    const EditorJog j = PlanEditorJog(c.button, in);
    EXPECT_EQ(j.kind, c.kind) << c.button << c.side;
    // None and SpeedGear carry no axis or steps, so only their kind is compared.
    if (c.kind == K::None || c.kind == K::SpeedGear) continue;
    EXPECT_EQ(j.axis, c.axis) << c.button << c.side;
    EXPECT_EQ(j.positive, c.positive) << c.button << c.side;
    EXPECT_EQ(j.steps, c.steps) << c.button << c.side;
    EXPECT_EQ(j.outputOff, c.output) << c.button << c.side;
  }
  // To=Z: a pick height of 0 or above does nothing; else the difference to the current Z.
  in.machineType = 3;
  in.zIndex = 0;
  in.pickHeightMm = 0;
  // A pick height of 0 gives no move.
  EXPECT_EQ(PlanEditorJog("ToZ", in).kind, EditorJog::Kind::None);
  // -2.5 mm at 1000 pulses is -2500. Taking away the current Z of -1000 leaves -1500, so the jog
  // is 1500 steps in the negative direction.
  in.pickHeightMm = -2.5;
  in.currentZ = -1000;
  const EditorJog down = PlanEditorJog("ToZ", in);
  EXPECT_EQ(down.steps, 1500);
  EXPECT_FALSE(down.positive);
  in.zIndex = 3;  // Z4 reversed
  EXPECT_TRUE(PlanEditorJog("ToZ", in).positive);
  // Machine type 4 on platform 2 puts X- on axis 9 and Y+ on axis 12.
  in.machineType = 4;
  in.platform = 2;
  EXPECT_EQ(PlanEditorJog("X-", in).axis, 9);
  EXPECT_EQ(PlanEditorJog("Y+", in).axis, 12);
}
