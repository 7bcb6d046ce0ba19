// The editors and the run reach their neighbours in the program as the
// shell builds it: the feeder editor, the part editors, the calibration
// tasks' board values, the camera table's angles and the run mode.
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "core/Machine.h"
#include "ShellFixture.h"
#include "library/LibraryLists.h"
#include "feeder/CDialogFeedGroup.h"
#include "job/CToolBarPartControl.h"
#include "job/RunControl.h"
#include "vision/CDialogCameraEdit.h"
#include "app/CommandIds.h"
#include "feeder/CDialogFeedEdit.h"
#include "feeder/FeederEditFields.h"
#include "feeder/FeederTable.h"
#include "feeder/FeederServices.h"
#include "job/CDialogImportFile.h"
#include "job/CDialogPCBEdit.h"
#include "job/CSMTDoc.h"
#include "job/CDialogPartEditSmt.h"
#include "job/JobRows.h"
#include "library/PackLibrary.h"
#include "run/RunServices.h"
#include "run/StrategySettings.h"
#include "settings/CDialogSetBasic.h"
#include "settings/SettingsStores.h"
#include "vision/CDialogCameraList.h"

namespace {

// One feeder group "G" with tape feeders W1 and W2 (package "0603").
std::vector<std::string> FeederLines() {
  // Builds one tab-joined feeder line of 30 cells: every cell starts as "0" and only the named
  // cells get real values, so the line ends with a tab and any cell the reader takes by number
  // still has something to parse.
  auto row = [](const std::string& number) {
    std::vector<std::string> c(30, "0");
    c[smt::feeder::kCellNumber] = number;
    c[smt::feeder::kCellPackage] = "0603";
    c[smt::feeder::kCellValue] = "10k";
    c[smt::feeder::kCellHead] = "1";
    c[smt::feeder::kCellCamera] = "No/Camera 1";
    c[smt::feeder::kCellFly] = "No/60/80";
    c[smt::feeder::kCellFeedMode] = "集中飞达";
    c[smt::feeder::kCellFeedCount] = "1";
    c[smt::feeder::kCellLength] = "1.6";
    c[smt::feeder::kCellWidth] = "0.8";
    c[smt::feeder::kCellSpeed] = "No/";
    std::string line;
    for (const auto& x : c) line += x + "\t";
    return line;
  };
  // The loader reads these lines in this order: group header, group line, the two feeder rows,
  // then two lines of zeros. W1 becomes list row 0 and W2 row 1, which EditRow0 and the icon
  // checks in later tests rely on.
  return {"1\tG\t", "G\t\t2\t", row("W1"), row("W2"), "0\t0\t0\t0\t0\t0\t", "0\t0\t0\t0\t0\t0\t"};
}

// A 16-cell placement row with cells 0 to 3 and 7 set directly and the feeder and vision cells set
// by name. Vision starts as "No" so a test can see the feeder editor turn it to "Yes". Cell 11
// stays empty, so a later "" shows the editor left the row alone.
smt::job::ListRow PlacementRow(const std::string& feeder) {
  smt::job::ListRow r(16);
  r.cells[0] = "1";
  r.cells[1] = "5";
  r.cells[2] = "5";
  r.cells[3] = "0";
  r.cells[7] = "Yes";
  r.cells[smt::job::kSmtFeeder] = feeder;
  r.cells[smt::job::kSmtVision] = "No";
  return r;
}

// Each test calls StartView first; EditRow0 and the view pointer depend on the frame and the
// feeder list it sets up.
class OperatorShell : public ShellTest {
 protected:
  CSMTView& StartView(int machineType = 0) {
    CMainFrame& f = Start();
    // The machine type is set on the running machine after Start and before the feeders load, so
    // editors opened later see it. Tests 99 and 170 pass 2; the rest keep the default 0.
    smt::CurrentMachine().machineType = machineType;
    view = f.view();
    // Two vision cameras in the camera table.
    f.Lists().cameraRows = smt::vision::ReadCameraRows({"Camera 1\t", "Camera 2\t"}, "config_camera.fig");
    auto lines = FeederLines();
    // EXPECT rather than ASSERT, so a failed load is reported but the test still runs against
    // whatever the list holds.
    EXPECT_TRUE(view->m_pFeedList->LoadFromLines(lines));
    return *view;
  }
  // The feeder editor opened on row 0 as the list's edit command opens it.
  CDialogFeedEdit& EditRow0() {
    CDialogFeedList* list = view->m_pFeedList;
    // The selected row is set before LoadEditFromRow so the editor and the list agree on which row
    // the editor writes back to.
    list->m_nSelectedRow = 0;
    list->LoadEditFromRow(0);
    CDialogFeedEdit* e = list->Editor();
    // OnInitDialog is called directly instead of running the dialog modally, so the tests can
    // drive its widgets without an event loop. Calling EditRow0 again re-runs it, which is how
    // test 170 sees the changed strategy.
    e->OnInitDialog();
    return *e;
  }
  // Null until StartView; every helper and test dereferences it after that.
  CSMTView* view = nullptr;
};

}  // namespace

