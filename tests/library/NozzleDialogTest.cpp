// The nozzle library dialog and the seat editor without the machine.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "platform/RangeRefusal.h"
#include "platform/TextFieldCheck.h"
#include "LibraryTestSupport.h"
#include "core/MachineState.h"
#include "library/CDialogNozzleEdit.h"
#include "library/CDialogNozzleList.h"
#include "platform/ListFile.h"
#include "platform/MessageService.h"
#include "platform/SettingsSection.h"

using namespace smt::library;

namespace {

// Fixture that loads a two-row library, numbered 1 and 2 with notes A and B, into a scratch folder
// and records every message the dialogs would show. Tests rely on row 0 holding number 1 and row 1
// holding number 2.
class NozzleDialog : public ::testing::Test {
 protected:
  // Nozzle state is reset before scales and strategy are set, so each test starts from the same
  // seats and heads. Machine type 2 gives two head choices, as the head-choice table below shows.
  void SetUp() override {
    dir = librarytest::ScratchDir("nozzledlg");
    // The list file and the NozzleListConfig settings land in this folder, which is where later
    // checks read them back.
    env.appDir = dir.string();
    // OK hands the built row strings to this vector, which the tests compare with the library's
    // own rows and with the file.
    env.frameRows = &frameRows;
    librarytest::ResetNozzleState();
    librarytest::UseScales(100, 100, 100);
    librarytest::UseStrategy(1, 1, 0);
    // Cells are spelt with four decimals, the form the library writes, so a store after an
    // unchanged read gives the same text.
    lib.ReadRows({{"1", "10.0000", "-20.0000", "-1.0000", "10.0000", "-20.0000", "-3.0000", "40", "A"},
                        {"2", "30.0000", "-20.0000", "-1.0000", "30.0000", "-20.0000", "-3.0000", "40", "B"}});
    smt::CurrentMachine().machineType = 2;
  }
  // The machine and its nozzle state outlive the test, so the strategy source, the nozzle state
  // and the machine type are put back here for the next test.
  void TearDown() override {
    SetNozzleStrategySource(smt::CurrentMachine(), {});
    librarytest::ResetNozzleState();
    smt::CurrentMachine().machineType = 0;
  }
  // Rows copied from the first until there are `count`.
  void AddCopiesOfTheFirstRow(int count) {
    // Every row is read again through ReadRows, not appended, so copies pass the library's own
    // reading. A count no larger than the current row count changes nothing.
    std::vector<NozzleRow> cells;
    for (const auto& r : lib.Rows()) cells.push_back(r.cells);
    while (static_cast<int>(cells.size()) < count) cells.push_back(cells[0]);
    // With the fixture's two rows, a count of 8 adds six copies of row 0, each numbered 1.
    lib.ReadRows(cells);
  }
  // An editor run that sets fields and confirms.
  std::function<bool(CDialogNozzleEdit&)> Confirm(std::map<std::string, std::string> values) {
    // The map is captured by copy so the editor can run after Confirm returns. Fields are typed in
    // the map's key order, and the editor's accept result becomes the runEditor answer that tells
    // the list whether to take the row.
    return [values](CDialogNozzleEdit& e) {
      for (const auto& [k, v] : values) e.Edit(k)->setText(QString::fromStdString(v));
      return e.TryAccept();
    };
  }
  std::filesystem::path dir;
  std::vector<std::string> frameRows;
  CDialogNozzleList::Environment env;
  NozzleLibrary lib;
  // Messages are recorded instead of shown. Answers queued with QueueAnswer are handed to the
  // questions in order.
  smt::platform::ScopedRecordingMessages messages;
};

}  // namespace

