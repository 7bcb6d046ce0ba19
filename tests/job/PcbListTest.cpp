// PCB list operations and board transforms on the job model.
#include <gtest/gtest.h>

#include "job/JobFixtures.h"

using namespace smt::job;
using namespace smt::job::testing;

namespace {
// Record names in table order, for comparing the list's order.
std::vector<std::string> Names(const PcbTable& t) {
  std::vector<std::string> n;
  for (const auto& r : t.m_Records) n.push_back(r.m_strName);
  return n;
}
}  // namespace

TEST(PcbList, AddPasteRenameDelete) {
  PcbTable t;
  // Add refuses an empty name or a TAB; an accepted board is 1 x 1 and becomes current.
  EXPECT_EQ(t.Add(""), PcbOpResult::EmptyName);
  EXPECT_EQ(t.Add("A\tB"), PcbOpResult::HasTab);
  ASSERT_EQ(t.Add("A"), PcbOpResult::Ok);
  EXPECT_EQ(t.m_strCurPcbName, "A");
  EXPECT_EQ(t.m_Records[0].m_nRows, 1);
  EXPECT_EQ(t.m_Records[0].m_nCols, 1);
  // Add compares names without letter case, but FindPcbIndex needs the exact name: "c" and "" find
  // nothing.
  EXPECT_EQ(t.Add("a"), PcbOpResult::NameInUse);  // letter case ignored
  ASSERT_EQ(t.Add("B"), PcbOpResult::Ok);
  ASSERT_EQ(t.Add("C"), PcbOpResult::Ok);
  EXPECT_EQ(t.FindPcbIndex("c"), -1);  // the lookup is exact
  EXPECT_EQ(t.FindPcbIndex(""), -1);

  // Paste A: the copy goes right after A, A stays current.
  t.m_strCurPcbName = "A";
  // One stored part of sixteen "x" cells gives the copy something to check for depth.
  t.m_Records[0].m_Parts.push_back(PlacementFromStoredCells(std::vector<std::string>(16, "x")));
  t.m_Records[0].m_PanelGrid = FullPanelGrid(1, 1);
  // The copy is named "<source>-copy", goes right after its source, and the source stays current.
  ASSERT_EQ(t.PasteCurrent(), PcbOpResult::Ok);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"A", "A-copy", "B", "C"}));
  EXPECT_EQ(t.m_strCurPcbName, "A");
  // "A-copy" already exists, so a second paste of A is refused.
  EXPECT_EQ(t.PasteCurrent(), PcbOpResult::AlreadyCopied);
  t.m_Records[1].m_Parts[0].name = "changed";  // a deep copy
  EXPECT_EQ(t.m_Records[0].m_Parts[0].name, "x");
  t.m_strCurPcbName = "A-copy";
  // A copy of "A-copy" becomes "A-copy-copy" at index 2, right after its source.
  ASSERT_EQ(t.PasteCurrent(), PcbOpResult::Ok);
  EXPECT_EQ(t.m_Records[2].m_strName, "A-copy-copy");
  t.m_strCurPcbName = "";
  EXPECT_EQ(t.PasteCurrent(), PcbOpResult::NothingChecked);

  // Rename: refused for a name in use, an empty name or a TAB.
  t.m_strCurPcbName = "B";
  // "a-COPY" matches "A-copy" when case is ignored; a TAB in the note is refused as well as in the
  // name.
  EXPECT_EQ(t.RenameCurrent("C", ""), PcbOpResult::NameInUse);
  EXPECT_EQ(t.RenameCurrent("a-COPY", ""), PcbOpResult::NameInUse);
  EXPECT_EQ(t.RenameCurrent("", ""), PcbOpResult::EmptyName);
  EXPECT_EQ(t.RenameCurrent("B2", "note\tx"), PcbOpResult::HasTab);
  // The refused renames left B as it was.
  EXPECT_EQ(t.m_Records[3].m_strName, "B");
  // A board's own name in another case is accepted; the new name becomes current and the note is
  // stored.
  EXPECT_EQ(t.RenameCurrent("b", "own name, other case"), PcbOpResult::Ok);
  EXPECT_EQ(t.m_strCurPcbName, "b");
  EXPECT_EQ(t.m_Records[3].m_strNote, "own name, other case");
  t.m_strCurPcbName = "missing";
  EXPECT_EQ(t.RenameCurrent("Z", ""), PcbOpResult::NotFound);

  // Delete keeps the others' order and leaves none current; the last one empties the table.
  t.m_strCurPcbName = "A-copy";
  // Delete keeps the others' order and leaves none current, so a second delete finds nothing;
  // deleting every board empties the table.
  ASSERT_EQ(t.DeleteCurrent(), PcbOpResult::Ok);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"A", "A-copy-copy", "b", "C"}));
  EXPECT_EQ(t.m_strCurPcbName, "");
  EXPECT_EQ(t.DeleteCurrent(), PcbOpResult::NotFound);
  for (const char* n : {"A", "A-copy-copy", "b", "C"}) {
    t.m_strCurPcbName = n;
    ASSERT_EQ(t.DeleteCurrent(), PcbOpResult::Ok);
  }
  EXPECT_FALSE(t.HasTable());
}