TEST_F(OperatorShell, FeederEditorKeepsSideAndVisionAsTwoChoicesAndRewritesTheRowsThatUseTheFeeder) {
  CSMTView& v = StartView(2);
  v.m_pPartList->Job().placementRows = {smt::job::ShownPlacementOf(PlacementRow("W1")), smt::job::ShownPlacementOf(PlacementRow("W2"))};
  CDialogFeedEdit& e = EditRow0();
  ASSERT_TRUE(e.SideButton(smt::feeder::kSideW)->isChecked());
  // Vision choice 1 is the one that later writes "Yes" into the vision cell of the placement rows
  // that use W1.
  e.VisionButton(1)->click();
  EXPECT_TRUE(e.SideButton(smt::feeder::kSideW)->isChecked()) << "choosing vision must keep the side";
  e.SideButton(smt::feeder::kSideE)->click();
  EXPECT_TRUE(e.VisionButton(1)->isChecked()) << "choosing the side must keep the vision mode";
  // The side goes back to W before OK, so the only changes written are the vision mode and the
  // value.
  e.SideButton(smt::feeder::kSideW)->click();
  e.Edit("value")->setText("4k7");
  // OnOK writes the edited feeder back and rewrites the placement rows whose feeder cell is W1.
  // Here that is row 0, whose cell 11 takes the new value "4k7".
  e.OnOK();
  EXPECT_FALSE(e.checkFailed);
  EXPECT_TRUE(messages.service.Texts().empty()) << messages.service.Texts().front();
  const auto& rows = v.m_pPartList->Job().placementRows;
  EXPECT_EQ(rows[0].Cell(smt::job::kSmtVision), "Yes");
  EXPECT_EQ(rows[0].Cell(11), "4k7");
  EXPECT_EQ(rows[1].Cell(11), "") << "a row of another feeder is left alone";
}

