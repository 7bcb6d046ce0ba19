// The part list panel's windows under the offscreen platform: context menu
// states, labels of the current board, the find dialog, the PCB editor's
// take-position buttons and mark checks, the drop-down lists dialog.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "platform/NumberEdit.h"
#include "PartListTestSupport.h"
#include "job/CDialogDropDownParameter.h"
#include "job/CDialogFind.h"
#include "job/CDialogPCBEdit.h"
#include "support/PartListHooks.h"
#include "job/CDialogPartList.h"
#include "job/CurrentBoard.h"
#include "job/DropDownLists.h"
#include "settings/SettingsStores.h"
#include "platform/TextCodec.h"
#include <algorithm>
#include <fstream>

using namespace smt::job;
using namespace smt::job::testing;

namespace {

// Walks the menu's actions recursively and keys each action that carries data by that integer.
// Each submenu is keyed by a negative number, minus the count of entries so far minus one, so its
// key cannot clash with positive action ids: with an empty map the first submenu gets -1, and if
// it adds two ids the next submenu gets -4. Actions with neither a submenu nor data are skipped,
// and a later equal id overwrites an earlier one.
std::map<int, bool> MenuStates(QMenu* m) {
  std::map<int, bool> out;
  for (QAction* a : m->actions()) {
    if (a->menu()) {
      out[-static_cast<int>(out.size()) - 1] = a->menu()->isEnabled();
      for (auto [id, on] : MenuStates(a->menu())) out[id] = on;
    } else if (a->data().isValid()) {
      out[a->data().toInt()] = a->isEnabled();
    }
  }
  return out;
}

// Tests here change the shared machine's type, so TearDown puts it back to 0. The recording
// messages field collects shown texts, which tests read through messages.service.Texts().
class PanelTest : public ::testing::Test {
 protected:
  void TearDown() override { smt::CurrentMachine().machineType = 0; }
  smt::platform::ScopedRecordingMessages messages;
};

TEST_F(PanelTest, PlacementMenuStatesFollowTheMachineType) {
  CDialogPartList panel{smt::CurrentMachine()};
  for (int type : {0, 4}) {
    smt::CurrentMachine().machineType = type;
    // The menu is built again after each type change, since the enabled states are fixed when it
    // is built.
    auto menu = panel.BuildContextMenu(RowKind::Placement);
    auto s = MenuStates(menu.get());
    const bool lamp = type == 4;
    EXPECT_EQ(s[32868], !lamp);  // copy
    EXPECT_EQ(s[33127], !lamp);  // copy and paste
    EXPECT_EQ(s[32782], !lamp);
    EXPECT_EQ(s[32783], !lamp);
    // No copy has been made in this panel, so this entry stays disabled for both types.
    EXPECT_FALSE(s[32869]);  // nothing copied
    const QMenu* dual = nullptr;
    for (QAction* a : menu->actions())
      if (a->menu() && a->text() == "双点胶XY操作") dual = a->menu();
    ASSERT_NE(dual, nullptr);
    EXPECT_EQ(dual->isEnabled(), lamp);
  }
}

// The panel cell and the boards done, in the language the panel loaded from
// the shipped files; a switch of language shows the next label in the new one.
TEST_F(PanelTest, CurrentBoardLabelsByLanguage) {
  const std::string shipped = std::string(SMT_SOURCE_DIR) + "/resources/lang/job";
  CDialogPartList panel{smt::CurrentMachine()};
  auto& job = panel.Job();
  job = SampleJob(3);
  panel.LoadLanguage(shipped, "Chinese");
  // The first language is loaded before the board, so the first labels already come out in it.
  panel.LoadCurrentBoard(0);  // 2 x 3 with the last cell skipped
  EXPECT_EQ(panel.BoardLabel().toStdString(), "主板A拼板：第 1 行第 1 列");
  EXPECT_EQ(panel.CountLabel().toStdString(), "数量：5 × 3");
  panel.LoadLanguage(shipped, "English");
  // Row and column arrive counting from 0 and are shown counting from 1: (1, 0, 7) becomes row 2,
  // column 1, count 7. The board name is read at each call, so the second call picks up "B".
  panel.UpdatePanelProgressLabel(1, 0, 7);
  job.pcbs.m_strCurPcbName = "B";
  panel.UpdatePanelProgressLabel(1, 0, 7);
  EXPECT_EQ(panel.BoardLabel().toStdString(), "BArray：Row 2 Col 1");
  EXPECT_EQ(panel.CountLabel().toStdString(), "Count： 7");
  panel.LoadLanguage(shipped, "German");
  panel.UpdatePanelProgressLabel(0, 0, 9);
  EXPECT_EQ(panel.BoardLabel().toStdString(), "BNutzen：Zeile 1 Spalte 1");
  EXPECT_EQ(panel.CountLabel().toStdString(), "Fertig： 9");
  // No count: the count shown stays.
  panel.UpdatePanelProgressLabel(0, 1, 0);
  EXPECT_EQ(panel.BoardLabel().toStdString(), "BNutzen：Zeile 1 Spalte 2");
  EXPECT_EQ(panel.CountLabel().toStdString(), "Fertig： 9");
  // A language without a file shows the built-in texts.
  panel.LoadLanguage(shipped, "French");
  panel.UpdatePanelProgressLabel(0, 1, 4);
  EXPECT_EQ(panel.BoardLabel().toStdString(), "B拼板：第 1 行第 2 列");
  EXPECT_EQ(panel.CountLabel().toStdString(), "完成数： 4");
}

TEST_F(PanelTest, FindDialogNextOnlyAfterFind) {
  CDialogPartList panel{smt::CurrentMachine()};
  panel.Job().placementRows = {Placement(1, 0, 0, "0", "R1"), Placement(2, 0, 0, "0", "C4")};
  CDialogFind& f = panel.FindDialog();
  f.show();
  // Next stays disabled until a find has been run.
  EXPECT_FALSE(f.NextButton()->isEnabled());
  f.TextBox()->setText("C4");
  f.OnFind();
  EXPECT_TRUE(f.NextButton()->isEnabled());
  // The match is the second row, and both boxes show their positions counting from 1.
  EXPECT_EQ(f.RowBox()->text(), "2");
  EXPECT_EQ(f.ColBox()->text(), "5");
  f.hide();
}

// The dispensing and drill lists and the find dialog are made the first time
// they are reached; made then, in either order, they show what they would
// have shown made at start: the selection the work holds, the lists' tab
// order, the language loaded before.
TEST_F(PanelTest, ListsAndDialogsMadeOnFirstUseMatchThoseMadeAtStart) {
  // A private folder with a one-section English file, so the find dialog's title and Next text can
  // be checked against known words.
  const auto dir = smt::job::testing::TempDir("firstuse");
  {
    std::ofstream f(dir / "English.ini", std::ios::binary);
    f << "[FindConfig]\r\nFind.c_Find=Find\r\nFind.c_Next=Next\r\n";
  }
  // Each run uses a fresh panel, so the drill and dispensing views are each built by whichever
  // getter reaches them first.
  for (const bool drillFirst : {false, true}) {
    SCOPED_TRACE(drillFirst ? "drill list made first" : "dispensing list made first");
    CDialogPartList panel{smt::CurrentMachine()};
    for (int i = 0; i < 4; ++i)
      panel.Job().dispenseRows.push_back(
          ShownDispenseOf(std::to_string(i + 1) + "\t1\t2\t-2.5\tYes\t1.5\t2\t10\t20\t30\t点\t\t\t\t\t"));
    panel.LoadLanguage(dir.string(), "English");
    // The selection is set on the logic before any dispensing view exists, so the view built later
    // must pick it up.
    panel.Logic().SetSelectedRanges(RowKind::Dispense, {{1, 2}});
    QTableView* drill = drillFirst ? panel.DrillView() : nullptr;
    QTableView* dispense = panel.DispenseView();
    if (!drill) drill = panel.DrillView();
    std::vector<int> selected;
    for (const QModelIndex& ix : dispense->selectionModel()->selectedRows()) selected.push_back(ix.row());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{1, 2}));
    // Tab goes placement, dispensing, drill.
    auto nextList = [](QWidget* w) {
      // Steps along the focus chain past widgets that are not table views and returns the next
      // list, or null at the end.
      for (w = w->nextInFocusChain(); w && !qobject_cast<QTableView*>(w); w = w->nextInFocusChain()) {
      }
      return w;
    };
    EXPECT_EQ(nextList(panel.PlacementView()), dispense);
    EXPECT_EQ(nextList(dispense), drill);
    // The object names stay the same whichever view was built first.
    EXPECT_EQ(dispense->objectName(), "c_1001");
    EXPECT_EQ(drill->objectName(), "c_1002");
    panel.Job().SetVisible(VisibleList::Drill);
    EXPECT_EQ(panel.VisibleView(), drill);
    panel.Job().SetVisible(VisibleList::Placement);
    EXPECT_EQ(panel.VisibleView(), panel.PlacementView());
    EXPECT_EQ(panel.FindDialog().windowTitle().toStdString(), "Find");
    EXPECT_EQ(panel.FindDialog().NextButton()->text().toStdString(), "Next");
  }
}

