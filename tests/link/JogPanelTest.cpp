// The jog panel without a machine: its layout per machine type, the head
// bank switch, the enabling table, its settings section, its texts, the
// information boxes, the position boxes, the menus and the manual Mark
// offsets.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "../support/TempDir.h"
#include "core/MachineState.h"
#include "link/CDialogManualControl.h"
#include "link/JogPad.h"
#include "link/JogPanelLayout.h"
#include "link/JogPanelTexts.h"
#include "link/LinkRuntime.h"
#include "link/ManualMarkOffsets.h"
#include "link/MotionSettings.h"
#include "link/PumpButtons.h"
#include "platform/MessageService.h"
#include "platform/ProfileFile.h"
#include "platform/SettingsSection.h"

using namespace smt::link;

namespace {

// Runs three passes of pending events so that calls posted to the window thread, like the enabling
// and pump checks below, have reached the widgets before a test reads them. Work that is posted
// while the first batch runs also gets a turn.
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The machine state is shared by every test. This fixture puts it back to type 0, offline, not
// busy and default motion settings before and after each test. TearDown also drops any runtime
// hooks, so one test's state cannot leak into the next.
class JogPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    smt::CurrentMachine().machineType = 0;
    smt::CurrentMachine().connected = false;
    smt::CurrentMachine().machineBusy = false;
    SetMotionSettings(smt::CurrentMachine(), {});
  }
  void TearDown() override {
    smt::CurrentMachine().machineType = 0;
    smt::CurrentMachine().connected = false;
    SetMotionSettings(smt::CurrentMachine(), {});
    RuntimeOf(smt::CurrentMachine()).hooks = nullptr;
  }
  // Uses isHidden rather than isVisible. The panel is never shown on screen, so isVisible would be
  // false for every child, while isHidden reports only the control's own hidden flag.
  bool Shown(CDialogManualControl& p, int id) { return !p.Control(id)->isHidden(); }

  // Records the texts the code would show to the operator, so tests can compare them instead of
  // having a box pop up.
  smt::platform::ScopedRecordingMessages messages;
};

}  // namespace

// Visibility by machine type, written out as the machine models need it.
TEST_F(JogPanel, LayoutShowsTheControlsOfEachMachineType) {
  // Each row pairs control ids with an eleven-character string indexed by machine type. 'S' means
  // shown on that type and any other character means hidden; for example, "HHSSSSSSSHS" hides 1152
  // and 1153 on types 0, 1 and 9.
  struct Row {
    std::vector<int> ids;
    const char* types;  // 'S' shown for types 0..10
  };
  const Row rows[] = {
      {{1227, 1228, 1229, 1230, 1231, 1232, 1233, 1145, 1149, 1022, 1151, 1225, 1005, 1016, 1017}, "SSSSSSSSSSS"},
      {{1146, 1150}, "SSSSSSSSSHS"},
      {{1152, 1153}, "HHSSSSSSSHS"},
      {{1037, 1006}, "HSSSSSSSSSS"},
      {{1154, 1155, 1157, 1158, 1023, 1156, 1024, 1159, 1038, 1039, 1007, 1008}, "HHHSSHSSSHH"},
      {{1160, 1161}, "HHHHHHSHHHH"},
      {{1040, 1009}, "HHHHSHSSSHH"},
      {{1041, 1010}, "HHHHSHHSSHH"},
      {{1042, 1043, 1011, 1012}, "HHHHHHHSSHH"},
      {{1234}, "HHHHSHHSSHH"},
      {{1162, 1163, 1164, 1166, 1165, 1167, 1025, 1168, 1026, 1169, 1027, 1171, 1028, 1170}, "HHHHHHHHHHH"},
  };
  // One panel is laid out again for every type, so each layout must show controls again as well as
  // hide them, not only hide more.
  CDialogManualControl panel{smt::CurrentMachine()};
  for (int type = 0; type <= 10; ++type) {
    smt::CurrentMachine().machineType = type;
    panel.LayoutForMachineModel(-1, false);  // the first argument is not read
    for (const Row& r : rows)
      for (int id : r.ids)
        EXPECT_EQ(Shown(panel, id), r.types[type] == 'S') << "type " << type << " control " << id;
    // Without the conveyor, control 1235 is shown only on types 7 and 8. The call after the loop
    // shows that turning the conveyor on brings it back on type 2.
    EXPECT_EQ(Shown(panel, 1235), type == 7 || type == 8) << "type " << type;
    EXPECT_TRUE(Shown(panel, 1135));
  }
  smt::CurrentMachine().machineType = 2;
  panel.LayoutForMachineModel(2, true);
  EXPECT_TRUE(Shown(panel, 1235));  // the conveyor's information box
}