TEST_F(OperatorShell, FeederEditorUpdatesThePackageLibraryItselfAndTakesTheCameraPanelLight) {
  CSMTView& v = StartView();
  std::vector<std::string> packs = {"0603\t1.6\t0.8\t0.5\t1\t2\t3\t4\tCamera 1\tNo\tNo\t1\tNo\t\t\t集中飞达\t1\t200\t0\t0\t0\t0\t0\t0\t0\t0\t\t\t"};
  // The package lines go both into the frame's lists and into the machine's package library. The
  // check below reads the library, so OnUpdatePack must write there and not only into the frame's
  // copy.
  v.frame()->Lists().packRows = packs;
  smt::library::ThePackLibrary(smt::CurrentMachine()).LoadTable(packs);
  v.m_pSetView->m_Light_Contrast = 77;
  v.m_pSetView->m_Light_Brightness = 155;
  CDialogFeedEdit& e = EditRow0();
  // GetData copies the camera panel's light into the editor: contrast 77 and brightness 155, as
  // set just above.
  e.Button("GetData")->click();
  EXPECT_EQ(e.Edit("contrast")->text(), "77");
  EXPECT_EQ(e.Edit("brightness")->text(), "155");
  e.Edit("length")->setText("2.5");
  // The library row stores length 2.5 with four decimals as "2.5000", and column 4 takes the
  // contrast 77 taken from the panel.
  e.OnUpdatePack();
  ASSERT_FALSE(smt::library::ThePackLibrary(smt::CurrentMachine()).m_PackRows.empty());
  const auto& row = smt::library::ThePackLibrary(smt::CurrentMachine()).m_PackRows[0];
  EXPECT_EQ(row[1], "2.5000") << "the package dialog shows the library's own rows";
  EXPECT_EQ(row[4], "77");
}

// Choosing a package in the feeder editor takes its values through the
// package row reader: a package whose line cannot be read is named (file,
// line, field) and nothing of it reaches the feeder's fields; a good one
// fills them.
TEST_F(OperatorShell, FeederEditorNamesAPackageLineThatCannotBeReadAndTakesNothingOfIt) {
  CSMTView& v = StartView();
  // The second line's field 23 holds -1e400, which overflows a double, so the row reader rejects
  // that line; the first line is well formed.
  const std::vector<std::string> packs = {
      "0603\t1.6000\t0.8000\t0.5000\t11\t22\t3\t4\tCamera 1\tNo\tNo\t1\tNo\t\t\t集中飞达\t1\t200\t0\t0\t0\t0\t0\t0.0000\t0.0000\t0.0000\t\t\t",
      "0805\t2.0000\t1.2500\t0.6000\t33\t44\t5\t6\tCamera 1\tNo\tNo\t1\tNo\t\t\t集中飞达\t1\t200\t0\t0\t0\t0\t0\t-1e400\t0.0000\t0.0000\t\t\t"};
  v.frame()->Lists().packRows = packs;
  smt::library::ThePackLibrary(smt::CurrentMachine()).LoadTable(packs);
  CDialogFeedEdit& e = EditRow0();
  QComboBox* box = e.Combo("package");
  ASSERT_GE(box->findText("0805"), 0);
  const QString lengthBefore = e.Edit("length")->text();
  const QString contrastBefore = e.Edit("contrast")->text();
  box->setCurrentIndex(box->findText("0805"));
  // setCurrentIndex alone does not emit textActivated in Qt, so the test emits it as an operator's
  // pick would.
  emit box->textActivated("0805");
  ASSERT_FALSE(messages.service.Texts().empty());
  EXPECT_NE(messages.service.Texts().back().find("File \"config_pack.fig\", line 2, field \"pick height\": \"-1e400\""),
            std::string::npos)
      << messages.service.Texts().back();
  EXPECT_EQ(e.Edit("length")->text(), lengthBefore);
  EXPECT_EQ(e.Edit("contrast")->text(), contrastBefore);
  // The count is saved so the good 0603 pick can be shown to add no message while it fills length
  // "1.60" (two decimals) and contrast "11" from column 4.
  const size_t told = messages.service.Texts().size();
  box->setCurrentIndex(box->findText("0603"));
  emit box->textActivated("0603");
  EXPECT_EQ(messages.service.Texts().size(), told);
  EXPECT_EQ(e.Edit("length")->text(), "1.60");
  EXPECT_EQ(e.Edit("contrast")->text(), "11");
}

