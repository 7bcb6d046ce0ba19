// The PCB editor and the part list panel, driven headless.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>

#include "platform/RangeRefusal.h"
#include "platform/TextFieldCheck.h"
#include "core/Machine.h"
#include "job/CDialogPCBEdit.h"
#include "platform/NumberEdit.h"
#include "support/PartListHooks.h"
#include "job/CDialogPartList.h"
#include "job/CSMTDoc.h"
#include "job/DropDownLists.h"
#include "job/JobFixtures.h"
#include "job/RowListModel.h"
#include "platform/MessageService.h"

using namespace smt::job;
using namespace smt::job::testing;
using smt::platform::MsgAnswer;

namespace {

// Members are built in declaration order, so the panel exists before ed and job bind to its editor
// and job; messages comes first, so its service is in place before the panel is built and outlives
// it.
struct EditorFixture : ::testing::Test {
  smt::platform::ScopedRecordingMessages messages;
  CDialogPartList panel{smt::CurrentMachine()};
  CDialogPCBEdit& ed = panel.PcbEditor();
  JobModel& job = panel.Job();
  // Each fixture gets its own directory, used as the editor's app directory.
  std::filesystem::path dir = TempDir("editor");

  void SetUp() override {
    // The panel's hooks are filled before any editor call, since the handlers below go through the
    // panel.
    smt::testing::FillPanelHooks(panel);
    ed.SetAppDir(dir.string());
    // A board count of 0 becomes 1 before the editor opens, as the part
    // list's Pcb Edit command does (the count's range is 1..10000).
    ed.Fields().m_PcbBoardCount = 1;
    static_cast<smt::platform::NumberEdit*>(ed.Control("c_1116"))->setValue(1);
  }
  // All texts recorded since the last Clear, in order; a refusal shows as exactly one text.
  std::vector<std::string> Texts() { return messages.service.Texts(); }
  // Goes through the name box and OnAddPcb as a click would, so the box's own checks (TAB refusal
  // with the field label) apply, not just PcbTable::Add.
  void AddBoard(const std::string& name) {
    ed.NameBox()->setText(QString::fromStdString(name));
    ed.OnAddPcb();
  }
};

}  // namespace