// The problems of one container: a shown control outside it, or two shown
// controls of it on top of each other; containers inside it in turn.
void CollectPlacementFaults(QWidget* box, const std::string& where, std::vector<std::string>& faults) {
  // Collects only direct child widgets that are neither windows nor hidden, since pop-ups and
  // hidden controls take no room in the container.
  std::vector<QWidget*> kids;
  for (QObject* o : box->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden()) kids.push_back(w);
  for (QWidget* w : kids) {
    // The box's rect() is in its own coordinates and a child's geometry() is in its parent's, so
    // the two are compared in the same frame.
    if (!box->rect().contains(w->geometry()))
      faults.push_back(where + w->objectName().toStdString() + " lies outside " + box->objectName().toStdString());
    // Descends only into group boxes and the widget named JogPad. The path prefix grows one level
    // per step, for example "type 3 bank 1: JogPad/".
    if (qobject_cast<QGroupBox*>(w) || w->objectName() == "JogPad")
      CollectPlacementFaults(w, where + w->objectName().toStdString() + "/", faults);
  }
  // Tests each pair of shown siblings once (j after i). QRect::intersects needs a shared pixel, so
  // controls that merely touch edges do not count as overlapping.
  for (size_t i = 0; i < kids.size(); ++i)
    for (size_t j = i + 1; j < kids.size(); ++j)
      if (kids[i]->geometry().intersects(kids[j]->geometry()))
        faults.push_back(where + kids[i]->objectName().toStdString() + " and " + kids[j]->objectName().toStdString() +
                         " overlap");
}

// On every machine type, with and without the conveyor, and on both banks of
// the eight-head machines: the panel keeps to the main window's 520 px wide
// column, every shown control lies inside its parent, and no two overlap.
TEST_F(JogPanel, EveryMachineTypeFitsItsControlsInsideAndApart) {
  CDialogManualControl panel{smt::CurrentMachine()};
  panel.ApplyLanguageTexts();
  for (int type = 0; type <= 10; ++type)
    for (bool conveyor : {false, true})
      for (int bank : {1, 2}) {
        // Only types 7 and 8 have a second bank, so bank 2 is skipped for every other type.
        if (bank == 2 && type != 7 && type != 8) continue;
        smt::CurrentMachine().machineType = type;
        panel.LayoutForMachineModel(type, conveyor);
        // The bank switch is pressed after the layout, so the geometry is checked in the state the
        // switch leaves behind.
        if (bank == 2) panel.OnHeadGroup();
        const std::string where =
            "type " + std::to_string(type) + (conveyor ? " conveyor" : "") + " bank " + std::to_string(bank) + ": ";
        EXPECT_LE(panel.minimumSizeHint().width(), 520) << where;
        // Forces the 520 px width and activates the layout so the child geometries are computed at
        // once, not left pending until the event loop runs.
        panel.resize(520, panel.minimumSizeHint().height());
        panel.layout()->activate();
        std::vector<std::string> faults;
        CollectPlacementFaults(&panel, where, faults);
        // Reports each fault as its own failure, so one run lists every misplaced control on every
        // type.
        for (const auto& f : faults) ADD_FAILURE() << f;
      }
}

// The second bank of the eight-head machines takes the places of the first;
// the heads of the four-head machines stand left to right.
TEST_F(JogPanel, HeadBanksAndColumnsByMachineType) {
  CDialogManualControl panel{smt::CurrentMachine()};
  // On the four-head types, the first four Z+ buttons must have strictly increasing x positions.
  for (int type : {3, 4, 6, 7, 8}) {
    smt::CurrentMachine().machineType = type;
    panel.LayoutForMachineModel(type, false);
    for (int i = 0; i < 3; ++i)
      EXPECT_LT(panel.Control(jogid::kZPlus[i])->x(), panel.Control(jogid::kZPlus[i + 1])->x()) << type;
  }
  smt::CurrentMachine().machineType = 8;
  panel.LayoutForMachineModel(8, false);
  // On type 8, heads 5 to 8 sit exactly where heads 1 to 4 sit, so the banks are swapped by
  // visibility alone.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(panel.Control(jogid::kZPlus[i + 4])->geometry(), panel.Control(jogid::kZPlus[i])->geometry());
    EXPECT_EQ(panel.Control(jogid::kAMinus[i + 4])->geometry(), panel.Control(jogid::kAMinus[i])->geometry());
  }
}

