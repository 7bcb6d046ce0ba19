// One range per value: each number an editor writes into the job file takes
// in the editor the range the job file's reader takes, so a value the file
// cannot hold is refused at the editor's OK, naming the field and the
// file's range, and a value at the end of the range is saved and opens
// again. The ranges are read from the code on both sides: the editor's from
// its boxes and refusals, the file's from the reader's table and limits.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <set>
#include <tuple>

#include "ModalSteps.h"
#include "ShellFixture.h"
#include "app/CommandIds.h"
#include "app/DemoWorkdir.h"
#include "core/Machine.h"
#include "job/CDialogPCBEdit.h"
#include "job/CDialogPartList.h"
#include "job/CSMTDoc.h"
#include "job/PcbRecord.h"
#include "job/WorkRecords.h"
#include "platform/NumberEdit.h"
#include "platform/RangeRefusal.h"
#include "platform/RefusalTexts.h"

namespace {

namespace cmd = smt::app::cmd;
namespace fs = std::filesystem;
using smt::test::ModalStep;
using smt::test::RunWithModalSteps;

QAbstractButton* OkOf(QDialog& d) {
  for (const char* t : {"OK", "确定", "确  定"})
    for (auto* b : d.findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(t)) return b;
  return nullptr;
}

class EditorFileRange : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(PrepareAsScriptsRun(), "");
  }

  CMainFrame& StartOn(int machineType) {
    smt::platform::SettingsSection(smt::platform::ConfigPath(dir.str()), "MachineSetConfig")
        .WriteInt("MachineSet", machineType);
    smt::platform::SettingsSection(smt::platform::ConfigPath(dir.str()), "LanguageSetConfig")
        .WriteText("LanguageSet", "English");
    smt::platform::ClearProfileCache();
    CMainFrame& f = Start();
    EXPECT_TRUE(f.view()->document()->OnOpenDocument(dir / smt::app::kDemoJobName));
    return f;
  }

  // Opens the editor, types `text` into `box`, presses OK; returns what was
  // said and whether the editor closed.
  struct Ok {
    bool reached = false, closed = false;
    std::string said, label;
  };
  Ok TypeAndOk(const std::function<void()>& open, const std::string& box, const std::string& text) {
    Ok out;
    RunWithModalSteps(open, {[&](QWidget& w) {
                        auto& d = static_cast<QDialog&>(w);
                        auto* e = d.findChild<QLineEdit*>(QString::fromStdString(box));
                        QAbstractButton* ok = OkOf(d);
                        if (!e || !ok) {
                          ADD_FAILURE() << "no box " << box << " or no OK";
                          d.reject();
                          return;
                        }
                        out.reached = true;
                        out.label = smt::platform::FieldLabelOf(e);
                        e->setText(QString::fromStdString(text));
                        messages.service.Clear();
                        ok->click();
                        QApplication::processEvents();
                        if (!messages.service.Texts().empty()) out.said = messages.service.Texts().front();
                        out.closed = !d.isVisible();
                        if (d.isVisible()) d.reject();
                      }},
                      std::chrono::seconds(30));
    return out;
  }
};