// Head counts do not grow with the type number, and types 4, 6 and 9 give no head at all.
TEST_F(NozzleDialog, HeadChoicesFollowTheMachineType) {
  struct Case {
    int type;
    size_t heads;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 2}, {10, 2}, {3, 4}, {7, 8}, {8, 8}, {4, 0}, {6, 0}, {9, 0}};
  // A fresh dialog is built for each case, so each count comes from that dialog's own
  // construction.
  for (const auto& c : cases) {
    smt::CurrentMachine().machineType = c.type;
    CDialogNozzleList d(lib, smt::CurrentMachine(), env);
    EXPECT_EQ(static_cast<size_t>(d.HeadCombo()->count()), c.heads) << "type " << c.type;
  }
}

// With this strategy, opening moves nozzle 1 from seat 0 onto head 0. Row 0 gets the empty-seat
// icon (UserRole 1), and the head label shows the number.
TEST_F(NozzleDialog, KeptNozzleOfTheStrategyShowsOnOpening) {
  librarytest::UseStrategy(1, 0, 1);
  CDialogNozzleList d(lib, smt::CurrentMachine(), env);
  EXPECT_EQ(d.HeadLabel(1)->text().toStdString(), "1");
  EXPECT_EQ(d.List()->item(0, 0)->data(Qt::UserRole).toInt(), 1) << "empty-seat icon";
  EXPECT_EQ(d.List()->item(1, 0)->data(Qt::UserRole).toInt(), 0);
  EXPECT_FALSE(smt::CurrentMachine().Part<smt::library::NozzleState>().seats.HasNozzle(0));
  EXPECT_EQ(smt::CurrentMachine().Part<smt::library::NozzleState>().headNozzle[0].load(), 1);
}

// Eight rows: six seats worth of rows plus two more. Add, delete and the magazine box are disabled
// while the distance edit stays enabled.
TEST_F(NozzleDialog, SixSeatLibraryOnlyModifiesAndOffersTheMenuForTheFirstSixRows) {
  librarytest::UseStrategy(1, 0, 0);
  AddCopiesOfTheFirstRow(8);
  CDialogNozzleList d(lib, smt::CurrentMachine(), env);
  EXPECT_FALSE(d.AddButton()->isEnabled());
  EXPECT_FALSE(d.DeleteButton()->isEnabled());
  EXPECT_FALSE(d.MagazineBox()->isEnabled());
  EXPECT_TRUE(d.DistanceEdit()->isEnabled());
  // Add does nothing here: the row count stays at 8.
  d.OnAdd();
  EXPECT_EQ(d.List()->rowCount(), 8);
  // Index 6 is the seventh row. It gets no menu and no message, while index 5, the sixth, gets the
  // menu.
  d.OnSelectRow(6);
  EXPECT_FALSE(d.SeatMenuAllowed());
  EXPECT_TRUE(messages.service.Texts().empty()) << "row 7 just gets no menu";
  d.OnSelectRow(5);
  EXPECT_TRUE(d.SeatMenuAllowed());
  d.OnSelectRow(-1);
  EXPECT_FALSE(d.SeatMenuAllowed());
  d.OnModify();
  // The two identical texts come from the calls made after the list was still empty at index 6.
  // The last of them is OnModify with no row selected.
  EXPECT_EQ(messages.service.Texts(), (std::vector<std::string>{"请选择行 !", "请选择行 !"}));
}