TEST_F(PanelTest, PcbEditorTakesPositionsAndKeepsTheMarkInterlocks) {
  smt::settings::PulseSettings p;
  p.m_X_Pulse = 1000;
  p.m_Y_Pulse = 1000;
  // The pulse settings are stored before the panel is made, so the editor works from 1000 pulses
  // per unit; they are cleared again at the end because the store is shared by the machine.
  smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.SetPulse(p);
  CDialogPartList panel{smt::CurrentMachine()};
  smt::testing::FillPanelHooks(panel);
  CDialogPCBEdit& ed = panel.PcbEditor();
  smt::CurrentMachine().curX = 10000;
  smt::CurrentMachine().curY = 0;
  ed.OnTakePosition(1233);
  ed.OnTakePosition(1234);
  EXPECT_DOUBLE_EQ(static_cast<smt::platform::NumberEdit*>(ed.Control("c_1103"))->value(), 10.0001);
  EXPECT_DOUBLE_EQ(static_cast<smt::platform::NumberEdit*>(ed.Control("c_1104"))->value(), 0.0);

  auto* enable = static_cast<QCheckBox*>(ed.Control("c_1105"));
  auto* manual = static_cast<QCheckBox*>(ed.Control("c_1111"));
  auto* each = static_cast<QCheckBox*>(ed.Control("c_1256"));
  enable->setChecked(true);
  manual->setChecked(true);
  each->setChecked(true);
  // Unchecking the enable box clears the other two, and clicking them afterwards leaves them
  // unchecked while it stays off.
  enable->click();  // unchecked: the other two follow
  EXPECT_FALSE(manual->isChecked());
  EXPECT_FALSE(each->isChecked());
  manual->click();
  each->click();
  EXPECT_FALSE(manual->isChecked());
  EXPECT_FALSE(each->isChecked());

  double& shown = smt::testing::PanelCamera().lastBox;  // a 480-line live image
  shown = 0;
  auto* zoom = static_cast<smt::platform::NumberEdit*>(ed.Control("c_1119"));
  auto* box = static_cast<smt::platform::NumberEdit*>(ed.Control("c_1051"));
  zoom->setValue(10);
  // A zoom of 10 with a box of 50 is rejected with a message and the camera is not asked. A box of
  // 40 gives 400 pixels, which fits, so the camera receives 40.
  box->setValue(50);  // 500 pixels
  EXPECT_EQ(messages.service.Texts().back(), "参数太大 !");
  EXPECT_EQ(shown, 0);
  box->setValue(40);
  EXPECT_EQ(shown, 40);
  // Zoom is disabled here, and only OnUnlockVisualZoom enables it again.
  EXPECT_FALSE(zoom->isEnabled());
  ed.OnUnlockVisualZoom();
  EXPECT_TRUE(zoom->isEnabled());

  ed.OnImportFile();  // no current board
  EXPECT_EQ(messages.service.Texts().back(), "请选择Pcb板 !");
  smt::CurrentMachine().curX = 0;
  smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.SetPulse({});
}