TEST(PcbList, ChoosingAnotherBoardNeverMovesRowsBetweenBoards) {
  // The 99 row is added to B's shown rows (3 become 4).
  JobModel job = SampleJob(3);  // board "B" shown
  job.placementRows.push_back(Placement(99, 1, 1, "0", "NEW"));
  // The editor chooses board 0 but nothing is applied yet: a save stores
  // the list into the board it belongs to.
  job.pcbs.m_strCurPcbName = "主板A";
  // Storing goes to the shown board B, not to the current A: A keeps 3, B gets 4.
  auto c = job.ToContent(0);
  EXPECT_EQ(job.pcbs.m_Records[0].PartCount(), 3);
  EXPECT_EQ(job.pcbs.m_Records[1].PartCount(), 4);
  // Applying it stores B's rows first, then shows A's own.
  ASSERT_TRUE(job.ApplyCurrentRecord());
  EXPECT_EQ(job.shownPcbName, "主板A");
  EXPECT_EQ(job.placementRows.size(), 3u);
  EXPECT_EQ(job.pcbs.m_Records[1].PartCount(), 4);
  job.pcbs.m_strCurPcbName = "gone";
  // A current name that matches no board is not applied.
  EXPECT_FALSE(job.ApplyCurrentRecord());
}

TEST(BoardTransforms, AnglesAndCoordinates) {
  struct Case {
    BoardTransform t;
    int in, out;
  };
  // As traced: clockwise takes 90 off (90 gives 0, 0 gives 270); counterclockwise adds 90 and
  // wraps only above 360 (270 gives 360, 300 gives 30); up-down gives 360 minus the angle, with
  // 360 giving 0; left-right gives 0 for -30 and 400, which are out of range.
  const std::vector<Case> angles = {
      {BoardTransform::RotateClockwise, 0, 270},          {BoardTransform::RotateClockwise, 90, 0},
      {BoardTransform::RotateCounterclockwise, 270, 360}, {BoardTransform::RotateCounterclockwise, 300, 30},
      {BoardTransform::MirrorLeftRight, 0, 180},          {BoardTransform::MirrorLeftRight, 90, 90},
      {BoardTransform::MirrorLeftRight, 270, 270},        {BoardTransform::MirrorLeftRight, 360, 180},
      {BoardTransform::MirrorLeftRight, -30, 0},          {BoardTransform::MirrorLeftRight, 400, 0},
      {BoardTransform::MirrorUpDown, 90, 270},            {BoardTransform::MirrorUpDown, 360, 0},
      {BoardTransform::MirrorUpDown, 0, 0},
  };
  for (const auto& c : angles) EXPECT_EQ(TransformPoint(c.t, 0, 0, c.in).angle, c.out) << c.in;

  ShownPlacements rows = {Placement(1, 12.5, -3, "45", "R1"), Placement(2, 0, 7, "12.5", "R2")};
  const auto original = rows;
  std::vector<std::string> seen;
  // Four clockwise turns take 45 through 315, 225 and 135 back to 45, and X, Y return to 12.5, -3.
  for (int i = 0; i < 4; ++i) {
    TransformRows(rows, BoardTransform::RotateClockwise, false, "左", "右");
    seen.push_back(rows[0].Cell(kSmtAngle));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"315", "225", "135", "45"}));
  EXPECT_EQ(rows[0].Cell(kSmtX), "12.5");
  EXPECT_EQ(rows[0].Cell(kSmtY), "-3");
  // Angles are written back as integers: "12.5" becomes "12".
  EXPECT_EQ(rows[1].Cell(kSmtAngle), "12");  // integer angles
  // The cells are read as the placement record reads them: "1e2" is 100
  // degrees, not 1; an angle beyond the field's range turns as 0.
  ShownPlacements odd = {Placement(3, 4, 5, "1e2", "R3"), Placement(4, 4, 5, "99999999999999", "R4")};
  // "1e2" reads as 100 and turns to 10; the point (4, 5) becomes (5, -4). The oversized angle
  // reads as 0 and turns to 270.
  TransformRows(odd, BoardTransform::RotateClockwise, false, "", "");
  EXPECT_EQ(odd[0].Cell(kSmtAngle), "10");
  EXPECT_EQ(odd[0].Cell(kSmtX), "5");
  EXPECT_EQ(odd[0].Cell(kSmtY), "-4");
  EXPECT_EQ(odd[1].Cell(kSmtAngle), "270");

  rows = original;
  // With copies, up-down keeps each original row (Y -3), adds a copy with Y negated (3), and the
  // copy keeps the original's place image.
  TransformRows(rows, BoardTransform::MirrorUpDown, true, "上", "下");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Cell(kSmtName), "上-R1");
  EXPECT_EQ(rows[0].Cell(kSmtY), "-3");
  EXPECT_EQ(rows[2].Cell(kSmtName), "下-R1");
  EXPECT_EQ(rows[2].Cell(kSmtY), "3");
  EXPECT_EQ(rows[3].Cell(kSmtName), "下-R2");
  EXPECT_EQ(rows[3].Image(kSmtPlace), original[1].Image(kSmtPlace));
}