TEST_F(NozzleDialog, AddAndModifyRebuildTheRowsAndOkStoresEverything) {
  CDialogNozzleList d(lib, smt::CurrentMachine(), env);
  // Only x, y, number, note and vacuum are typed. The added row shows x 50.12346 rounded to
  // 50.1235, the unset Z cells as 0.0000, and the entrance copying the seat.
  d.runEditor = Confirm({{"number", "3"}, {"x", "50.12346"}, {"y", "-20"}, {"note", "C"}, {"vacuum", "35"}});
  d.OnAdd();
  ASSERT_EQ(lib.Count(), 3);
  const NozzleRow added{"3", "50.1235", "-20.0000", "0.0000", "50.1235", "-20.0000", "0.0000", "35", "C"};
  EXPECT_EQ(lib.Row(2).cells, added) << "entrance follows the seat as typed; formats";
  // Adding leaves the seats clean, while modifying row 0 below marks them dirty.
  EXPECT_FALSE(lib.m_bSeatsDirty);
  d.OnSelectRow(0);
  d.runEditor = Confirm({{"x", "12"}, {"note", "A2"}});
  d.OnModify();
  EXPECT_EQ(lib.Row(0).cells[1], "12.0000");
  ASSERT_TRUE(lib.Record(0).has_value());
  EXPECT_EQ(lib.Record(0)->x, 12.0) << "the library keeps the modified row as read";
  EXPECT_TRUE(lib.m_bSeatsDirty);
  d.DistanceEdit()->setEnabled(true);
  d.DistanceEdit()->setText("0.5");
  // 0.5 is outside 1..100, so OK is refused with the distance box's label and range, and nothing
  // is written.
  EXPECT_FALSE(d.TryAccept());
  EXPECT_EQ(messages.service.Texts().back(), "“出入位置延伸”：请输入一个介于 1 和 100 之间的数。");
  EXPECT_FALSE(smt::platform::SettingsSection(smt::platform::ConfigPath(dir.string()), "NozzleListConfig")
                   .Has("m_Delay"))
      << "settings are not written when a value is out of range";
  d.DistanceEdit()->setText("25");
  d.DelayEdit()->setText("300");
  // With both boxes in range, OK stores the rows three ways: the frame's rows, the list file and
  // the delay setting.
  ASSERT_TRUE(d.TryAccept());
  EXPECT_EQ(frameRows, lib.BuildRowStrings());
  EXPECT_EQ(smt::platform::ReadListFile(dir / kNozzleFileName, false).rows, frameRows);
  // Seat 0 is expected at 1200 after row 0's X was changed to 12.
  EXPECT_EQ(smt::CurrentMachine().Part<smt::library::NozzleState>().seats.Get(0).nX, 1200) << "OK recomputes the seats";
  NozzleLibrary reread;
  reread.LoadConfig(dir.string());
  EXPECT_EQ(reread.Settings().m_Delay, 300);
}

// The change delay is taken while it is typed, but only as a whole number in
// 0..10000: anything else leaves the delay in use, and OK refuses the box by
// its label and range before the list file or the settings are written.
TEST_F(NozzleDialog, ADelayThatIsNoNumberInItsRangeIsNeverTaken) {
  // Settings are copied, changed and set back, so the delay in use is 250 before the dialog opens.
  auto s = lib.Settings();
  s.m_Delay = 250;
  lib.SetSettings(s);
  CDialogNozzleList d(lib, smt::CurrentMachine(), env);
  // A valid distance leaves the delay as the only box OK can refuse.
  d.DistanceEdit()->setText("25");
  const auto nozzleFile = dir / kNozzleFileName;
  // Each text fails a different way: words, trailing letters, nan and inf, overflow, a negative
  // number, one past the top, a fraction, an empty box, hex, and a number too long.
  for (const char* text : {"ten", "12abc", "nan", "inf", "1e400", "-1", "10001", "2.5", "", "0x10", "99999999999"}) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    d.DelayEdit()->setText(QString::fromUtf8(text));
    EXPECT_EQ(lib.Settings().m_Delay, 250) << "taken while typed";
    // The log is cleared before OK so exactly one refusal is counted for each text.
    messages.service.Clear();
    EXPECT_FALSE(d.TryAccept());
    ASSERT_EQ(messages.service.Texts().size(), 1u);
    EXPECT_NE(messages.service.Texts()[0].find("0 和 10000"), std::string::npos) << messages.service.Texts()[0];
    EXPECT_EQ(lib.Settings().m_Delay, 250);
    // Nothing is stored before the refusals start and OK never gets past one, so the list file
    // must still be missing.
    EXPECT_FALSE(std::filesystem::exists(nozzleFile)) << "the list was written";
    EXPECT_FALSE(smt::platform::SettingsSection(smt::platform::ConfigPath(dir.string()), "NozzleListConfig")
                     .Has("m_Delay"));
  }
  // Both ends of the range are taken, as is a number with spaces around it; std::stoi skips the
  // leading space, so the expectation is 300. The last text typed, 300, is what OK saves.
  for (const char* text : {"0", "10000", " 300 "}) {
    d.DelayEdit()->setText(QString::fromUtf8(text));
    EXPECT_EQ(lib.Settings().m_Delay, std::stoi(text)) << text;
  }
  ASSERT_TRUE(d.TryAccept());
  NozzleLibrary reread;
  reread.LoadConfig(dir.string());
  EXPECT_EQ(reread.Settings().m_Delay, 300);
}