TEST_F(OperatorShell, FeederEditorOffersNozzlesAsHeadsWithAutomaticNozzleChange) {
  StartView(2);
  // Strategy returns a value copy, so each change reaches the machine only through SetStrategy.
  smt::run::SmtStrategy s = smt::run::Strategy(smt::CurrentMachine());
  s.m_AutoChangeNozzle = 1;
  smt::run::SetStrategy(smt::CurrentMachine(), s);
  CDialogFeedEdit& e = EditRow0();
  // With automatic nozzle change on, the head box offers 6 entries; with it off (below), 2.
  EXPECT_EQ(e.Combo("head")->count(), 6);
  s.m_AutoChangeNozzle = 0;
  smt::run::SetStrategy(smt::CurrentMachine(), s);
  CDialogFeedEdit& again = EditRow0();
  EXPECT_EQ(again.Combo("head")->count(), 2);
}

TEST_F(OperatorShell, PartEditorTakesPositionsFromTheShownBoardOriginAndSpeaksTheWindowLanguage) {
  CSMTView& v = StartView();
  auto pulse = *smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.Pulse();
  // At 100 pulses per unit, X is 12345 / 100 = 123.45, less origin 10, about 113.45; Y is -1500 /
  // 100 = -15, less origin -5, giving -10. The expected strings hold the editor's four-decimal
  // text.
  pulse.m_X_Pulse = 100;
  pulse.m_Y_Pulse = 100;
  smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.SetPulse(pulse);
  auto& fields = v.m_pPartList->PcbEditor().Fields();
  fields.originX = 10;
  fields.originY = -5;
  smt::CurrentMachine().curX = 12345;
  smt::CurrentMachine().curY = -1500;
  CDialogPartEditSmt& editor = v.m_pPartList->SmtEditor();
  editor.OnTakeX();
  editor.OnTakeY();
  EXPECT_EQ(editor.Box(1005)->text(), "113.4501");
  EXPECT_EQ(editor.Box(1006)->text(), "-10.0001");
  smt::CurrentMachine().curX = 0;
  smt::CurrentMachine().curY = 0;
  // No board shown: the camera take refuses in the window's language.
  dir.Write("English.ini", "[PartListConfig]\nPartList.c_Message_06=No PCB found !\n");
  v.ReloadLanguage("English");
  editor.OnCameraX();
  ASSERT_FALSE(messages.service.Texts().empty());
  EXPECT_EQ(messages.service.Texts().back(), "No PCB found !");
}

TEST_F(OperatorShell, RunAnglesComeFromTheCameraTable) {
  CSMTView& v = StartView();
  // The first and second camera records' Correction_A values are what the run's vision service
  // reports as its two angle offsets.
  v.m_pCameraList->m_Camera_first.Correction_A = 1.5;
  v.m_pCameraList->m_Camera_second.Correction_A = -0.25;
  // Asserted first because the next line dereferences the connection.
  ASSERT_TRUE(smt::run::Services(smt::CurrentMachine()).vision.connected());
  const auto [a1, a2] = smt::run::Services(smt::CurrentMachine()).vision->CameraAngleOffsets();
  EXPECT_DOUBLE_EQ(a1, 1.5);
  EXPECT_DOUBLE_EQ(a2, -0.25);
}

TEST_F(OperatorShell, CalibrationTasksSeeTheShownBoardsMarkValues) {
  CSMTView& v = StartView();
  auto& job = v.m_pPartList->Job();
  job.pcbs.Add("B1");
  smt::job::PcbRecord* rec = job.pcbs.Find("B1");
  ASSERT_NE(rec, nullptr);
  rec->m_dVisualZoom = 25;
  rec->m_dVisualBox = 3.5;
  rec->m_nLightContrast = 90;
  rec->m_nLightBrightness = 120;
  // Naming B1 as the shown board is what makes BoardMark return B1's zoom, box and light values.
  job.shownPcbName = "B1";
  ASSERT_TRUE(v.m_pCameraList->neighbours.connected());
  const BoardMarkView b = v.m_pCameraList->neighbours->BoardMark();
  EXPECT_DOUBLE_EQ(b.visualZoom, 25);
  EXPECT_DOUBLE_EQ(b.visualBox, 3.5);
  EXPECT_EQ(b.contrast, 90);
  EXPECT_EQ(b.brightness, 120);
}