// A new 1 x 1 board becomes current and shown at once; its grid has the single cell pair {"0/1",
// "1/1"}, so the array count is 1.
TEST_F(EditorFixture, AddAppliesANewBoardAndRefusesBadNames) {
  AddBoard("A");
  ASSERT_TRUE(Texts().empty());
  ASSERT_EQ(job.pcbs.Count(), 1);
  EXPECT_EQ(job.pcbs.m_strCurPcbName, "A");
  EXPECT_EQ(job.shownPcbName, "A");
  EXPECT_EQ(job.pcbs.m_Records[0].m_nRows, 1);
  EXPECT_EQ(job.pcbs.m_Records[0].m_PanelGrid, (std::vector<std::vector<std::string>>{{"0/1", "1/1"}}));
  EXPECT_TRUE(ed.IsAnyPcbChecked());
  EXPECT_EQ(ed.ArrayNumber(), 1);

  struct Case {
    std::string name, message;
  };
  // "a" is refused because names are compared without letter case. The TAB message is built from
  // the name box's label, as the box check builds it.
  const std::vector<Case> refused = {
      {"", "Pcb板不能没有名称 !"},
      {"a", "Pcb名称已存在，请重新输入 !"},
      {"x\ty", smt::platform::CellTextRefusalText(smt::platform::FieldLabelOf(ed.NameBox()), '\t')},
  };
  for (const auto& c : refused) {
    // Cleared before each attempt so the comparison sees only this attempt's message; every
    // refusal leaves the count at 1.
    messages.service.Clear();
    AddBoard(c.name);
    ASSERT_EQ(Texts(), std::vector<std::string>{c.message}) << c.name;
    EXPECT_EQ(job.pcbs.Count(), 1);
  }
  // The list keeps insertion order, and the board just added becomes current.
  AddBoard("B");
  EXPECT_EQ(ed.ListNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(job.pcbs.m_strCurPcbName, "B");
}

TEST_F(EditorFixture, OkRefusals) {
  // Nothing checked.
  ed.OnOK();
  EXPECT_EQ(Texts(), std::vector<std::string>{"请选择Pcb板 !"});
  AddBoard("A");
  AddBoard("B");
  struct Case {
    std::string what;
    std::function<void()> setup;
    std::string message;
  };
  // Each case spoils one thing on board B's values and expects exactly one message with the
  // records untouched.
  const std::vector<Case> cases = {
      {"empty name", [&] { ed.NameBox()->setText(""); }, "Pcb板不能没有名称 !"},
      {"tab in note", [&] { ed.NoteBox()->setText("a\tb"); },
       smt::platform::CellTextRefusalText(smt::platform::FieldLabelOf(ed.NoteBox()), '\t')},
      {"line end in name", [&] { ed.NameBox()->setText("B\nC"); },
       smt::platform::CellTextRefusalText(smt::platform::FieldLabelOf(ed.NameBox()), '\n')},
      {"no board enabled", [&] { ed.OnSelectAllPanels(false); }, "请选择Pcb板 !"},
      {"zoom x box above the image",
       [&] {
         // The fields are written into the controls because the other cases edit the controls
         // directly and OnOK is checked the same way.
         ed.Fields().m_VisualZoom = 18.0;
         ed.Fields().m_VisualBox = 30.0;
         ed.WriteFieldsToControls();
       },
       "参数太大 !"},
      {"name of another board", [&] { ed.NameBox()->setText("A"); }, "修改的Pcb板已经存在 !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resetting from the table first keeps one case's edit from leaking into the next.
    ed.InitFromTable();  // back to board B's values
    ed.NameBox()->setText("B");
    // A copy of every record, so a refused OK must leave them all equal.
    const auto before = job.pcbs.m_Records;
    c.setup();
    // Cleared after setup, so only OnOK's own message is compared.
    messages.service.Clear();
    ed.OnOK();
    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(job.pcbs.m_Records, before);
  }
  // The checked item names no board (the table changed under it).
  ed.InitFromTable();
  // The current name matches no record, so even a valid new name gets the nothing-checked message.
  job.pcbs.m_strCurPcbName = "gone";
  ed.NameBox()->setText("Z");
  messages.service.Clear();
  ed.OnOK();
  EXPECT_EQ(Texts(), std::vector<std::string>{"请选择Pcb板 !"});
  // The same name as the current board passes.
  job.pcbs.m_strCurPcbName = "B";
  ed.InitFromTable();
  ed.NoteBox()->setText("ok");
  messages.service.Clear();
  ed.OnOK();
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(job.pcbs.Find("B")->m_strNote, "ok");
}

TEST_F(EditorFixture, PanelGridClicksAndSize) {
  AddBoard("A");
  // 3 rows x 4 columns gives 12 boards, and the label text follows the count.
  ed.RowsBox()->setValue(3);
  ed.ColsBox()->setValue(4);
  EXPECT_EQ(ed.ArrayNumber(), 12);
  EXPECT_EQ(ed.ArrayLabelText().toStdString(), "拼板数量为：12");
  // Board cells are written "flag/number" with number = row x columns + column: row 1, column 2 of
  // 4 gives 6, and this click turns its flag to 0 (11 left).
  ed.OnClickPanelGrid(1, 2);
  EXPECT_EQ(ed.ArrayNumber(), 11);
  // Column 0 holds the row label, so a click there changes nothing.
  ed.OnClickPanelGrid(1, 0);  // the row label does nothing
  EXPECT_EQ(ed.ArrayNumber(), 11);
  ed.OnClickPanelGrid(2, 4);
  // A second click on the same cell restores it (2 x 4 + 4 = 12, stored as "1/12").
  ed.OnClickPanelGrid(2, 4);  // twice: as it was
  EXPECT_EQ(ed.ArrayNumber(), 11);
  ed.OnOK();
  const PcbRecord* rec = job.pcbs.Find("A");
  ASSERT_EQ(rec->m_PanelGrid.size(), 3u);
  EXPECT_EQ(rec->m_PanelGrid[1][2], "0/6");
  EXPECT_EQ(rec->m_PanelGrid[2][4], "1/12");
  EXPECT_EQ(CountEnabledBoards(rec->m_PanelGrid, 4), 11);
  // Clearing every board drops the label to 0.
  ed.OnSelectAllPanels(false);
  EXPECT_EQ(ed.ArrayLabelText().toStdString(), "拼板数量为：0");
}

TEST_F(EditorFixture, ChoosingAnotherBoardKeepsEachBoardsRows) {
  job = SampleJob(3);  // "B" shown
  // The panel's models refresh whenever the job's rows change, so PlacementView's row count below
  // follows the applied board.
  job.onRowsChanged = [&](RowKind k) { panel.Model(k)->Refresh(); };
  // An extra row on the shown board B (3 stored rows become 4 once stored).
  job.placementRows.push_back(Placement(7, 1, 2, "0", "EDITED"));
  ed.InitFromTable();
  // Choose board 0 in the list, then cancel: nothing moves, B stays current.
  const auto names = ed.ListNames();
  // The list index is looked up by name rather than assumed.
  const int itemA = static_cast<int>(std::find(names.begin(), names.end(), "主板A") - names.begin());
  // Choosing an item makes it current and fills the name box, but does not apply it; reject then
  // restores B as current.
  ed.OnSelchangePcbList(itemA);
  EXPECT_EQ(job.pcbs.m_strCurPcbName, "主板A");
  EXPECT_EQ(ed.NameBox()->text().toStdString(), "主板A");
  ed.reject();
  EXPECT_EQ(job.pcbs.m_strCurPcbName, "B");
  // Storing goes to the shown board B, not the chosen one, so A keeps 3 parts and B gets 4.
  auto c = job.ToContent(0);
  EXPECT_EQ(job.pcbs.Find("主板A")->PartCount(), 3);
  EXPECT_EQ(job.pcbs.Find("B")->PartCount(), 4);
  // Choose it again and apply: B keeps its edited rows, A shows its own.
  ed.InitFromTable();
  ed.OnSelchangePcbList(itemA);
  // OK stores B's rows before showing A's, so B's last part keeps the "EDITED" name.
  ed.OnOK();
  EXPECT_EQ(job.shownPcbName, "主板A");
  EXPECT_EQ(panel.PlacementView()->model()->rowCount(), 3);
  EXPECT_EQ(StoredPlacementCell(job.pcbs.Find("B")->m_Parts.back(), kSmtName), "EDITED");
}

TEST_F(EditorFixture, RenameDeleteAndPasteThroughTheEditor) {
  AddBoard("A");
  AddBoard("B");
  ed.NameBox()->setText("A");
  messages.service.Clear();
  // Rename uses the same in-use check as Add; on refusal B stays current.
  ed.OnEditPcb();  // a name in use is refused on rename too
  EXPECT_EQ(Texts(), std::vector<std::string>{"Pcb名称已存在，请重新输入 !"});
  EXPECT_EQ(job.pcbs.m_strCurPcbName, "B");
  ed.NameBox()->setText("C");
  // The current and shown names both follow the rename.
  ed.OnEditPcb();
  EXPECT_EQ(job.pcbs.m_strCurPcbName, "C");
  EXPECT_EQ(job.shownPcbName, "C");
  EXPECT_EQ(ed.ListNames(), (std::vector<std::string>{"A", "C"}));
  messages.service.Clear();
  // The copy goes right after its source; the second paste is refused because "C-copy" already
  // exists.
  ed.OnPastePcb();
  ed.OnPastePcb();
  EXPECT_EQ(Texts(), std::vector<std::string>{"PCB 已经复制过 !"});
  EXPECT_EQ(ed.ListNames(), (std::vector<std::string>{"A", "C", "C-copy"}));
  // Deleting the current board leaves none current or shown and resets the row count box to 0.
  ed.OnDeletePcb();
  EXPECT_EQ(job.pcbs.m_strCurPcbName, "");
  EXPECT_EQ(job.shownPcbName, "");
  EXPECT_EQ(ed.RowsBox()->value(), 0);
  messages.service.Clear();
  // With none current, a second delete is refused.
  ed.OnDeletePcb();
  EXPECT_EQ(Texts(), std::vector<std::string>{"请选择要删除的Pcb板 !"});
  // Boards but none current: the window's close is refused.
  messages.service.Clear();
  // With boards left but none current, the close is refused with the choose-a-board message.
  EXPECT_FALSE(ed.RequestClose());
  EXPECT_EQ(Texts(), std::vector<std::string>{"请选择Pcb板 !"});
}

TEST_F(EditorFixture, SettingsSectionDefaults) {
  // Loaded from a directory with no saved settings, the fields take these defaults.
  ed.LoadConfig(dir.string());
  const PcbEditFields& f = ed.Fields();
  EXPECT_EQ(f.m_PcbBoardCount, 1);
  EXPECT_DOUBLE_EQ(f.m_VisualZoom, 1.0);
  EXPECT_EQ(f.m_DetectPrecision, 1);
  EXPECT_DOUBLE_EQ(f.m_VisualBox, 0.2);
  EXPECT_DOUBLE_EQ(f.m_MarkDiameter, 0.1);
  EXPECT_EQ(f.m_VisualTimes, 1);
  EXPECT_EQ(f.m_MarkCollectTime, 10);
  EXPECT_EQ(f.m_LightContrast, 0);
  // A changed value survives SaveConfig then LoadConfig, overwriting the 0 set in between.
  ed.Fields().m_LightContrast = 123;
  ed.SaveConfig(dir.string());
  ed.Fields().m_LightContrast = 0;
  ed.LoadConfig(dir.string());
  EXPECT_EQ(ed.Fields().m_LightContrast, 123);
}

TEST(PartListPanel, TitlesChoicesAndVisibleList) {
  auto dir = TempDir("partlist");
  {
    // A key's two-digit suffix is 1-based: c_PartList_05 titles placement column 4 and
    // c_DisList_11 dispense column 10; other columns keep their built-in titles.
    std::ofstream f(dir / "English.ini");
    f << "[PartListConfig]\nPartList.c_PartList_05=Name\nPartList.c_DisList_11=Note\n";
  }
  CDialogPartList panel{smt::CurrentMachine()};
  panel.LoadLanguage(dir.string(), "English");
  auto* place = panel.Model(RowKind::Placement);
  auto* dis = panel.Model(RowKind::Dispense);
  EXPECT_EQ(place->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
  EXPECT_EQ(place->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "序号");
  EXPECT_EQ(place->headerData(15, Qt::Horizontal, Qt::DisplayRole).toString(), "---");
  EXPECT_EQ(dis->headerData(10, Qt::Horizontal, Qt::DisplayRole).toString(), "Note");
  EXPECT_EQ(dis->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "是否点胶");

  // Each string is a TAB-joined list; "R1\tC2\t" gives two items per fill, and a second fill adds
  // to the boxes instead of emptying them, so 2 becomes 4.
  smt::job::SetDropDownLists(smt::CurrentMachine(), {"R1\tC2\t", "", "pkg\t", "0\t90\ttail"});
  panel.FillChoiceCombos();
  panel.FillChoiceCombos();  // added twice: the boxes are not emptied first
  EXPECT_EQ(panel.ChoiceCombo(1085)->count(), 4);
  EXPECT_EQ(panel.ChoiceCombo(1085)->itemText(1), "C2");
  EXPECT_EQ(panel.ChoiceCombo(1020)->count(), 0);
  EXPECT_EQ(panel.ChoiceCombo(1025)->count(), 4);

  JobModel& job = panel.Job();
  // With runSelect 1, loading dispense lines shows the dispense view; the second line's lower-case
  // "yes" shows as kImgNo, so only the exact spelling counts as enabled.
  job.runSelect = 1;
  job.LoadDispenseLines({"1\t1\t2\t-3\tYes\t", "2\t1\t2\t-3\tyes\t"});
  EXPECT_EQ(panel.VisibleView(), panel.DispenseView());
  EXPECT_EQ(dis->rowCount(), 2);
  EXPECT_EQ(dis->index(1, kDisEnable).data(Qt::UserRole).toInt(), kImgNo);
  // With runSelect 0, the placement view is shown even after dispense lines load; loading drill
  // lines switches to the drill view.
  job.runSelect = 0;
  job.LoadDispenseLines({"1\t"});
  EXPECT_EQ(panel.VisibleView(), panel.PlacementView());
  job.LoadDrillLines({"1\tH\t"});
  EXPECT_EQ(panel.VisibleView(), panel.DrillView());
}

TEST(PartListPanel, TransformsAskFirst) {
  smt::platform::ScopedRecordingMessages messages;
  CDialogPartList panel{smt::CurrentMachine()};
  JobModel& job = panel.Job();
  job.placementRows = {Placement(1, 1, 2, "0", "R1"), Placement(2, 3, 4, "90", "R2")};
  // A queued Cancel answers the question, so the rotation leaves X unchanged.
  messages.service.QueueAnswer(MsgAnswer::Cancel);
  panel.OnPcbRotateClockwise();
  EXPECT_EQ(job.placementRows[0].Cell(kSmtX), "1");
  messages.service.QueueAnswer(MsgAnswer::Yes);
  // With Yes, the mirror keeps each row and adds a copy: 2 rows become 4, originals get the first
  // prefix, copies the second, and the copy's X 1 becomes -1.
  panel.OnPcbMirrorLeftRight();
  ASSERT_EQ(panel.Model(RowKind::Placement)->rowCount(), 4);
  EXPECT_EQ(job.placementRows[0].Cell(kSmtName), "左-R1");
  EXPECT_EQ(job.placementRows[2].Cell(kSmtName), "右-R1");
  EXPECT_EQ(job.placementRows[2].Cell(kSmtX), "-1");
  EXPECT_EQ(messages.service.Texts().back(), "是否复制新增 ?");
  // Merge needs a board shown.
  messages.service.Clear();
  // With no board shown, the merge neither asks nor changes anything.
  panel.OnPcbMergePanels();
  EXPECT_TRUE(messages.service.Texts().empty());
}

TEST(Document, NewJobAsksOnlyWithAPcbTable) {
  smt::platform::ScopedRecordingMessages messages;
  auto dir = TempDir("docnew");
  JobModel job;
  CSMTDoc doc(smt::CurrentMachine(), job);
  // The document's hooks are set before use: machine type, figure list saving and the status bar
  // path.
  doc.MachineType = [] { return 0; };
  int figSaves = 0;
  doc.SaveFigLists = [&] { ++figSaves; };
  std::string status;
  doc.SetStatusPath = [&](const std::string& s) { status = s; };

  // With no PCB table there is nothing to save, so a new document asks nothing; SaveProject then
  // only saves the figure lists, once.
  EXPECT_TRUE(doc.OnNewDocument());  // nothing to ask at start-up
  EXPECT_TRUE(messages.service.Texts().empty());
  EXPECT_TRUE(doc.SaveProject());  // libraries only, no job file
  EXPECT_EQ(figSaves, 1);

  job = SampleJob(2);
  // With a table, Cancel on the save question refuses the new document and keeps the table.
  messages.service.QueueAnswer(MsgAnswer::Cancel);
  EXPECT_FALSE(doc.OnNewDocument());
  EXPECT_EQ(messages.service.Texts().back(), CSMTDoc::SaveQuestion());
  EXPECT_TRUE(job.pcbs.HasTable());

  // Yes with no path: the Save As is asked; cancelling it keeps the job.
  messages.service.QueueAnswer(MsgAnswer::Yes);
  // Yes with no save path leads to Save As; an empty answer refuses and keeps the job.
  doc.AskSavePath = [] { return std::optional<std::filesystem::path>(); };
  EXPECT_FALSE(doc.OnNewDocument());
  EXPECT_TRUE(job.pcbs.HasTable());

  messages.service.QueueAnswer(MsgAnswer::Yes);
  // Given a path, the job is written there, then cleared, and the status path is emptied.
  doc.AskSavePath = [&] { return std::optional<std::filesystem::path>(dir / "n.smt"); };
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_TRUE(std::filesystem::exists(dir / "n.smt"));
  EXPECT_FALSE(job.pcbs.HasTable());
  EXPECT_TRUE(job.placementRows.empty());
  EXPECT_EQ(status, "");

  // Opening sets the status path to the file opened.
  EXPECT_TRUE(doc.OnOpenDocument(dir / "n.smt"));
  EXPECT_EQ(status, (dir / "n.smt").string());
  // Just opened: nothing to ask. Changed: the question, whose Cancel keeps the window.
  const size_t asked = messages.service.Texts().size();
  EXPECT_TRUE(doc.CanCloseFrame());
  EXPECT_EQ(messages.service.Texts().size(), asked);
  job.pcbs.m_Records.front().m_strNote += " changed";
  messages.service.QueueAnswer(MsgAnswer::No);
  EXPECT_TRUE(doc.CanCloseFrame());
  messages.service.QueueAnswer(MsgAnswer::Cancel);
  EXPECT_FALSE(doc.CanCloseFrame());
  EXPECT_EQ(messages.service.Texts().back(), CSMTDoc::SaveQuestion());
}