// The bank switch exchanges the head banks on the eight-head machines,
// picks the platform on the lamp machine and does nothing elsewhere.
TEST_F(JogPanel, HeadGroupSwitchByMachineType) {
  CDialogManualControl panel{smt::CurrentMachine()};
  // Control 1234 is the bank switch. Its label names the bank in use: "5-8" after one press on
  // type 7 and "1-4" after the second.
  auto* sw = static_cast<QPushButton*>(panel.Control(1234));
  smt::CurrentMachine().machineType = 7;
  panel.LayoutForMachineModel(7, false);
  panel.OnHeadGroup();
  EXPECT_EQ(sw->text(), "5-8");
  for (int id : HeadBankControls(2)) EXPECT_TRUE(Shown(panel, id)) << id;
  for (int id : HeadBankControls(1)) EXPECT_FALSE(Shown(panel, id)) << id;
  panel.OnHeadGroup();
  EXPECT_EQ(sw->text(), "1-4");
  for (int id : HeadBankControls(1)) EXPECT_TRUE(Shown(panel, id)) << id;

  // On type 4 the switch selects a second group instead of swapping controls. Both the pad's group
  // and the runtime's group read 2, and with group 2 the Y- button (1148) jogs axis 12 in the
  // negative direction.
  smt::CurrentMachine().machineType = 4;
  panel.LayoutForMachineModel(4, false);
  panel.OnHeadGroup();
  EXPECT_EQ(panel.JogPad().m_nHeadGroup.load(), 2);
  EXPECT_EQ(RuntimeOf(smt::CurrentMachine()).headGroup.load(), 2);
  int axis = -1;
  bool positive = false;
  ASSERT_TRUE(AxisButtonJog(1148, 4, 2, axis, positive));  // Y- drives the second platform
  EXPECT_EQ(axis, 12);
  EXPECT_FALSE(positive);

  // On type 3 the group reads 1 and the label "1-4" after a press, even though type 4 left it at
  // 2.
  smt::CurrentMachine().machineType = 3;
  panel.LayoutForMachineModel(3, false);
  panel.OnHeadGroup();
  EXPECT_EQ(panel.JogPad().m_nHeadGroup.load(), 1);
  EXPECT_EQ(sw->text(), "1-4");
}

// JogEnableStates maps control ids to enabled flags. at() throws for an id missing from the map,
// so each listed id must also be present. With the second argument false, every entry is off
// whatever the type.
TEST_F(JogPanel, EnableTableFollowsMachineTypeAndConveyor) {
  struct Case {
    int type;
    bool autoTransport;
    std::vector<int> on, off;
  };
  const Case cases[] = {
      {3, false, {1058, 1139, 1037, 1039, 1154, 1159, 1227, 1231}, {1234, 1232, 1233}},
      {4, false, {1041, 1162, 1163, 1234}, {1227, 1231, 1233}},
      {7, false, {1043, 1165, 1170, 1234}, {1227, 1231, 1232}},
      {9, false, {1037, 1145}, {1227, 1231, 1234, 1233}},
      {2, true, {1037, 1152}, {1227, 1228, 1231, 1232, 1233, 1234}},
      {0, false, {1058, 1145, 1146}, {1227, 1231, 1234, 1232}},
  };
  for (const Case& c : cases) {
    const auto s = JogEnableStates(c.type, true, c.autoTransport);
    for (int id : c.on) EXPECT_TRUE(s.at(id)) << "type " << c.type << " control " << id;
    for (int id : c.off) EXPECT_FALSE(s.at(id)) << "type " << c.type << " control " << id;
    for (const auto& [id, v] : JogEnableStates(c.type, false, c.autoTransport))
      EXPECT_FALSE(v) << "type " << c.type << " control " << id;
  }

  // Applied to the panel's controls on the window thread.
  CDialogManualControl panel{smt::CurrentMachine()};
  // EnableJogControls applies the table on the window thread, so each check waits for Settle.
  smt::CurrentMachine().machineType = 1;
  panel.LayoutForMachineModel(1, false);
  panel.EnableJogControls(true);
  Settle();
  EXPECT_TRUE(panel.Control(1139)->isEnabled());
  EXPECT_TRUE(panel.Control(1037)->isEnabled());
  EXPECT_FALSE(panel.Control(1233)->isEnabled());
  panel.EnableJogControls(false);
  Settle();
  EXPECT_FALSE(panel.Control(1139)->isEnabled());
}