// A full library of kSeatCount rows: add refuses with one message without ever running the editor,
// whose comma expression would count a run.
TEST_F(NozzleDialog, AddStopsAtNineteenSeatsAndDeleteLeavesSeatState) {
  AddCopiesOfTheFirstRow(kSeatCount);
  CDialogNozzleList d(lib, smt::CurrentMachine(), env);
  int runs = 0;
  d.runEditor = [&](CDialogNozzleEdit&) { return ++runs, true; };
  d.OnAdd();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(lib.Count(), kSeatCount);
  EXPECT_EQ(messages.service.Texts().size(), 1u);
  smt::CurrentMachine().Part<smt::library::NozzleState>().headNozzle[0] = 2;
  d.OnSelectRow(1);
  // Deleting row 1, the original number 2, leaves head 0 holding nozzle 2, because delete does not
  // touch head state.
  d.OnDelete();
  EXPECT_EQ(lib.Count(), kSeatCount - 1);
  EXPECT_EQ(smt::CurrentMachine().Part<smt::library::NozzleState>().headNozzle[0].load(), 2);
}

TEST_F(NozzleDialog, HeadStateAndColumnTextReachTheList) {
  CDialogNozzleList d(lib, smt::CurrentMachine(), env);
  // The widget text is spoiled first, to show that setting the head state rewrites it from the
  // row's number, 2.
  d.List()->item(1, 0)->setText("7");
  d.SetHeadNozzleState(2, 1, true);
  EXPECT_EQ(d.List()->item(1, 0)->text().toStdString(), "2");
  EXPECT_EQ(d.List()->item(1, 0)->data(Qt::UserRole).toInt(), 1);
  EXPECT_EQ(d.HeadLabel(2)->text().toStdString(), "2");
  d.SetHeadNozzleState(2, 1, false);
  EXPECT_EQ(d.HeadLabel(2)->text().toStdString(), "0");
  EXPECT_EQ(d.List()->item(1, 0)->data(Qt::UserRole).toInt(), 0);
  // Row 40 does not exist, so this call changes nothing.
  d.SetHeadNozzleState(0, 40, true);  // out of range: nothing
  // Column 7 is the vacuum. Setting it writes the text into every row, the read record and the
  // widget item.
  d.SetColumnValue(7, 55);
  EXPECT_EQ(d.ListRows()[0][7], "55");
  EXPECT_EQ(d.ListRows()[1][7], "55");
  EXPECT_EQ(d.Rows()[1].record->vacuum, 55);
  EXPECT_EQ(d.List()->item(1, 7)->text().toStdString(), "55");
  // Column 3 is the pick height, spelt with four decimals as the file keeps it.
  d.SetColumnValue(3, -2.5);
  EXPECT_EQ(d.ListRows()[0][3], "-2.5000");
  EXPECT_DOUBLE_EQ(d.Rows()[0].record->pickHeight, -2.5);
}