TEST_F(OperatorShell, RecentJobsAreOfferedInTheFileMenuAcrossRestarts) {
  CSMTView& v = StartView();
  CMainFrame* f = v.frame();
  using smt::app::cmd::kFileMru1;
  EXPECT_FALSE(f->Action(kFileMru1)->isEnabled()) << "no job yet";
  const auto a = dir.path() / "a.smt";
  const auto b = dir.path() / "b.smt";
  // b is saved last, so it takes the first recent entry and a moves to the second.
  ASSERT_TRUE(v.m_pDocument->OnSaveDocument(a));
  ASSERT_TRUE(v.m_pDocument->OnSaveDocument(b));
  EXPECT_TRUE(f->Action(kFileMru1)->isEnabled());
  EXPECT_TRUE(f->Action(kFileMru1)->text().endsWith(QString::fromStdString(b.string())));
  EXPECT_TRUE(f->Action(kFileMru1 + 1)->text().endsWith(QString::fromStdString(a.string())));
  // With two jobs, the third recent entry is hidden.
  EXPECT_FALSE(f->Action(kFileMru1 + 2)->isVisible());

  app->ExitInstance();
  // The profile cache is cleared so the restarted frame reads the recent list from what
  // ExitInstance stored, not from memory.
  smt::platform::ClearProfileCache();
  CMainFrame& again = Start();
  EXPECT_TRUE(again.Action(kFileMru1)->text().endsWith(QString::fromStdString(b.string())));
  // The second entry opens that job; a job that is gone leaves the list.
  again.Action(kFileMru1 + 1)->trigger();
  EXPECT_TRUE(again.StatusPaneText(1).contains("a.smt"));
  std::filesystem::remove(b);
  again.Action(kFileMru1 + 1)->trigger();  // a.smt is first now, b.smt second
  EXPECT_EQ(again.m_recent.Paths(), std::vector<std::string>{a.string()});
}

TEST_F(OperatorShell, PcbAndStrategyButtonsExplainThemselvesInTheStatusBar) {
  CSMTView& v = StartView();
  // The tool bar is found by its object name; the buttons are then taken by their ids.
  auto* bar = v.m_pPartList->findChild<CToolBarPartControl*>("c_370");
  ASSERT_NE(bar, nullptr);
  QAction* pcb = bar->Button(smt::job::kBtnPcbEdit);
  QAction* strategy = bar->Button(smt::job::kBtnStrategy);
  EXPECT_EQ(pcb->toolTip().toStdString(), "PCB板的操作");
  EXPECT_EQ(strategy->toolTip().toStdString(), "贴装方案");
  // Hovering puts the button's longer status text in pane 0, separate from its tooltip. A button
  // with no status text (Start, below) leaves the pane empty.
  pcb->hover();
  EXPECT_EQ(v.frame()->StatusPaneText(0).toStdString(), "PCB板的操作方法");
  strategy->hover();
  EXPECT_EQ(v.frame()->StatusPaneText(0).toStdString(), "选择合适的贴装方案");
  bar->Button(smt::job::kBtnStart)->hover();
  EXPECT_TRUE(v.frame()->StatusPaneText(0).isEmpty());
}

TEST_F(OperatorShell, ListChoicesComeFromTheCommonDropDownLists) {
  for (const auto& file : smt::library::ListFiles())
    if (file.id == smt::library::ListFileId::DropDown) {
      smt::platform::ListFileContent c;
      // Files whose format has a leading part get an empty one, so only the rows matter.
      if (file.hasLeading) c.leading = "";
      // The rows are in the order the list reader takes them; the first holds the two part names
      // and the fourth the two angles 0 and 90.
      c.rows = {"R_A\tR_B\t", "Resistor\t", "0603\t", "0\t90\t"};
      smt::platform::WriteListFile(dir.path() / file.name, c);
    }
  // The files are written before StartView so the shell reads them as it starts.
  CSMTView& v = StartView();
  QComboBox* names = v.m_pPartList->ChoiceCombo(1085);
  QComboBox* angles = v.m_pPartList->ChoiceCombo(1025);
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->count(), 2);
  EXPECT_EQ(names->itemText(1).toStdString(), "R_B");
  EXPECT_EQ(angles->count(), 2);
}