// The nine keys of ManualControlConfig: read as integers (missing = 0),
// written back with the information switch as the box shows it.
TEST_F(JogPanel, SettingsSectionRoundTrip) {
  // Eight of the section's keys are written and m_S_RunSteps is left out. JogSteps is ordered
  // gear, XY, Z, A, feeder and S, so 2,10,5,7,9 come back with S at 0.
  smt::test::TempDir dir;
  dir.Write("config.ini",
            "[ManualControlConfig]\nm_SpeedGears=2\nm_XY_RunSteps=10\nm_Z_RunSteps=5\nm_A_RunSteps=7\n"
            "m_Feed_RunSteps=9\nm_Feed_Direction=3\nm_ComNumber=4\nm_bShowInformation=1\n");
  {
    CDialogManualControl panel{smt::CurrentMachine()};
    panel.LoadConfig(dir.str());
    EXPECT_EQ(panel.JogPad().Steps(), (JogSteps{2, 10, 5, 7, 9, 0}));  // m_S_RunSteps missing: 0
    EXPECT_EQ(panel.JogPad().m_Feed_Direction.load(), 3);
    EXPECT_EQ(panel.m_ComNumber, 4);
    EXPECT_EQ(panel.StepDisplay(), "XY10,  Z5,  A7,  F9,  S0");
    // The direction button's icon property follows m_Feed_Direction. The second load below shows
    // that an out-of-range side leaves it at 0.
    EXPECT_EQ(panel.Control(1231)->property("sideIcon").toInt(), 385);

    static_cast<QAbstractButton*>(panel.Control(1044))->click();  // switch off
    EXPECT_EQ(panel.m_bShowInformation.load(), 0);
    // After these two menu commands the saved section reads m_S_RunSteps 1 and m_Feed_Direction 0.
    // The other keys keep the values that were loaded, as the reads after the block show.
    panel.OnMenuCommand(33114);  // S fine
    panel.OnMenuCommand(32970);  // east
    // The panel goes out of scope at the end of this block, before the section is read back from
    // the file.
    panel.SaveConfig(dir.str());
  }
  smt::platform::SettingsSection s(smt::platform::ConfigPath(dir.str()), "ManualControlConfig");
  EXPECT_EQ(s.ReadInt("m_bShowInformation"), 0);
  EXPECT_EQ(s.ReadInt("m_S_RunSteps"), 1);
  EXPECT_EQ(s.ReadInt("m_Feed_Direction"), 0);
  EXPECT_EQ(s.ReadInt("m_SpeedGears"), 2);
  EXPECT_EQ(s.ReadInt("m_ComNumber"), 4);

  // A side outside 0..3 leaves the direction button without its icon.
  dir.Write("config.ini", "[ManualControlConfig]\nm_Feed_Direction=7\n");
  // The profile cache is cleared after rewriting the file, so LoadConfig reads m_Feed_Direction=7
  // and not the earlier text.
  smt::platform::ClearProfileCache();
  CDialogManualControl panel{smt::CurrentMachine()};
  panel.LoadConfig(dir.str());
  EXPECT_EQ(panel.Control(1231)->property("sideIcon").toInt(), 0);
}

TEST_F(JogPanel, StepMenusAndGearsSetTheirFamilies) {
  // Each menu command sets only its own family and leaves the others at their default 0. Command
  // 32956 gives gear 2 with XY 10, and 32957 gives gear 3 with XY 1, so gears 0 to 3 pick 1000,
  // 100, 10 and 1.
  smt::settings::SpeedSettings t;  // 1000/100/10/1, Z 500/50/5/1
  struct Case {
    int command;
    JogSteps expected;
  };
  const Case cases[] = {
      {32956, {2, 10, 0, 0, 0, 0}}, {32957, {3, 1, 0, 0, 0, 0}}, {32964, {0, 0, 50, 0, 0, 0}},
      {32959, {0, 0, 0, 1, 0, 0}},  {32969, {0, 0, 0, 0, 1000, 0}}, {33112, {0, 0, 0, 0, 0, 100}},
  };
  for (const Case& c : cases) {
    JogSteps s;
    EXPECT_TRUE(ApplyStepMenuCommand(s, c.command, t)) << c.command;
    EXPECT_EQ(s, c.expected) << c.command;
  }
  // 32970 is not a step command and is refused. Gear 4 lies outside 0 to 3 and leaves the steps
  // untouched, and the gear after 3 wraps round to 0.
  JogSteps s;
  EXPECT_FALSE(ApplyStepMenuCommand(s, 32970, t));
  ApplyGear(s, 4, t);
  EXPECT_EQ(s, JogSteps{});
  EXPECT_EQ(FollowingGear(3), 0);
}

// The boolean adds a line break: "62->Start" with true gives "62->Start\r\n" and "61->End" with
// false has none. When the switch is 0, only the first box drops its lines.
TEST_F(JogPanel, InformationSwitchGatesOnlyTheFirstBox) {
  CDialogManualControl panel{smt::CurrentMachine()};
  panel.m_bShowInformation = 0;
  panel.AppendInfoLine("61->Start", true);
  panel.AppendInfoLine2("62->Start", true);
  EXPECT_EQ(panel.InfoText(), "");
  EXPECT_EQ(panel.InfoText2(), "62->Start\r\n");
  panel.m_bShowInformation = 1;
  panel.AppendInfoLine("61->End", false);
  EXPECT_EQ(panel.InfoText(), "61->End");
}

// Counts the queued calls the window thread is asked to run for an object.
class QueuedCallCounter : public QObject {
 public:
  // Queued invocations reach their receiver as QEvent::MetaCall events. Returning false lets each
  // one still run after it is counted.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MetaCall) ++calls;
    return false;
  }
  int calls = 0;
};