TEST_F(NozzleDialog, EditorRefusesInOrderAndKeepsItsOwnNumber) {
  NozzleEditFields f{2, "B", 30, -20, -1, 30, -20, -3, 40};
  CDialogNozzleEdit::Environment e;
  e.appDir = dir.string();
  // Only number 1 counts as taken, so the editor's own number 2 is accepted.
  e.numberTaken = [](int n) { return n == 1; };
  CDialogNozzleEdit d(f, smt::CurrentMachine(), e);
  d.Edit("number")->setText("1");
  EXPECT_FALSE(d.TryAccept());
  d.Edit("number")->setText("2");
  d.Edit("entranceX")->setText("31");
  // Checks run in order. The taken number is refused first; then X differing from entrance X asks
  // a question, and No refuses; then with Yes, an empty note is refused.
  messages.service.QueueAnswer(smt::platform::MsgAnswer::No);
  EXPECT_FALSE(d.TryAccept());
  d.Edit("note")->setText("");
  messages.service.QueueAnswer(smt::platform::MsgAnswer::Yes);
  EXPECT_FALSE(d.TryAccept());
  EXPECT_EQ(messages.service.Texts(),
            (std::vector<std::string>{"吸嘴座名称已存在，请修改 !", "吸嘴座X坐标不一致，确定吗 ?",
                                      "吸嘴座X坐标不一致，确定吗 ?", "吸嘴备注不能为空 !"}));
  // A TAB or a line end would split the row: refused, naming the field.
  for (const char* note : {"B\tC", "B\nC", "B\rC"}) {
    messages.service.Clear();
    d.Edit("note")->setText(note);
    EXPECT_FALSE(d.TryAccept()) << note;
    ASSERT_EQ(messages.service.Texts().size(), 1u) << note;
    EXPECT_EQ(messages.service.Texts()[0],
              smt::platform::CellTextRefusalText(smt::platform::FieldLabelOf(d.Edit("note")), note[1]));
  }
  // Quotes and commas are allowed in the note. Accepting writes the fields back into f, entrance X
  // 31 included.
  d.Edit("note")->setText("B \"C\", D");
  messages.service.QueueAnswer(smt::platform::MsgAnswer::Yes);
  ASSERT_TRUE(d.TryAccept());
  EXPECT_DOUBLE_EQ(f.entranceX, 31);
  EXPECT_EQ(f.note, "B \"C\", D");
}

TEST_F(NozzleDialog, EditorSeatFieldsFeedTheEntranceAndTheMagazineLocksIt) {
  NozzleEditFields f{1, "A", 10, -20, -1, 11, -21, -3, 40};
  CDialogNozzleEdit::Environment e;
  e.appDir = dir.string();
  {
    // Opening shows f's entrance X formatted as 11.0000. Typing the seat Y copies its text,
    // unformatted, into entrance Y.
    CDialogNozzleEdit d(f, smt::CurrentMachine(), e);
    EXPECT_EQ(d.Edit("entranceX")->text().toStdString(), "11.0000");
    d.Edit("y")->setText("-5.5");
    EXPECT_EQ(d.Edit("entranceY")->text().toStdString(), "-5.5");
  }
  // With nineteenSeat set, entrance X is locked and shows the seat X of 10, not f's 11.
  e.nineteenSeat = true;
  CDialogNozzleEdit d(f, smt::CurrentMachine(), e);
  EXPECT_FALSE(d.Edit("entranceX")->isEnabled());
  EXPECT_EQ(d.Edit("entranceX")->text().toStdString(), "10.0000");
}