TEST_F(PanelTest, DropDownCancelKeepsThePanelBoxChangeButNotTheLists) {
  smt::job::SetDropDownLists(smt::CurrentMachine(), {"R1\t", "", "", ""});
  CDialogPartList panel{smt::CurrentMachine()};
  CDialogDropDownParameter dlg{smt::CurrentMachine()};
  // Stands in for the panel's own boxes: an item added on the first tab is added to the panel's
  // combo at once.
  dlg.panelBox = [&](int tab, const std::string& rm, const std::string& add) {
    if (tab == 0 && !add.empty()) panel.ChoiceCombo(1085)->addItem(QString::fromStdString(add));
    (void)rm;
  };
  dlg.InitLists();
  dlg.EditBox()->setText("U9");
  dlg.OnAddItem();
  EXPECT_EQ(dlg.List(0)->item(0)->text(), "U9");
  // Cancelling keeps the combo change that was already made, but the machine's stored lists keep
  // their old first entry.
  dlg.reject();
  EXPECT_EQ(panel.ChoiceCombo(1085)->findText("U9"), 0);
  EXPECT_EQ(smt::job::DropDownLists(smt::CurrentMachine())[0], "R1\t");
}

}  // namespace

namespace {

// There is no fixture here, so the machine type is set by hand and put back to 0 at the end.
TEST(PanelDrillCsv, SmtDisOnTheDrillMachineImportsTheChosenFile) {
  smt::platform::ScopedRecordingMessages messages;
  smt::CurrentMachine().machineType = 9;
  const auto dir = smt::job::testing::TempDir("drillcsv");
  {
    std::ofstream f(dir / "holes.csv", std::ios::binary);
    // The file is written in GBK, the encoding the import reads.
    f << smt::platform::Utf8ToGbk("名称,直径,中心 X,中心 Y,中心 Z,\r\n圆,0.5,1,2,-1,\r\n");
  }
  CDialogPartList panel{smt::CurrentMachine()};
  // Replaces the file chooser, so OnSmtDis imports the named file without a dialog.
  panel.chooseDrillCsv = [&] { return QString::fromStdString((dir / "holes.csv").string()); };
  panel.OnSmtDis();
  ASSERT_EQ(panel.Job().drillRows.size(), 1u);
  EXPECT_EQ(panel.Job().drillRows[0].Cell(5), "-1");
  EXPECT_EQ(panel.Job().visible, smt::job::VisibleList::Drill);
  panel.chooseDrillCsv = [&] { return QString::fromStdString((dir / "missing.csv").string()); };
  panel.OnSmtDis();
  // The missing file produces exactly one message, and the earlier import produced none.
  EXPECT_EQ(messages.service.Texts().size(), 1u);
  smt::CurrentMachine().machineType = 0;
}

}  // namespace