// A run thread's command lines reach both boxes whole and in order, and the
// window thread is woken once per burst that came while it was busy, not
// once per line.
TEST_F(JogPanel, InfoLinesFromAWorkerAreShownInOrderWithOneWakePerBurst) {
  CDialogManualControl panel{smt::CurrentMachine()};
  panel.m_bShowInformation = 1;
  Settle();
  QueuedCallCounter counter;
  // Installed after the first Settle, so calls queued while the panel was being built are not
  // counted.
  panel.installEventFilter(&counter);
  std::string expected1, expected2;
  // Each burst is 50 lines per box from a worker thread that is joined before the events run, so a
  // whole burst is pending when the window thread wakes.
  for (int burst = 0; burst < 3; ++burst) {
    std::thread worker([&] {
      for (int i = 0; i < 50; ++i) {
        const std::string line = std::to_string(burst) + ":" + std::to_string(i) + "->Start";
        // Every seventh line goes without a break and runs into the next one, for example
        // "0:6->Start0:7->Start" followed by a newline.
        panel.AppendInfoLine(line, i % 7 != 6);
        panel.AppendInfoLine2(line, true);
        expected1 += line + (i % 7 != 6 ? "\n" : "");
        expected2 += line + "\n";
      }
    });
    worker.join();
    Settle();
  }
  panel.removeEventFilter(&counter);
  auto shown = [&](const char* name) {
    auto* box = panel.findChild<QPlainTextEdit*>(name);
    return box ? box->toPlainText().toStdString() : std::string("(no box)");
  };
  // The boxes' plain text ends lines with "\n", whereas InfoText2 above returned "\r\n".
  EXPECT_EQ(shown("InfoBox1"), expected1);
  EXPECT_EQ(shown("InfoBox2"), expected2);
  // Three bursts times two boxes gives 6 calls, against 300 if each line woke the window thread.
  EXPECT_EQ(counter.calls, 6) << "one queued call per box and burst";
}

TEST_F(JogPanel, PositionBoxesInPulsesOrMillimetres) {
  CDialogManualControl panel{smt::CurrentMachine()};
  MotionSettings m;
  m.showPulse = false;
  m.xPulse = 100;
  m.aPulse = 10;
  SetMotionSettings(smt::CurrentMachine(), m);
  // In millimetre mode each shown value is pulses divided by that axis's pulses per mm, written
  // with two decimals. X gives 1000 / 100 = "10.00" and A gives -25 / 10 = "-2.50"; an axis passed
  // false keeps an empty box.
  panel.ShowPositions(true, 1000, false, 5, false, 0, true, -25);
  EXPECT_EQ(panel.PositionText(0), "10.00");
  EXPECT_EQ(panel.PositionText(1), "");
  EXPECT_EQ(panel.PositionText(3), "-2.50");
  m.showPulse = true;
  SetMotionSettings(smt::CurrentMachine(), m);
  // In pulse mode the raw counts are shown as integers, without division.
  panel.ShowPositions(true, 1000, true, -5, false, 0, false, 0);
  EXPECT_EQ(panel.PositionText(0), "1000");
  EXPECT_EQ(panel.PositionText(1), "-5");
}

TEST_F(JogPanel, PumpButtonChecksFromCommands) {
  CDialogManualControl panel{smt::CurrentMachine()};
  // Pump 0 sets all eight buttons. Pump 9 changes nothing, as pump 2 stays checked, and pump 3
  // clears only its own button.
  panel.SetPumpButtonCheck(0, true);
  Settle();
  for (int p = 1; p <= 8; ++p) EXPECT_TRUE(panel.PumpChecked(p));
  panel.SetPumpButtonCheck(9, false);
  panel.SetPumpButtonCheck(3, false);
  Settle();
  EXPECT_TRUE(panel.PumpChecked(2));
  EXPECT_FALSE(panel.PumpChecked(3));
}

TEST_F(JogPanel, PumpOutputTable) {
  using V = std::vector<PumpOutput>;
  // Each call returns output and value pairs, some calls two of them and some none. Where the
  // second argument is 7 or 8, the entry carries the last argument, 30; elsewhere it carries 5.
  EXPECT_EQ(PumpOutputs(1, 0, 0, 30), (V{{1, 5}}));
  EXPECT_EQ(PumpOutputs(2, 3, 1, 30), (V{{8, 5}, {2, 5}}));
  EXPECT_EQ(PumpOutputs(4, 3, 2, 30), (V{{8, 5}, {4, 5}}));
  EXPECT_EQ(PumpOutputs(3, 3, 1, 30), (V{{3, 5}}));
  EXPECT_EQ(PumpOutputs(7, 6, 0, 30), V{});
  EXPECT_EQ(PumpOutputs(8, 2, 1, 30), V{});
  EXPECT_EQ(PumpOutputs(8, 7, 0, 30), (V{{39, 30}}));
  EXPECT_EQ(PumpOutputs(8, 8, 2, 30), (V{{47, 30}}));
  EXPECT_EQ(PumpOutputs(2, 7, 1, 30), (V{{33, 30}}));
}