TEST_F(NozzleDialog, UnifyAsksAndWritesTheFieldIntoEveryRow) {
  NozzleEditFields f{1, "A", 10, -20, -1.5, 10, -20, -3, 40};
  std::vector<std::pair<int, double>> columns;
  CDialogNozzleEdit::Environment e;
  e.appDir = dir.string();
  e.setColumnValue = [&](int c, double v) { columns.emplace_back(c, v); };
  CDialogNozzleEdit d(f, smt::CurrentMachine(), e);
  // The first queued answer, No, goes to the pick-height question, so no column is written. The
  // second, Yes, makes the vacuum box write 45 into column 7.
  messages.service.QueueAnswer(smt::platform::MsgAnswer::No);
  d.UnifyBox(CDialogNozzleEdit::Unify::PickHeight)->setChecked(true);
  messages.service.QueueAnswer(smt::platform::MsgAnswer::Yes);
  d.Edit("vacuum")->setText("45");
  d.UnifyBox(CDialogNozzleEdit::Unify::Vacuum)->setChecked(true);
  // Clearing asks nothing, which is why only two texts are recorded.
  d.UnifyBox(CDialogNozzleEdit::Unify::Vacuum)->setChecked(false);  // clearing does nothing
  EXPECT_EQ(columns, (std::vector<std::pair<int, double>>{{7, 45.0}}));
  EXPECT_EQ(messages.service.Texts().size(), 2u);
}

// The Z limit and the Z scale are changed for this test only through the shared settings.
TEST_F(NozzleDialog, ZCaptureAndToZRefuseOutsideTheTravel) {
  librarytest::UseBasic([](smt::settings::BasicSettings& b) { b.m_Z_Limit = -20; });
  librarytest::UseScales(100, 100, 1000);
  NozzleEditFields f{1, "A", 10, -20, -1, 10, -20, -3, 40};
  CDialogNozzleEdit::Environment e;
  e.appDir = dir.string();
  CDialogNozzleEdit d(f, smt::CurrentMachine(), e);
  smt::CurrentMachine().curZ[0] = -1;
  d.OnCapture(CDialogNozzleEdit::Capture::EntranceZ);
  EXPECT_EQ(d.Edit("entranceZ")->text().toStdString(), "-0.0011");
  // A positive Z is refused with a message, and the pick height keeps its text.
  smt::CurrentMachine().curZ[0] = 1;
  d.OnCapture(CDialogNozzleEdit::Capture::PickZ);
  EXPECT_EQ(messages.service.Texts(), std::vector<std::string>{"Z 位置错误 !"});
  EXPECT_EQ(d.Edit("pickHeight")->text().toStdString(), "-1.0000");
  d.Edit("entranceZ")->setText("0.5");
  // A positive entrance Z refuses the move to Z, with the negative-value message.
  EXPECT_FALSE(d.OnPad(CDialogNozzleEdit::Pad::ToZ, true));
  EXPECT_EQ(messages.service.Texts().back(), "该数值应为负数 !");
  // curZ is machine state that TearDown does not reset, so it is put back here.
  smt::CurrentMachine().curZ[0] = 0;
}