// An angle of the drop-down lists that is no angle is named at start (file,
// line 4, the item), is offered by no angle box, and a save writes the
// angle line back as the file held it.
TEST_F(OperatorShell, AnAngleThatIsNoAngleIsNamedNotOfferedAndKept) {
  const std::vector<std::string> lists = {"R_A\t", "Resistor\t", "0603\t", "0\tninety\t180\t"};
  smt::platform::WriteListFile(dir.path() / "config_dropdown.fig", {std::nullopt, lists});
  CSMTView& v = StartView();
  bool told = false;
  for (const auto& t : messages.service.Texts())
    told = told || t.find("文件“config_dropdown.fig”第 4 行，字段“角度 2”：“ninety”") != std::string::npos;
  EXPECT_TRUE(told) << ::testing::PrintToString(messages.service.Texts());
  QComboBox* angles = v.m_pPartList->ChoiceCombo(1025);
  ASSERT_NE(angles, nullptr);
  // Only 0 and 180 are offered.
  EXPECT_EQ(angles->count(), 2);
  EXPECT_EQ(angles->findText("ninety"), -1);
  ASSERT_TRUE(v.OnFileSave());
  EXPECT_EQ(smt::platform::ReadListFile(dir.path() / "config_dropdown.fig", false).rows, lists);
}

TEST_F(OperatorShell, FeederListMarksTheFeedersTheJobUsesAndOpensGroupsInThePartListsPlace) {
  CSMTView& v = StartView();
  // The frame is shown because Qt reports a child as visible only when its window is shown, and
  // the checks below compare visibility.
  v.frame()->show();
  v.m_pPartList->Job().placementRows = {smt::job::ShownPlacementOf(PlacementRow("W2"))};
  CDialogFeedList* list = v.m_pFeedList;
  list->OnShowSelected();
  // OnShowSelected sets each row's first icon from whether the job's placements use that feeder:
  // unused W1 gets 0, used W2 gets 7.
  EXPECT_EQ(list->ListRow(0).icon[0], 0);
  EXPECT_EQ(list->ListRow(1).icon[0], 7) << "W2 is used by the job";
  // Opening a group from the group manager shows the feeder list instead of the part list.
  v.OnShowPartList();
  ASSERT_TRUE(v.m_pPartList->isVisible());
  CDialogFeedGroup* groups = list->GroupManager();
  groups->OnInitDialog();
  // Item 0 is group G, the only group loaded.
  groups->selectedItem = 0;
  groups->OnOpen();
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(v.m_pPartList->isVisible());
}

TEST_F(OperatorShell, CameraEditorLightReachesTheCameraPanel) {
  CSMTView& v = StartView();
  v.m_pCameraList->OnInitDialog();
  CDialogCameraEdit& editor = *v.m_pCameraList->m_pEditor;
  // The editor is pointed at the view's panel so its contrast and brightness handlers write into
  // the same fields the checks read.
  editor.panel = v.m_pSetView;
  editor.editContrast->setText("123");
  editor.OnContrastChange();
  EXPECT_EQ(v.m_pSetView->m_Light_Contrast, 123);
  editor.editBrightness->setText("45");
  editor.OnBrightnessChange();
  EXPECT_EQ(v.m_pSetView->m_Light_Brightness, 45);
  // Not connected: the panel says so, as when the brightness is typed there.
  ASSERT_FALSE(messages.service.Texts().empty());
  EXPECT_EQ(messages.service.Texts().back(), "Machine is not connection !");
}

