// The part list sees the feeders of the view's feeder list panel: its
// chooser, Update and the part editor's feeder list, at start-up, after an
// added feeder and after a restart.
#include <QLabel>
#include <QPushButton>

#include "ShellFixture.h"
#include "library/LibraryLists.h"
#include "feeder/CDialogFeedEdit.h"
#include "feeder/FeederTable.h"
#include "job/FeederView.h"
#include "job/JobRows.h"

namespace {

// Only the number, value and camera cells vary; every other cell is fixed, so rows differ only
// where the tests look.
smt::feeder::FeederRow Feeder(const std::string& number, const std::string& value, const std::string& camera) {
  smt::feeder::FeederCells r;
  r[smt::feeder::kCellNumber] = number;
  r[smt::feeder::kCellPackage] = "0603";
  r[smt::feeder::kCellValue] = value;
  r[smt::feeder::kCellX] = "10";
  r[smt::feeder::kCellY] = "-20";
  r[smt::feeder::kCellHead] = "1";
  r[smt::feeder::kCellCamera] = camera;
  r[smt::feeder::kCellFly] = "No/60/80";
  r[smt::feeder::kCellSpeed] = "No/";
  return r;
}

// Builds one group "Demo", makes it current and shown in the list, then gives each row a default
// tray record (one tray per row, so both vectors match in size) and returns the table as saved
// text lines.
std::vector<std::string> FeedLines(std::vector<smt::feeder::FeederRow> rows) {
  smt::feeder::FeederTable t;
  t.AddGroup("Demo", "");
  t.SetCurrentName("Demo");
  t.ShowGroupInList("Demo", smt::feeder::BuiltInNameTables(0));
  std::vector<smt::feeder::TrayRecord> trays(rows.size(), smt::feeder::TrayRecord::Default());
  t.ReplaceCurrentRows(std::move(rows), std::move(trays));
  return t.SaveToLines();
}

// Cell 0 of each row view is the feeder number the tests compare, such as "W1".
std::vector<std::string> Numbers(const std::vector<smt::job::FeederRowView>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.Cell(0));
  return out;
}

// A 20-cell placement row whose cell 9 names the feeder; the other set cells hold fixed values.
smt::job::ListRow PlacementNaming(const std::string& feeder) {
  smt::job::ListRow r;
  r.cells.assign(20, "");
  r.cells[0] = "1";
  r.cells[1] = "5";
  r.cells[2] = "5";
  r.cells[3] = "0";
  r.cells[7] = "Yes";
  r.cells[9] = feeder;
  return r;
}

class FeederSourceTest : public ShellTest {
 protected:
  // Each test calls this before Start(), so the program reads these feeders from every Feed list
  // file when it starts.
  void WriteFeeders(std::vector<smt::feeder::FeederRow> rows) {
    smt::platform::ListFileContent c;
    c.rows = FeedLines(std::move(rows));
    for (const auto& f : smt::library::ListFiles())
      if (f.id == smt::library::ListFileId::Feed) smt::platform::WriteListFile(dir / f.name, c);
  }
  // The part list's Update with one placement row on feeder `number`: the
  // messages it gave.
  std::vector<std::string> UpdateWith(CMainFrame& f, const std::string& number) {
    // Messages are cleared before OnUpdate, so the returned texts are only what this Update said.
    auto& pl = *f.view()->m_pPartList;
    pl.Job().placementRows = {smt::job::ShownPlacementOf(PlacementNaming(number))};
    messages.service.Clear();
    pl.OnUpdate();
    return messages.service.Texts();
  }
};

