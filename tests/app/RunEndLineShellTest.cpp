// The line at the end of a run counts what the run was asked to do, through
// the real shell on the demo job and the simulated machine, judged by what
// the machine placed: a run started from the current row counts the rows
// from that row on; a list with every row switched off ends finished with
// nothing to place, not stopped. The run's figures (bar, end line, clock,
// counter) belong to the job shown and speak the window's language.
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <cmath>
#include <cstdio>

#include "DemoMachineFixture.h"
#include "LayoutCheck.h"
#include "app/WindowPlacement.h"
#include "ModalSteps.h"
#include "job/CDialogImportFile.h"
#include "job/CDialogPCBEdit.h"
#include "job/RunTally.h"

namespace {

constexpr int kStartFromCurrentRow = 32977;  // the placement list menu's "start from the current row"

class RunEndLine : public DemoMachine {
 protected:
  CMainFrame& StartOnDemoJob() {
    CMainFrame& f = Start();
    f.show();
    f.Action(cmd::kLanguageChinese)->trigger();
    ConnectAndHome();
    EXPECT_TRUE(f.view()->document()->OnOpenDocument(dir / smt::app::kDemoJobName));
    return f;
  }
  CDialogPartList& List() { return *app->frame()->view()->m_pPartList; }
  std::string ShownEnd() { return List().RunEndLabel()->text().toStdString(); }
  // Waits for the run's end line and for the machine to be idle again.
  void WaitForEnd(size_t logAt) {
    ASSERT_TRUE(PumpUntil([&] { return Log().find("smt run end", logAt) != std::string::npos; }, 60s)) << Messages();
    ASSERT_TRUE(PumpUntil([&] { return !ShownEnd().empty(); }, 5s));
    ASSERT_TRUE(PumpUntil([&] {
      auto& pl = List();
      return pl.Run().m_bSmtThreadBusy == 0 && pl.Run().m_bFeedThreadBusy == 0 &&
             !smt::CurrentMachine().machineBusy.load();
    }, 10s));
  }
};

TEST_F(RunEndLine, AStartFromTheCurrentRowCountsTheRowsFromThatRow) {
  StartOnDemoJob();
  auto& pl = List();
  ASSERT_EQ(pl.Job().placementRows.size(), 4u);
  // The operator clicks row 3 and chooses "start from the current row" in
  // the list's menu.
  pl.PlacementView()->selectRow(2);
  pl.OnListClick(smt::job::RowKind::Placement, 2, 0);
  auto menu = pl.BuildContextMenu(smt::job::RowKind::Placement);
  ASSERT_EQ(pl.Logic().State(smt::job::RowKind::Placement).testRow, 2);
  QAction* fromCurrent = nullptr;
  for (QAction* a : menu->actions())
    if (a->data().toInt() == kStartFromCurrentRow) fromCurrent = a;
  ASSERT_NE(fromCurrent, nullptr);
  ASSERT_TRUE(fromCurrent->isEnabled());
  const size_t logAt = Log().size();
  fromCurrent->trigger();
  WaitForEnd(logAt);
  // The machine placed rows 3 and 4, at their points.
  const auto placed = world->Placements();
  ASSERT_EQ(placed.size(), 2u) << Messages();
  for (const double x : {15.0, 20.0}) {
    double best = 1e9;
    for (const auto& r : placed) best = std::min(best, std::hypot(r.boardX - x, r.boardY + 5));
    EXPECT_LE(best, 0.05) << "no part at row x " << x;
  }
  EXPECT_EQ(ShownEnd(), "运行结束: 已贴 2 / 2");
  const smt::job::RunCounts c = pl.RunCounts();
  EXPECT_EQ(c.toPlace, 2);
  EXPECT_EQ(c.placed, 2);
  EXPECT_TRUE(c.Complete());
}

TEST_F(RunEndLine, AListWithEveryRowOffEndsFinishedNotStopped) {
  StartOnDemoJob();
  auto& pl = List();
  ASSERT_EQ(pl.Job().placementRows.size(), 4u);
  // The operator switches every row's "place" off with a click on its cell.
  for (int row = 0; row < 4; ++row) pl.OnListClick(smt::job::RowKind::Placement, row, smt::job::kSmtPlace);
  for (const auto& r : pl.Job().placementRows) ASSERT_EQ(r.Cell(smt::job::kSmtPlace), "No");
  const size_t logAt = Log().size();
  ASSERT_TRUE(PumpUntil([&] { return pl.ToolBar().Button(smt::job::kBtnStart)->isEnabled(); }));
  ClickToolbar(smt::job::kBtnStart);
  WaitForEnd(logAt);
  EXPECT_TRUE(world->Placements().empty());
  EXPECT_EQ(ShownEnd(), "运行结束: 已贴 0 / 0, 跳过 4");
  EXPECT_TRUE(pl.RunCounts().finished);

  // A Stop still reads stopped: every row on again, the machine slowed,
  // Start and Stop.
  for (int row = 0; row < 4; ++row) pl.OnListClick(smt::job::RowKind::Placement, row, smt::job::kSmtPlace);
  sim->SetReplyDelay(std::chrono::milliseconds(200));
  const size_t logAt2 = Log().size();
  ASSERT_TRUE(PumpUntil([&] { return pl.ToolBar().Button(smt::job::kBtnStart)->isEnabled(); }, 30s));
  ClickToolbar(smt::job::kBtnStart);
  ASSERT_TRUE(PumpUntil([&] { return pl.ToolBar().Button(smt::job::kBtnStop)->isEnabled(); }, 30s));
  ClickToolbar(smt::job::kBtnStop);
  WaitForEnd(logAt2);
  sim->SetReplyDelay(std::chrono::milliseconds(0));
  EXPECT_EQ(ShownEnd().rfind("运行已停止: 已贴 ", 0), 0u) << ShownEnd();
  EXPECT_EQ(pl.RunCounts().placed, static_cast<int>(world->Placements().size()));
}

// The status row's figures belong to the job shown and to the window's
// language: a language switch writes the last run's end line again in the
// new language, keeps its bar, clock and counter, and leaves the clock's
// label beside the clock; File > Open, an import through the PCB editor
// (closed with OK) and File > New each start bar, end line, clock and
// counter empty. (After an import the bar still said 100 % "4 of 4" on the
// imported job; after New the clock and the counter stayed.)
TEST_F(RunEndLine, FiguresBelongToTheShownJobAndTheWindowsLanguage) {
  CMainFrame& f = StartOnDemoJob();
  auto& pl = List();
  messages.service.SetDefaultAnswer(smt::platform::MsgAnswer::No);  // no save of the job before it is replaced
  QProgressBar* bar = pl.RunProgressBar();
  auto clock = [&] { return pl.ClockValue()->text().toStdString(); };
  auto counter = [&] { return pl.PartCounter()->text().toStdString(); };
  auto label = [&] { return pl.ClockLabel()->text().toStdString(); };
  // A run on the slowed machine until its clock has ticked and a part is
  // placed, then stopped (or ended by itself): every figure shows.
  auto runUntilTheFiguresShow = [&](const char* before) {
    SCOPED_TRACE(before);
    const size_t logAt = Log().size();
    const size_t placedBefore = world->Placements().size();
    ASSERT_TRUE(PumpUntil([&] { return pl.ToolBar().Button(smt::job::kBtnStart)->isEnabled(); }, 30s));
    sim->SetReplyDelay(std::chrono::milliseconds(200));
    ClickToolbar(smt::job::kBtnStart);
    PumpUntil([&] {
      return (!clock().empty() && !counter().empty() && bar->value() > 0) ||
             Log().find("smt run end", logAt) != std::string::npos;
    }, 60s);
    if (pl.ToolBar().Button(smt::job::kBtnStop)->isEnabled()) ClickToolbar(smt::job::kBtnStop);
    WaitForEnd(logAt);
    sim->SetReplyDelay(std::chrono::milliseconds(0));
    ASSERT_FALSE(ShownEnd().empty());
    ASSERT_FALSE(clock().empty()) << "the clock never showed";
    ASSERT_FALSE(counter().empty());
    ASSERT_GT(bar->value(), 0);
    // The counter as the run ended: the row picked last (1-based) and the
    // parts the machine placed ("row/placed-rate").
    const int placed = static_cast<int>(world->Placements().size() - placedBefore);
    int row = 0, counted = 0;
    ASSERT_EQ(std::sscanf(counter().c_str(), "%d/%d-", &row, &counted), 2) << counter();
    EXPECT_GE(row, 1) << counter();
    EXPECT_LE(row, 4) << counter();
    EXPECT_EQ(counted, placed) << counter();
  };
  auto expectEmpty = [&](const std::string& after) {
    EXPECT_EQ(bar->value(), 0) << after;
    EXPECT_EQ(ShownEnd(), "") << after;
    EXPECT_EQ(clock(), "") << after;
    EXPECT_EQ(counter(), "") << after;
    EXPECT_FALSE(label().empty()) << after << ": the clock's label is gone";
  };

  runUntilTheFiguresShow("the first run");
  if (HasFatalFailure()) return;
  // The camera the run left paused is not told as silent (the camera panel
  // said "no new picture: check the camera and its cable" after every run).
  PumpUntil([] { return false; }, 4s);
  const std::string cameraStatus = f.view()->m_pSetView->StatusText().toStdString();
  EXPECT_EQ(cameraStatus.find("没有新图像"), std::string::npos) << cameraStatus;
  // Its picture stands still: the line says why instead of rates of 0.
  EXPECT_NE(cameraStatus.find("已暂停"), std::string::npos) << cameraStatus;
  // The language switch: the same figures, the end line and the label in the new language.
  const int value = bar->value(), maximum = bar->maximum();
  const std::string shownClock = clock(), shownCounter = counter();
  struct Words { int command; const char* language; const char* finished; const char* stopped; const char* clockLabel; };
  const Words words[] = {
      {cmd::kLanguageEnglish, "English", "Run finished: placed ", "Run stopped: placed ", "Placement time"},
      {cmd::kLanguageGerman, "German", "Lauf beendet: ", "Lauf abgebrochen: ", "Bestückzeit"},
      {cmd::kLanguageChinese, "Chinese", "运行结束: 已贴 ", "运行已停止: 已贴 ", "贴装时间"}};
  const bool complete = pl.RunCounts().Complete();
  for (const Words& w : words) {
    f.Action(w.command)->trigger();
    ASSERT_EQ(f.m_strLanguage, w.language);
    QApplication::processEvents();
    EXPECT_EQ(ShownEnd().rfind(complete ? w.finished : w.stopped, 0), 0u) << w.language << ": " << ShownEnd();
    EXPECT_EQ(label(), w.clockLabel);
    EXPECT_EQ(bar->value(), value) << w.language;
    EXPECT_EQ(bar->maximum(), maximum) << w.language;
    EXPECT_EQ(clock(), shownClock) << w.language;
    EXPECT_EQ(counter(), shownCounter) << w.language;
    // The figures are in sight and read whole on both screens.
    for (const smt::test::ScreenSize& screen : {smt::test::ScreenSize{"1366x768", 1366, 768},
                                                smt::test::ScreenSize{"1920x1080", 1920, 1080}}) {
      const QRect available(0, 0, screen.width, screen.height - smt::test::kTaskBarHeight);
      f.resize(smt::app::PlaceMainWindow(smt::app::kMainWindowSize, available, smt::app::kAssumedWindowFrame).client.size());
      if (f.layout()) f.layout()->activate();
      QApplication::processEvents();
      const std::string where = std::string(w.language) + " " + screen.name + " after a run";
      std::string problems;
      for (const std::string& p : smt::test::CheckWindowLayout(f, screen, where)) problems += p + "\n";
      for (const char* name : {"c_1103", "c_1104", "c_1083", "c_1109", "c_1107", "runClock", "c_1005", "runEnd"}) {
        const std::string why = smt::test::WhyNotInSight(pl.findChild<QWidget*>(name), f);
        if (!why.empty()) problems += where + ": " + name + " not in sight: " + why + "\n";
      }
      EXPECT_EQ(problems, "");
    }
  }

  // An import of the demo's KiCad file through the PCB editor, kept with OK.
  files.chooser.Clear();
  files.chooser.QueueAnswer((dir / smt::app::kDemoImportName).string());
  const size_t steps = smt::test::RunWithModalSteps([&] { ClickToolbar(smt::job::kBtnPcbEdit); },
      {[&](QWidget& w) {
         ASSERT_NE(qobject_cast<CDialogPCBEdit*>(&w), nullptr) << w.metaObject()->className();
         Click(w.findChild<QPushButton*>("c_1084"));
         Click(w.findChild<QPushButton*>("IDOK"));
         if (w.isVisible()) qobject_cast<QDialog*>(&w)->reject();
       },
       [&](QWidget& w) {
         auto* d = qobject_cast<CDialogImportFile*>(&w);
         ASSERT_NE(d, nullptr) << w.metaObject()->className();
         d->FormatBox()->setCurrentIndex(d->FormatBox()->findText("KiCad.pos"));
         Click(d->OpenButton());
         Click(w.findChild<QPushButton*>("ImportAllToProject"));
         Click(w.findChild<QPushButton*>("IDOK"));
         if (d->isVisible()) d->reject();
       }});
  ASSERT_EQ(steps, 2u) << Messages();
  ASSERT_EQ(pl.Job().placementRows.size(), size_t(smt::app::kDemoImportParts)) << Messages();
  expectEmpty("an import");

  // File > Open of the demo job, after a run on it.
  files.chooser.Clear();
  files.chooser.QueueAnswer((dir / smt::app::kDemoJobName).string());
  f.Action(cmd::kFileOpen)->trigger();
  ASSERT_EQ(pl.Job().placementRows.size(), 4u) << Messages();
  runUntilTheFiguresShow("the run before Open");
  if (HasFatalFailure()) return;
  files.chooser.QueueAnswer((dir / smt::app::kDemoJobName).string());
  f.Action(cmd::kFileOpen)->trigger();
  ASSERT_EQ(pl.Job().placementRows.size(), 4u) << Messages();
  expectEmpty("File > Open");

  // File > New, after a run.
  runUntilTheFiguresShow("the run before New");
  if (HasFatalFailure()) return;
  f.Action(cmd::kFileNew)->trigger();
  expectEmpty("File > New");
}

}  // namespace