// The "number already taken" check asks the rows the list keeps, read once
// when the list opened: a row whose other cells do not read still holds its
// number, a damaged number holds none, the row being modified does not
// count against itself, and what the widget shows plays no part.
TEST_F(NozzleDialog, NumberTakenAsksTheTypedRows) {
  std::vector<NozzleRow> cells;
  for (const auto& r : lib.Rows()) cells.push_back(r.cells);
  // " 003" still reads as number 3 though its X cell fails. "4x" holds no number though its other
  // cells read.
  cells.push_back({" 003", "x", "-20.0000", "-1.0000", "50.0000", "-20.0000", "-3.0000", "40", "C"});
  cells.push_back({"4x", "70.0000", "-20.0000", "-1.0000", "70.0000", "-20.0000", "-3.0000", "40", "D"});
  lib.ReadRows(cells);
  CDialogNozzleList d(lib, smt::CurrentMachine(), env);
  ASSERT_EQ(d.Rows().size(), 4u);
  EXPECT_FALSE(d.Rows()[2].record.has_value());
  EXPECT_EQ(d.Rows()[2].number, 3);
  EXPECT_FALSE(d.Rows()[3].number.has_value());
  // The widget shows 9, but row 1 still holds 2, so 9 counts as free.
  d.List()->item(1, 0)->setText("9");  // the widget's text is not the row
  struct Case {
    int selected;  // row being modified, -1 adding
    std::string number;
    bool taken;
  } cases[] = {{0, "2", true}, {0, "3", true}, {0, "1", false}, {0, "4", false}, {0, "9", false},
               {1, "2", false}, {-1, "1", true}, {-1, "3", true}, {-1, "5", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.selected) + " number " + c.number);
    bool refused = false;
    // The editor always answers false, so the list is unchanged between cases. Only a first
    // message equal to the taken-number text counts as a refusal.
    d.runEditor = [&](CDialogNozzleEdit& e) {
      e.Edit("number")->setText(QString::fromStdString(c.number));
      messages.service.Clear();
      const bool ok = e.TryAccept();
      refused = !ok && !messages.service.Texts().empty() && messages.service.Texts()[0] == "吸嘴座名称已存在，请修改 !";
      return false;  // the list stays as it is
    };
    if (c.selected >= 0) {
      d.OnSelectRow(c.selected);
      d.OnModify();
    } else {
      d.OnAdd();
    }
    EXPECT_EQ(refused, c.taken);
  }
  // A row holds the nozzle of its seat once a head reports it.
  d.SetHeadNozzleState(1, 3, true);
  EXPECT_EQ(d.Rows()[3].number, 4);
  EXPECT_EQ(d.List()->item(3, 0)->text().toStdString(), "4");
  // A damaged row is kept as read and named when it is opened.
  d.OnSelectRow(2);
  messages.service.Clear();
  // Opening damaged row 2 gives one message naming the X cell. The row keeps its "x" as read.
  d.OnModify();
  ASSERT_EQ(messages.service.Texts().size(), 1u);
  EXPECT_NE(messages.service.Texts()[0].find("X"), std::string::npos) << messages.service.Texts()[0];
  EXPECT_EQ(d.ListRows()[2][1], "x");
}

// The library's rows reach the list as read (no second reading); a seat
// move on a row whose numbers did not read names the row's problem and
// starts nothing, whatever the machine's state.
TEST_F(NozzleDialog, SeatMoveOnADamagedRowNamesItsProblem) {
  lib.ReadRows({{"1", "10.0000", "-20.0000", "-1.0000", "10.0000", "-20.0000", "-3.0000", "40", "A"},
                {"2", "30.0000", "-20.0000", "-1.0000", "30.0000", "inf", "-3.0000", "40", "B"}});
  CDialogNozzleList d(lib, smt::CurrentMachine(), env);
  ASSERT_EQ(d.Rows().size(), 2u);
  // The dialog shows the library's problem text unchanged rather than reading the row a second
  // time.
  EXPECT_EQ(d.Rows()[1].problem, lib.Row(1).problem);
  ASSERT_FALSE(d.Rows()[1].problem.empty());
  // Each of the four operations shows only that problem and leaves the machine idle.
  for (int op : {0, 1, 2, 3}) {
    SCOPED_TRACE(op);
    smt::CurrentMachine().machineBusy = false;
    messages.service.Clear();
    d.OnSelectRow(1);
    d.OnNozzleOp(op);
    EXPECT_EQ(messages.service.Texts(), std::vector<std::string>{lib.Row(1).problem});
    EXPECT_FALSE(smt::CurrentMachine().machineBusy) << "nothing started";
  }
  EXPECT_NE(lib.Row(1).problem.find("entrance Y"), std::string::npos) << lib.Row(1).problem;
  EXPECT_NE(lib.Row(1).problem.find("line 2"), std::string::npos) << lib.Row(1).problem;
  // The good row goes on to the machine checks (off line here).
  messages.service.Clear();
  // Row 0 reads well, so it reaches the machine checks and stops at the connection message.
  smt::CurrentMachine().connected = false;
  d.OnSelectRow(0);
  d.OnNozzleOp(1);
  EXPECT_EQ(messages.service.Texts(), std::vector<std::string>{"Machine is not connection !"});
}