TEST_F(JogPanel, RoomTableOfTheJogAxes) {
  // Worked X cases: from 2500 toward the 10000 limit in steps of 1000, the room is 7500 / 1000,
  // truncated to 7; going negative gives 2500 / 1000 = 2. Worked Y cases: at -1000 with limit
  // -8000, positive steps of 1000 have 1 repetition of room and negative ones have 7000 / 1000 =
  // 7. Zero steps give 0.
  JogContext c;
  c.xLimit = 10000;
  c.yLimit = -8000;
  c.zLimit = -3000;
  c.eastLimit = 5000;
  JogPositions p;
  p.x = 2500;
  p.y = -1000;
  p.z = {-100, 0, 0, 0, -400, 0, 0, -1000};
  struct Case {
    int axis, steps, type, group;
    bool liftOnce;
    int expected;
  };
  const Case cases[] = {
      {0, 1000, 0, 1, false, 7},   {0, -1000, 0, 1, false, 2},  {1, 1000, 0, 1, false, 1},
      {1, -1000, 0, 1, false, 7},  {2, 500, 0, 1, false, 5},    {2, -500, 0, 1, false, 6},
      {10, 100, 6, 1, false, 4},   {10, 100, 0, 1, false, 0},   {10, -1000, 0, 1, false, -5},
      {11, 100, 0, 1, true, 1},    {13, 100, 0, 1, false, 1000}, {12, 100, 4, 2, false, 0},
      {9, 100, 4, 1, false, 0},    {39, 500, 7, 1, false, 2},   {39, -500, 7, 1, false, 4},
      {5, 10, 9, 1, false, 1},     {14, 10, 2, 1, false, 1000}, {0, 0, 0, 1, false, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(JogRepetitions(k.axis, k.steps, k.type, k.group, k.liftOnce, c, p), k.expected)
        << "axis " << k.axis << " steps " << k.steps << " type " << k.type;
}

TEST_F(JogPanel, FeederPadTable) {
  JogContext c;
  c.openLength = 3;
  c.closeLength = 2;
  c.eastLiftPulse = 12.9;
  c.northLiftPulse = 10;
  // Button 1227 with 0 jogs axis 13 forward for closeLength times eastLiftPulse, 2 x 12.9 = 25.8,
  // which becomes 25.
  const FeederPadAction east = FeederPadJog(1227, 0, false, c);
  EXPECT_TRUE(east.any);
  EXPECT_EQ(east.axis, 13);
  EXPECT_TRUE(east.positive);
  EXPECT_EQ(east.steps, 25);  // 2 mm x 12.9, truncated
  EXPECT_FALSE(east.repeat);
  // With 3, button 1228 turns output 6 off and repeats a negative jog on axis 9.
  const FeederPadAction north = FeederPadJog(1228, 3, false, c);
  EXPECT_EQ(north.outputOff, 6);
  EXPECT_EQ(north.axis, 9);
  EXPECT_FALSE(north.positive);
  EXPECT_TRUE(north.repeat);
  // The release press moves axis 12 forward by 2 x northLiftPulse 10 = 20 steps.
  const FeederPadAction release = FeederPadJog(1231, 3, true, c);
  EXPECT_EQ(release.outputOff, 6);
  EXPECT_EQ(release.axis, 12);
  EXPECT_TRUE(release.positive);
  EXPECT_EQ(release.steps, 20);
  // With 1 as the second argument, none of the five pad buttons acts.
  for (int id : {1227, 1228, 1229, 1230, 1231}) EXPECT_FALSE(FeederPadJog(id, 1, false, c).any);
}

TEST_F(JogPanel, MenusCarryTheirTextsAndStates) {
  CDialogManualControl panel{smt::CurrentMachine()};
  auto findAction = [](QMenu* m, int command) -> QAction* {
    for (QAction* a : m->findChildren<QAction*>())
      if (a->data().toInt() == command) return a;
    return nullptr;
  };
  smt::CurrentMachine().machineType = 2;
  // Menu items are found by the command id stored in each action's data, searching submenus too.
  // Each menu is owned here through unique_ptr.
  std::unique_ptr<QMenu> menu(panel.BuildPanelMenu(nullptr));
  ASSERT_NE(findAction(menu.get(), 32971), nullptr);
  EXPECT_FALSE(findAction(menu.get(), 32971)->isEnabled());  // south is always greyed
  EXPECT_EQ(findAction(menu.get(), 32954)->text().toStdString(), "XY 快速定位");
  EXPECT_EQ(findAction(menu.get(), 33329)->text().toStdString(), "识别Mark1到Mark2");
  const auto tops = menu->actions();
  EXPECT_TRUE(tops.at(3)->isEnabled());

  smt::CurrentMachine().machineType = 7;
  menu.reset(panel.BuildPanelMenu(nullptr));
  // Counts greyed submenus at the top level only; type 7 greys exactly three.
  int greyed = 0;
  for (QAction* a : menu->actions())
    if (a->menu() && !a->isEnabled()) ++greyed;
  EXPECT_EQ(greyed, 3);  // feeder steps, S steps and the feeder side

  // The reset menu's texts and enabled states follow the machine type: type 4 names X2, Y2 and
  // glue resets, and type 7 relabels 32988 and greys it.
  smt::CurrentMachine().machineType = 4;
  std::unique_ptr<QMenu> reset(panel.BuildResetMenu(nullptr));
  EXPECT_EQ(findAction(reset.get(), 32988)->text().toStdString(), "X2轴复位");
  EXPECT_EQ(findAction(reset.get(), 32986)->text().toStdString(), "Y2轴复位");
  EXPECT_EQ(findAction(reset.get(), 32989)->text().toStdString(), "点胶复位");
  EXPECT_TRUE(findAction(reset.get(), 32989)->isEnabled());
  EXPECT_FALSE(findAction(reset.get(), 32987)->isEnabled());

  smt::CurrentMachine().machineType = 7;
  reset.reset(panel.BuildResetMenu(nullptr));
  EXPECT_EQ(findAction(reset.get(), 32988)->text().toStdString(), "东面送料复位");
  EXPECT_FALSE(findAction(reset.get(), 32988)->isEnabled());
}

TEST_F(JogPanel, TextsComeFromTheLanguageFileWithChineseDefaults) {
  // There are 93 default texts. The English file overrides one key, every other key falls back to
  // its Chinese default, and ApplyLanguageTexts carries the override to button 1038.
  EXPECT_EQ(JogPanelTexts::Defaults().size(), 93u);
  smt::test::TempDir dir;
  dir.Write("English.ini", "[ManualControlConfig]\nManualControl.c_SolenoidSalve3=Vacuum 3\n"
                           "ManualControl.c_CoordinatesShow=Absolute      Relative\n");
  CDialogManualControl panel{smt::CurrentMachine()};
  panel.LoadLanguage(dir.str(), "English");
  panel.ApplyLanguageTexts();
  EXPECT_EQ(panel.Texts()["c_SolenoidSalve3"], "Vacuum 3");
  EXPECT_EQ(panel.Texts()["c_SolenoidSalve4"], "真空泵 4");
  EXPECT_EQ(static_cast<QPushButton*>(panel.Control(1038))->text().toStdString(), "Vacuum 3");
  EXPECT_EQ(panel.Texts()["c_Message_19"], "手动获得MARK点值不在-3到3mm以内，此操作无效 !");
}

// --- manual Mark offsets -------------------------------------------------

class MarkOffsets : public JogPanel {
 protected:
  // The offsets' owners as the test plays them.
  class Owners : public ManualMarkOwners {
   public:
    // A test double for the offsets' owners that reads and writes the fixture's fields.
    // CurrentBoard always succeeds, ConvertPointToSteps records its four arguments, and of the
    // busy checks only the feed thread's can be made busy.
    explicit Owners(MarkOffsets& t) : t_(t) {}
    bool CurrentBoard(MarkBoard& b) override {
      b = t_.board;
      return true;
    }
    MarkOffsetValues Offsets() override { return t_.values; }
    void StoreOffsets(const MarkOffsetValues& v) override { t_.values = v; }
    void ConvertPointToSteps(double a, double b, double c, double d) override { t_.converted.push_back({a, b, c, d}); }
    int PartRowCount() override { return t_.rows; }
    std::string EmptyListText() override { return "请先导入贴片文件 !"; }
    bool SmtThreadBusy() override { return false; }
    bool FeedThreadBusy() override { return t_.feedBusy; }
    bool ConveyorThreadBusy() override { return false; }
    void OpenMarkCamera() override {}
    void SetAlignmentBase(const MarkBoard&) override {}
    void AlignBoardMarks() override { ++t_.aligned; }

   private:
    MarkOffsets& t_;
  };

  void SetUp() override {
    JogPanel::SetUp();
    // The port is connected in SetUp and disconnected in TearDown, so the shared machine never
    // keeps pointing at the owners of a finished test.
    ManualMarkPortOf(smt::CurrentMachine()).Connect(&owners);
    // The fields are read by CameraAt as origin (10, 20). The tests find Mark 1 at (5, 6) and Mark
    // 2 at (50, 40) from that origin.
    board = {10, 20, 5, 6, 50, 40};
    smt::CurrentMachine().curX = 0;
    smt::CurrentMachine().curY = 0;
  }
  void TearDown() override {
    ManualMarkPortOf(smt::CurrentMachine()).Disconnect();
    smt::CurrentMachine().curX = smt::CurrentMachine().curY = 0;
    JogPanel::TearDown();
  }
  // Puts the camera at (x, y) mm from the origin with 100 pulses per mm and
  // no camera offset.
  void CameraAt(double x, double y) {
    // CameraAt(5, 6) gives curX = (5 + 10) x 100 = 1500 and curY = (6 + 20) x 100 = 2600.
    smt::CurrentMachine().curX = static_cast<int32_t>(std::lround((x + board.originX) * 100));
    smt::CurrentMachine().curY = static_cast<int32_t>(std::lround((y + board.originY) * 100));
  }
  MarkCameraGeometry geometry{100, 100, 0, 0};
  const std::string refusal = "手动获得MARK点值不在-3到3mm以内，此操作无效 !";
  MarkBoard board;
  MarkOffsetValues values;
  std::vector<std::array<double, 4>> converted;
  int rows = 3;
  bool feedBusy = false;
  std::atomic<int> aligned{0};
  Owners owners{*this};
};

TEST_F(MarkOffsets, CameraOverMark1GivesZeroOffsets) {
  // The preset Mark 2 offset shows that taking Mark 1 also clears Mark 2's offset, with one point
  // converted.
  values.m_dMark2OffsetX = 1.5;
  CameraAt(5, 6);
  EXPECT_TRUE(TakeMarkOffset(smt::CurrentMachine(), 1, refusal, geometry));
  EXPECT_EQ(values.m_bManualMarkOffset, 1);
  EXPECT_EQ(values.m_dMark1OffsetX, 0.0);
  EXPECT_EQ(values.m_dMark1OffsetY, 0.0);
  EXPECT_EQ(values.m_dMark2OffsetX, 0.0);
  ASSERT_EQ(converted.size(), 1u);
  EXPECT_TRUE(messages.service.Texts().empty());
}

TEST_F(MarkOffsets, LimitsAreInclusiveAndARefusalKeepsWhatWasTaken) {
  // X is exactly 3 mm off and still accepted. For Y, (4.76544 + 20) x 100 rounds to 2477 pulses,
  // so the offset comes out as -1.23.
  CameraAt(5 + 3.0, 6 - 1.23456);
  EXPECT_TRUE(TakeMarkOffset(smt::CurrentMachine(), 1, refusal, geometry));
  EXPECT_NEAR(values.m_dMark1OffsetX, 3.0, 1e-9);
  EXPECT_NEAR(values.m_dMark1OffsetY, -1.23, 1e-12);  // kept to four decimals
  EXPECT_EQ(RoundTo4(-1.23456), -1.2346);

  // Mark 2 refused in X: Mark 1 and the flag stay.
  smt::CurrentMachine().curX = static_cast<int32_t>((50 + 10) * 100) + 301;  // 3.01 mm off
  smt::CurrentMachine().curY = (40 + 20) * 100;
  EXPECT_FALSE(TakeMarkOffset(smt::CurrentMachine(), 2, refusal, geometry));
  EXPECT_EQ(messages.service.Texts(), std::vector<std::string>{refusal});
  EXPECT_EQ(values.m_bManualMarkOffset, 1);
  EXPECT_NEAR(values.m_dMark1OffsetX, 3.0, 1e-9);
  EXPECT_EQ(converted.size(), 1u);

  // The offset just past the limit is refused as well.
  EXPECT_NEAR(CameraPositionMm(100000, 0, 0, 300001), 3.00001, 1e-12);
  EXPECT_FALSE(OffsetInRange(3.00001));
  EXPECT_TRUE(OffsetInRange(-3.0));

  // The reset goes through the owners and clears the flag and the offsets.
  ResetMarkOffsets(smt::CurrentMachine());
  EXPECT_EQ(values.m_bManualMarkOffset, 0);
  EXPECT_EQ(values.m_dMark1OffsetX, 0.0);
}

TEST_F(MarkOffsets, MarkToMarkRefusesAnEmptyListAndBusyThreads) {
  CDialogManualControl panel{smt::CurrentMachine()};
  // With an empty part list the empty-list text comes first. A busy feed thread is reported in the
  // information box instead of a message. Offline, as SetUp leaves the machine, the command is
  // refused with a message, and after these refusals no alignment has run and the machine is not
  // left busy.
  rows = 0;
  panel.OnMenuCommand(33329);
  EXPECT_EQ(messages.service.Texts(), std::vector<std::string>{"请先导入贴片文件 !"});
  rows = 2;
  feedBusy = true;
  messages.service.Clear();
  panel.OnMenuCommand(33329);
  EXPECT_EQ(panel.InfoText(), "Feed thread is busy !");
  EXPECT_TRUE(messages.service.Texts().empty());
  feedBusy = false;
  panel.OnMenuCommand(33329);  // offline
  EXPECT_EQ(messages.service.Texts(), std::vector<std::string>{"Machine is not connection !"});
  EXPECT_EQ(aligned.load(), 0);
  EXPECT_FALSE(smt::CurrentMachine().machineBusy.load());
}