// The camera editor is made the first time a camera is added or modified,
// not at start, and then opens on the chosen row and edits it as always.
TEST_F(OperatorShell, CameraEditorIsMadeOnFirstUseAndEditsTheChosenRow) {
  CSMTView& v = StartView();
  CDialogCameraList& list = *v.m_pCameraList;
  // Adding or modifying a camera builds the editor; StartView and OnInitDialog must not.
  EXPECT_FALSE(list.m_pEditor.Built());
  smt::CurrentMachine().camera.highSpeedCamera = 0;
  smt::CurrentMachine().camera.visionMode = 0;
  list.OnInitDialog();
  std::string shownName;
  QString shownX;
  double typedX = 0;
  // runEditor stands in for running the editor modally. It records the name and X shown, types X
  // from typedX (captured by reference, so each run uses the value set just before) plus fixed
  // values, then accepts.
  list.runEditor = [&](CDialogCameraEdit& e) {
    shownName = e.editName->text().toStdString();
    shownX = e.editX->text();
    e.editX->setText(QString::number(typedX));
    e.editZoom->setText("10");
    e.editSize->setText("4");
    e.editContrast->setText("90");
    e.editBrightness->setText("30");
    e.editCollect->setText("100");
    e.OnOK();
    return e.result();
  };
  const int before = list.m_Table.Count();
  typedX = 12.5;
  list.OnAddCamera();
  EXPECT_TRUE(list.m_pEditor.Built());
  ASSERT_EQ(list.m_Table.Count(), before + 1);
  // A new camera is appended, so its row index is the old count.
  const int row = before;
  const std::string name = list.m_Table.Row(row).Values().name;
  EXPECT_EQ(shownName, name);
  EXPECT_DOUBLE_EQ(list.m_Table.Row(row).Values().x, 12.5);
  // Modifying shows that row's values and takes the typed ones.
  typedX = -3.25;
  // Selecting the row first decides which row OnModifyCamera opens: it shows 12.5, takes -3.25,
  // and refreshes the table's name cell.
  list.OnListClick(row);
  list.OnModifyCamera();
  EXPECT_EQ(shownName, name);
  EXPECT_DOUBLE_EQ(shownX.toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(list.m_Table.Row(row).Values().x, -3.25);
  EXPECT_EQ(list.list->item(row, 0)->text().toStdString(), name);
}

TEST_F(OperatorShell, ImportedPartsAreMatchedWithTheFeederListsFeeders) {
  CSMTView& v = StartView();
  auto& job = v.m_pPartList->Job();
  job.pcbs.Add("B1");
  job.pcbs.m_strCurPcbName = "B1";
  // A PADS.318 file of two 0603 parts; the feeder list holds W1 and W2 with package 0603.
  const auto file = dir.path() / "a.318";
  dir.Write("a.318", "R1 0603 9 1 90\r\nC1 0603 10 3 0\r\n");
  bool opened = false;
  // The zero-delay timer fires once the import dialog's modal loop is running. If another modal
  // dialog is up, it is rejected so the test does not hang, and opened stays false.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<CDialogImportFile*>(QApplication::activeModalWidget());
    if (!d) {
      if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
      return;
    }
    opened = true;
    // Format entry 16 is chosen, then the file is opened and all its parts are imported into the
    // current board B1.
    d->FormatBox()->setCurrentIndex(16);
    d->SetOptions({1, 0});  // the operator asks for feeders by package
    d->OpenFiles({file.string()});
    d->OnImportAllToProject();
    d->reject();
  });
  v.m_pPartList->PcbEditor().openImportDialog();
  ASSERT_TRUE(opened);
  const smt::job::PcbRecord* rec = job.pcbs.Find("B1");
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->PartCount(), 2);
  // Both W1 and W2 carry package 0603; the first part gets W1, the first of them in list order.
  EXPECT_EQ(smt::job::StoredPlacementCell(rec->m_Parts[0], smt::job::kSmtFeeder), "W1") << "the part takes the feeder of its package";
}
