// The placement list holds records: what the run takes of them, and where a
// point test drives, must be what the list's texts give when read.
#include <gtest/gtest.h>

#include "job/JobRows.h"
#include "job/ShownRows.h"
#include "job/WorkRecords.h"
#include "platform/FileCell.h"

using namespace smt::job;

namespace {

ListRow RowOf(const std::string& text, int placeImage = kImgYes, int visionImage = kImgVisionNo) {
  ListRow row(kPlacementCells);
  row.cells = SplitTabCells(text, kPlacementCells);
  row.SetImage(kSmtPlace, placeImage);
  row.SetImage(kSmtVision, visionImage);
  return row;
}

TEST(ShownPlacement, TheRunTakesWhatTheShownTextsGive) {
  // Plain rows, spellings the reader keeps, flags whose word and image
  // disagree, blank and out-of-range numbers, and words with a "/".
  struct Case {
    const char* text;
    int placeImage, visionImage;
  } cases[] = {
      {"1\t12.5\t-3\t90\tR1\t\t0603\tYes\t10k\tW1\tNo\t10k\t1\t\t\t\t", kImgYes, kImgVisionNo},
      {"2\t+5\t1e1\t 45\tR2\t\t\tYes\t\tW2\tYes\t\tx\t\t\t\t", kImgYes, kImgVisionYes},
      {"3\t1\t2\t3\tR3\t\t\tNo\t\tW3\tYes\t\t2\t\t\t\t", kImgYes, kImgVisionNo},   // word No, flag on
      {"4\t1\t2\t3\tR4\t\t\tYes\t\tW3\tNo\t\t2\t\t\t\t", kImgNo, kImgVisionYes},  // word Yes, flag off
      {"5\t\t\t\tR5\t\t\tYes\t\t\tNo\t\t\t\t\t\t", kImgYes, kImgVisionNo},        // never filled in
      {"6\t1\t2\t3\tR6\t\t\t1/a\t\tW1\t0/Yes\t\t1\t\t\t\t", kImgYes, kImgVisionNo},
      {"7\t9999.9\t-10000\t3600\tR7\t\t\tYes\t\tW1\tNo\t\t1\t\t\t\t", kImgYes, kImgVisionNo},
      {"007\t1.50\t2.000\t-0.0\tR8\t\t\tYes\t\tW1\tNo\t\t01\t\t\t\t", kImgYes, kImgVisionNo},
  };
  std::vector<ListRow> rows;
  ShownPlacements shown;
  for (const auto& c : cases) {
    rows.push_back(RowOf(c.text, c.placeImage, c.visionImage));
    shown.push_back(ShownPlacementOf(rows.back()));
  }
  std::string fromTexts, fromRecords;
  const auto want = PlacementRecordsOf(rows, fromTexts);
  const auto got = TakePlacements(shown, fromRecords);
  ASSERT_EQ(fromTexts, "");
  EXPECT_EQ(fromRecords, "");
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(got[i].serial, want[i].serial);
    EXPECT_EQ(got[i].x, want[i].x);
    EXPECT_EQ(got[i].y, want[i].y);
    EXPECT_EQ(got[i].angle, want[i].angle);
    EXPECT_EQ(got[i].place, want[i].place);
    EXPECT_EQ(got[i].vision, want[i].vision);
    EXPECT_EQ(got[i].head, want[i].head);
    EXPECT_EQ(got[i].feeder.Text(), want[i].feeder.Text());
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].ownMark, want[i].ownMark);
  }
}

TEST(ShownPlacement, ARowThatDoesNotReadIsRefusedByTheRunAndThePointTestAsItsTextsAre) {
  const char* bad[] = {
      "1\t12abc\t5\t0\tR1\t\t\tYes\t\tW1\tNo\t\t3\t\t\t\t",     // X no number
      "1\t12\tnan\t0\tR1\t\t\tYes\t\tW1\tNo\t\t3\t\t\t\t",      // Y no number
      "1\t10000.5\t5\t0\tR1\t\t\tYes\t\tW1\tNo\t\t3\t\t\t\t",   // X beyond the board
      "1\t1\t5\t3600.5\tR1\t\t\tYes\t\tW1\tNo\t\t3\t\t\t\t",    // angle beyond its range
      "x\t1\t5\t0\tR1\t\t\tYes\t\tW1\tNo\t\t3\t\t\t\t",         // serial no number
      "20000000\t1\t5\t0\tR1\t\t\tYes\t\tW1\tNo\t\t3\t\t\t\t",  // serial beyond its range
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    const std::vector<ListRow> rows = {RowOf("1\t1\t1\t0\tOK\t\t\tYes\t\tW1\tNo\t\t1\t\t\t\t"), RowOf(text)};
    ShownPlacements shown;
    for (const auto& r : rows) shown.push_back(ShownPlacementOf(r));
    std::string fromTexts, fromRecords;
    (void)PlacementRecordsOf(rows, fromTexts);
    const auto got = TakePlacements(shown, fromRecords);
    ASSERT_NE(fromTexts, "");
    EXPECT_EQ(fromRecords, fromTexts);
    EXPECT_TRUE(got.empty());
    // The point test: the same refusal or the same point.
    std::string pointFromTexts, pointFromRecord;
    double ax = 0, ay = 0, bx = 0, by = 0;
    try {
      const RowPoint p = ReadRowPoint(RowKind::Placement, rows[1], 2);
      ax = p.x;
      ay = p.y;
    } catch (const smt::platform::FileCellError& e) {
      pointFromTexts = e.what();
    }
    try {
      const RowPoint p = ShownPlacementPoint(shown[1].record, 2);
      bx = p.x;
      by = p.y;
    } catch (const smt::platform::FileCellError& e) {
      pointFromRecord = e.what();
    }
    EXPECT_EQ(pointFromRecord, pointFromTexts);
    EXPECT_EQ(ax, bx);
    EXPECT_EQ(ay, by);
  }
}

TEST(ShownPlacement, TheListShowsEachCellAsTheFileSpellsIt) {
  const ListRow row = RowOf("007\t1.50\t-2.000\t1e1\tR1\t电阻\t0603\tYes\t10k\tW+3\tNo\t10k\tx\tt\tM1\ts\t");
  const ShownPlacement s = ShownPlacementOf(row);
  for (int k = 0; k < kPlacementCells; ++k) EXPECT_EQ(s.Cell(k), row.Cell(k)) << k;
  EXPECT_EQ(s.Image(kSmtPlace), kImgYes);
  EXPECT_EQ(s.Image(kSmtVision), kImgVisionNo);
  EXPECT_EQ(s.Image(kSmtSerial), kImgNone);
  // A cell set as the operator types it keeps the spelling, and one that is
  // no number keeps its text.
  PlacementRecord r = s.record;
  SetShownPlacementCell(r, kSmtX, "25.40");
  SetShownPlacementCell(r, kSmtY, "7abc");
  SetShownPlacementCell(r, kSmtPlace, "No");
  EXPECT_EQ(ListPlacementCell(r, kSmtX), "25.40");
  EXPECT_EQ(ListPlacementCell(r, kSmtY), "7abc");
  EXPECT_EQ(ListPlacementCell(r, kSmtPlace), "No");
  EXPECT_TRUE(r.place);  // the word alone; the flag is the image's
  EXPECT_EQ(StoredPlacementCell(r, kSmtPlace), "1/No");
}

}  // namespace