TEST(BoardTransforms, MergePanelsIntoOneBoard) {
  JobModel job;
  PcbRecord rec;
  rec.m_strName = "P";
  rec.m_nRows = 2;
  rec.m_nCols = 3;
  // The column step is 40 and the row step 50, so the one part at (10, 5) lands at X 10, 50, 90
  // and Y 5, 55.
  rec.m_dRowSpace = 50;
  rec.m_dColSpace = 40;
  rec.m_PanelGrid = FullPanelGrid(2, 3);
  rec.m_PanelGrid[0][2] = "0/2";
  rec.m_Parts.push_back(Placement(1, 10, 5, "90", "U1").record);
  job.pcbs.m_Records.push_back(rec);
  job.pcbs.m_strCurPcbName = "P";
  ASSERT_TRUE(job.ApplyCurrentRecord());
  int currentBoardCalls = 0;
  // Called once, with the merged record already down to 1 x 1.
  job.onLoadCurrentBoard = [&](int, const PcbRecord& r) {
    ++currentBoardCalls;
    EXPECT_EQ(r.m_nRows, 1);
  };
  ASSERT_TRUE(job.MergeShownPanels());
  std::vector<std::pair<std::string, std::string>> xy;
  for (const auto& r : job.placementRows) xy.emplace_back(r.Cell(kSmtX), r.Cell(kSmtY));
  EXPECT_EQ(xy, (std::vector<std::pair<std::string, std::string>>{
                    {"10", "5"}, {"50", "5"}, {"90", "5"}, {"10", "55"}, {"50", "55"}, {"90", "55"}}));
  EXPECT_EQ(job.placementRows[5].Cell(kSmtName), "U1");
  EXPECT_EQ(job.pcbs.m_Records[0].m_nRows, 1);
  EXPECT_EQ(job.pcbs.m_Records[0].m_nCols, 1);
  EXPECT_EQ(currentBoardCalls, 1);
  // Stored and written, the merged board keeps a consistent 1 x 1 grid.
  auto c = job.ToContent(0);
  // The table is one header line, one grid line for the 1 x 1 grid, and the six merged parts.
  EXPECT_EQ(c.pcbLines.size(), 1u + 1u + 6u);
  EXPECT_NO_THROW(PcbTable::FromLines(c.curPcbName, c.pcbCount, c.pcbLines));
  // With no board shown, there is nothing to merge.
  job.shownPcbName = "";
  EXPECT_FALSE(job.MergeShownPanels());
}