// The PCB editor's boxes against the board header's reader: every box's
// range lies within the reader's; the coordinates, pitches, rows and
// columns take exactly the reader's range (the camera values keep the
// editor's narrower one: a record holds 0 there before they are set).
TEST_F(EditorFileRange, PcbEditorBoxesTakeTheJobFilesRanges) {
  CMainFrame& f = StartOn(2);
  std::vector<std::tuple<std::string, double, double>> boxes;  // name, min, max as the editor has them
  RunWithModalSteps([&] { f.view()->m_pPartList->OnCommand(104); },
                    {[&](QWidget& w) {
                      for (const auto& [box, field] : CDialogPCBEdit::FileFieldOfBox()) {
                        auto* e = w.findChild<smt::platform::NumberEdit*>(QString::fromStdString(box));
                        if (!e) ADD_FAILURE() << "no box " << box;
                        else boxes.emplace_back(box, e->minimum(), e->maximum());
                      }
                      static_cast<QDialog&>(w).reject();
                    }});
  ASSERT_EQ(boxes.size(), CDialogPCBEdit::FileFieldOfBox().size());
  const std::set<std::string> exact = {"rows",     "columns",  "row pitch", "column pitch", "origin X",
                                       "origin Y", "Mark 1 X", "Mark 1 Y",  "Mark 2 X",     "Mark 2 Y"};
  for (size_t i = 0; i < boxes.size(); ++i) {
    const auto& [box, lo, hi] = boxes[i];
    const std::string& field = CDialogPCBEdit::FileFieldOfBox()[i].second;
    SCOPED_TRACE(box + " (" + field + ")");
    const smt::job::PcbFieldRange& file = smt::job::PcbHeaderRange(field);
    EXPECT_GE(lo, file.lo);
    EXPECT_LE(hi, file.hi);
    if (exact.count(field)) {
      EXPECT_EQ(lo, file.lo);
      EXPECT_EQ(hi, file.hi);
    }
  }

  // Past the file's range: refused at OK with the file's range; at its end:
  // kept, saved and opened again.
  const smt::job::PcbFieldRange& originX = smt::job::PcbHeaderRange("origin X");
  const auto open = [&] { f.view()->m_pPartList->OnCommand(104); };
  for (const std::string& text : {std::string("37000"), smt::platform::RangeBoundText(originX.hi + 1)}) {
    const Ok r = TypeAndOk(open, "c_1103", text);
    ASSERT_TRUE(r.reached);
    EXPECT_FALSE(r.closed) << text;
    EXPECT_EQ(r.said, smt::platform::RangeRefusalText(r.label, originX.lo, originX.hi)) << text;
  }
  const Ok pitch = TypeAndOk(open, "c_1101", "9000000");
  EXPECT_FALSE(pitch.closed);
  EXPECT_EQ(pitch.said, smt::platform::RangeRefusalText(pitch.label, smt::job::PcbHeaderRange("row pitch").lo,
                                                        smt::job::PcbHeaderRange("row pitch").hi));
  const Ok atEnd = TypeAndOk(open, "c_1103", smt::platform::RangeBoundText(originX.hi));
  EXPECT_TRUE(atEnd.closed) << atEnd.said;
  CSMTDoc& doc = *f.view()->document();
  messages.service.Clear();
  f.Action(cmd::kFileSave)->trigger();
  EXPECT_TRUE(messages.service.Texts().empty()) << messages.service.Texts().front();
  ASSERT_TRUE(doc.OnOpenDocument(dir / smt::app::kDemoJobName))
      << (messages.service.Texts().empty() ? "" : messages.service.Texts().front());
  ASSERT_NE(doc.Job().pcbs.Current(), nullptr);
  EXPECT_EQ(doc.Job().pcbs.Current()->m_dOriginX, originX.hi);
}

// The point editors' X and Y against the rows' reader (kMaxBoardMm, the
// job file's and the side files' limit): one step past either end is
// refused naming that range; the end itself is kept.
TEST_F(EditorFileRange, PointEditorsTakeTheRowReadersRange) {
  struct Case {
    const char* editor;
    int machineType;
    std::function<void(CMainFrame&)> open;
  };
  const Case cases[] = {
      {"placement editor", 2,
       [](CMainFrame& f) { f.view()->m_pPartList->OnListDoubleClick(smt::job::RowKind::Placement, 0); }},
      {"dispensing editor", 2, [](CMainFrame& f) { f.view()->m_pPartList->OnMenuCommand(33296); }},
      {"drill editor", 9, [](CMainFrame& f) { f.view()->m_pPartList->OnMenuCommand(33309); }},
  };
  const double lo = -smt::job::kMaxBoardMm, hi = smt::job::kMaxBoardMm;
  for (const Case& c : cases) {
    if (app) {
      app->ExitInstance();
      app.reset();
    }
    CMainFrame& f = StartOn(c.machineType);
    for (const char* box : {"c_1005", "c_1006"}) {
      SCOPED_TRACE(std::string(c.editor) + " " + box);
      for (double past : {lo - 0.01, hi + 0.01}) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", past);
        const Ok r = TypeAndOk([&] { c.open(f); }, box, text);
        ASSERT_TRUE(r.reached);
        EXPECT_FALSE(r.closed);
        EXPECT_EQ(r.said, smt::platform::RangeRefusalText(r.label, lo, hi));
      }
      const Ok end = TypeAndOk([&] { c.open(f); }, box, smt::platform::RangeBoundText(hi));
      EXPECT_TRUE(end.closed) << end.said;
    }
  }
}

}  // namespace
