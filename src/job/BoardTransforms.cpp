/*
 * Changes a placement list in place: it turns or mirrors every row's X, Y and angle, and it can
 * repeat each row over a panel grid. TransformPoint is pure arithmetic on one point and angle.
 * TransformRow truncates the row's angle through WholeDegrees and writes the results back as shown
 * cell texts. TransformRows and MergePanelRows change the whole row list through that cell writer.
 */
#include "job/BoardTransforms.h"

#include <cmath>

#include "job/WorkRecords.h"

namespace smt::job {

namespace {

// A row's whole-degree angle as the transforms turn it: an angle beyond the
// field's range (or no number at all) counts as 0.
int WholeDegrees(double angle) { return std::fabs(angle) <= kMaxAngle ? static_cast<int>(std::trunc(angle)) : 0; }

}  // namespace

// Angle examples. Clockwise turns 30 into 300 and 120 into 30. Counterclockwise turns 300 into 30,
// but 270 stays 360 because only results above 360 wrap. Left-right mirroring turns 30 into 150
// and 200 into 340; angles below 0 or above 360 become 0. Up-down mirroring turns 30 into 330 and
// 0 into 0, and an angle that gives 360 or more becomes 0.
TransformedPoint TransformPoint(BoardTransform t, double x, double y, int a) {
  switch (t) {
    case BoardTransform::RotateClockwise:
      return {y, -x, a >= 90 ? a - 90 : a + 270};
    case BoardTransform::RotateCounterclockwise:
      return {-y, x, a + 90 > 360 ? a + 90 - 360 : a + 90};
    case BoardTransform::MirrorLeftRight: {
      int na = a < 0 ? 0 : a <= 180 ? 180 - a : a <= 360 ? 540 - a : 0;
      return {-x, y, na};
    }
    case BoardTransform::MirrorUpDown:
    // Any other value of t is handled as an up-down mirror.
    default: {
      int na = 360 - a;
      if (na >= 360) na = 0;
      return {x, -y, na};
    }
  }
}

static void TransformRow(PlacementRecord& r, BoardTransform t) {
  // X and Y come from the record's numbers. The results are written as cell texts, so the shown
  // cells and the record numbers change together.
  auto p = TransformPoint(t, r.x, r.y, WholeDegrees(r.angle));
  SetShownPlacementCell(r, kSmtX, FormatG(p.x));
  SetShownPlacementCell(r, kSmtY, FormatG(p.y));
  SetShownPlacementCell(r, kSmtAngle, std::to_string(p.angle));
}

void TransformRows(ShownPlacements& rows, BoardTransform t, bool withCopy, const std::string& firstTag,
                   const std::string& secondTag) {
  if (!withCopy) {
    for (auto& r : rows) TransformRow(r.record, t);
    return;
  }
  const size_t n = rows.size();
  // The room for the copies is reserved first, so the pushes inside the loop do not reallocate
  // while rows[i] is being read.
  rows.reserve(2 * n);
  // The loop stops at the old count, so the appended copies are not transformed or copied again.
  for (size_t i = 0; i < n; ++i) {
    ShownPlacement copy = rows[i];
    // The untagged name is saved before the original is renamed, because the copy's name is built
    // from it.
    const std::string name = rows[i].record.name;
    rows[i].record.name = firstTag + "-" + name;
    TransformRow(copy.record, t);
    copy.record.name = secondTag + "-" + name;
    rows.push_back(std::move(copy));
  }
}

void MergePanelRows(ShownPlacements& rows, int panelRows, int panelCols, double rowPitch, double colPitch) {
  // A panel count below 1 counts as 1, so every row stays in the list at least once.
  const int R = panelRows < 1 ? 1 : panelRows;
  const int C = panelCols < 1 ? 1 : panelCols;
  ShownPlacements out;
  out.reserve(rows.size() * static_cast<size_t>(R) * static_cast<size_t>(C));
  for (auto& row : rows) {
    // For example, a row at X 10 with 3 columns and a column pitch of 20 becomes rows at X 10, 30
    // and 50 for each panel row.
    const double x0 = row.record.x, y0 = row.record.y;
    for (int r = 0; r < R; ++r)
      for (int c = 0; c < C; ++c) {
        ShownPlacement copy = row;
        SetShownPlacementCell(copy.record, kSmtX, FormatG(c * colPitch + x0));
        SetShownPlacementCell(copy.record, kSmtY, FormatG(r * rowPitch + y0));
        out.push_back(std::move(copy));
      }
  }
  // The original rows are replaced. With 1 x 1, each row is kept, with its X and Y rewritten
  // through FormatG.
  rows = std::move(out);
}

}  // namespace smt::job