TEST_F(FeederSourceTest, PartListSeesThePanelsFeedersAtStartUp) {
  WriteFeeders({Feeder("W1", "10k", "No/Camera 1"), Feeder("W2", "100nF", "Yes/Camera 1")});
  CMainFrame& f = Start();
  // Both the list rows and the group rows keep the file's order, W1 then W2.
  EXPECT_EQ(Numbers(smt::job::FeederListRows(smt::CurrentMachine())), (std::vector<std::string>{"W1", "W2"}));
  EXPECT_EQ(Numbers(smt::job::FeederGroupRows(smt::CurrentMachine())), (std::vector<std::string>{"W1", "W2"}));
  // The camera column's picture reaches the part list.
  const auto rows = smt::job::FeederListRows(smt::CurrentMachine());
  ASSERT_EQ(rows.size(), 2u);
  // Only W2, whose camera cell starts with "Yes", is expected to get camera image 1.
  EXPECT_NE(rows[0].cameraImage, 1);
  EXPECT_EQ(rows[1].cameraImage, 1);
  // The streamed front() runs only when the check fails, so an empty result never reaches it.
  EXPECT_TRUE(UpdateWith(f, "W2").empty()) << UpdateWith(f, "W2").front();
  // A feeder the group has not is still named as missing.
  const auto missing = UpdateWith(f, "W9");
  ASSERT_EQ(missing.size(), 1u);
  // The single message about W9 must begin with "1".
  EXPECT_EQ(missing[0].rfind("1", 0), 0u) << missing[0];
  // The chooser of the feeder column offers them.
  auto& logic = f.view()->m_pPartList->Logic();
  logic.RefillFeederChooser();
  // A chooser entry joins number and value: "W1" and "10k" give "W1-10k".
  EXPECT_NE(std::find(logic.feederChooser.begin(), logic.feederChooser.end(), "W1-10k"), logic.feederChooser.end());
}

TEST_F(FeederSourceTest, AnAddedFeederIsSeenAndSurvivesARestart) {
  WriteFeeders({Feeder("W1", "10k", "No/Camera 1")});
  {
    CMainFrame& f = Start();
    CDialogFeedList& panel = *f.view()->m_pFeedList;
    // Stands in for running the editor: it fills the fields and returns true as if accepted, so
    // side W and number 5 become "W5".
    panel.runEditor = [&panel] {
      auto& e = panel.Editor()->fields;
      e.number = 5;
      e.side = smt::feeder::kSideW;
      e.value = "1uF";
      e.package = "0805";
      return true;
    };
    panel.OnAddFeeder();
    EXPECT_EQ(Numbers(smt::job::FeederListRows(smt::CurrentMachine())), (std::vector<std::string>{"W1", "W5"}));
    EXPECT_TRUE(UpdateWith(f, "W5").empty());
    // The job is saved and the app shut down inside this block, so the first frame's reference is
    // gone before the restart.
    ASSERT_TRUE(f.view()->OnFileSave());
    app->ExitInstance();
    app.reset();
  }
  // Clearing the profile cache makes the second Start read the saved feeders from disk.
  smt::platform::ClearProfileCache();
  CMainFrame& f = Start();
  EXPECT_EQ(Numbers(smt::job::FeederListRows(smt::CurrentMachine())), (std::vector<std::string>{"W1", "W5"}));
  EXPECT_TRUE(UpdateWith(f, "W5").empty());
}

TEST_F(FeederSourceTest, PartEditorOpensTheFeederEditorOnItsFeeder) {
  WriteFeeders({Feeder("W1", "10k", "No/Camera 1"), Feeder("W2", "100nF", "No/Camera 1")});
  CMainFrame& f = Start();
  CDialogFeedList& panel = *f.view()->m_pFeedList;
  std::string opened;
  // The editor returns false, so opening it accepts nothing and only its loaded number is checked.
  panel.runEditor = [&] { return false; };
  ASSERT_TRUE(smt::job::FeederSourceOf(smt::CurrentMachine()).openFeederEditor);
  // W7 is in neither written row, so the feeder editor refuses it.
  EXPECT_FALSE(smt::job::FeederSourceOf(smt::CurrentMachine()).openFeederEditor("W7"));
  EXPECT_TRUE(smt::job::FeederSourceOf(smt::CurrentMachine()).openFeederEditor("W2"));
  EXPECT_EQ(panel.Editor()->loadedNumber, "W2");
}

// The feeder list panel shows the window's language from the start.
TEST_F(FeederSourceTest, FeederListPanelTextsAreAppliedAtStartUp) {
  WriteFeeders({Feeder("W1", "10k", "No/Camera 1")});
  // The config selects English, and English.ini supplies the texts of two feeder list keys that
  // the panel's labels and buttons must show.
  WriteConfig("[LanguageSetConfig]\nLanguageSet=English\n");
  dir.Write("English.ini", "[FeedListConfig]\nFeedList.c_FeedGroup=Feeder group\nFeedList.c_ImportFeed=Import\n");
  CMainFrame& f = Start();
  CDialogFeedList& panel = *f.view()->m_pFeedList;
  std::vector<std::string> texts;
  // Label and button texts are gathered together, because either kind may carry the two expected
  // strings.
  for (QLabel* l : panel.findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
  for (QPushButton* b : panel.findChildren<QPushButton*>()) texts.push_back(b->text().toStdString());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Feeder group"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Import"), texts.end());
}

}  // namespace
