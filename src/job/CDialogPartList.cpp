/*
 * Shows the job's placement, dispense and drill rows in three table views over RowListModel,
 * switched by a stacked widget, and connects them to the list logic, run control and coordinate
 * work that PartListOf(machine) holds. ListView and RunView are how that work calls back into the
 * panel; the destructor disconnects both and clears the job's callbacks. Run threads report row
 * states, progress, scrolling and panel labels through queue methods, which store each change
 * under rowStateMutex_ and flush it on the GUI thread at most once per timer period. A placement
 * run's counts are kept in tally_, fed by the flushed row states, and shown on the progress bar
 * and the run-end line.
 */
#include "job/CDialogPartList.h"
#include "platform/FileCellText.h"
#include "platform/FileCell.h"
#include "platform/RefusalTexts.h"
#include "platform/FileChooser.h"
#include "platform/TableColumns.h"

#include <QTimer>

#include <algorithm>
#include <utility>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <cstdio>

#include "core/MachineState.h"
#include "job/CDialogFind.h"
#include "job/CDialogPCBEdit.h"
#include "job/CDialogPartEditDis.h"
#include "job/CDialogPartEditDrill.h"
#include "job/CDialogPartEditSmt.h"
#include "job/CToolBarPartControl.h"
#include "job/CurrentBoard.h"
#include "job/DropDownLists.h"
#include "job/PartListTexts.h"
#include "job/RowListModel.h"
#include "link/LinkRuntime.h"
#include "platform/FileFilter.h"
#include "platform/FileIo.h"
#include "platform/GuiDispatcher.h"
#include "platform/MessageService.h"
#include "platform/SettingsSection.h"
#include "settings/SettingsStores.h"

using smt::job::BoardTransform;
using smt::job::RowKind;
using smt::platform::MsgAnswer;
using smt::platform::MsgButtons;
using smt::platform::MsgIcon;

namespace {

// Menu ids of the three lists' context menus.
enum MenuId {
  // Members without a value follow the previous one, so kSmtEdit is 32866 and kGrout1Y2 is 33153.
  // OnMenuCommand relies on kGrout1Y1..kGrout2Y2 being consecutive.
  kSmtSelectAll = 33275, kSmtAdd = 32865, kSmtEdit, kSmtDelete, kSmtCopy, kSmtPaste, kSmtCopyPaste = 33127,
  kSuctionTest = 32782, kCameraTest = 32783, kCurrentSmt = 32977, kSelectSmt = 32979,
  kPcbCw = 33027, kPcbCcw = 33028, kPcbMirrorLR = 33030, kPcbMirrorUD = 33031, kPcbCompound = 33098,
  kGrout1Y1 = 33152, kGrout1Y2, kGrout2Y1, kGrout2Y2, kCamY1 = 33162, kCamY2, kNoz1Y1, kNoz2Y1, kNoz3Y1, kNoz4Y1,
  kDisSelectAll = 33295, kDisAdd, kDisEdit, kDisDelete, kDisCopy, kDisPaste, kDisCopyPaste, kDisHeadTest,
  kCurrentDis, kSelectDis, kDisCameraTest,
  kDrillSelectAll = 33308, kDrillAdd, kDrillEdit, kDrillDelete, kDrillCopy, kDrillPaste, kDrillCopyPaste,
  kDrillTest, kDrillCameraTest, kCurrentDrill, kSelectDrill
};

// Formats two ints into a 128-byte buffer; snprintf cuts longer output short instead of writing
// past the buffer.
std::string Fmt2(const char* f, int a, int b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, a, b);
  return buf;
}

}  // namespace

CDialogPartList::CDialogPartList(smt::Machine& machine, QWidget* parent)
    : QWidget(parent),
      machine_(machine),
      job_(smt::job::PartListOf(machine).job),
      logic_(smt::job::PartListOf(machine).logic),
      run_(smt::job::PartListOf(machine).run),
      coord_(smt::job::PartListOf(machine).coord),
      editSmt_([this] {
        // The four dialogs are made on first use by these factories, and LoadLanguage checks
        // Built() to tell whether one exists. Each factory applies the last language given, so a
        // dialog made late still shows it.
        auto d = std::make_unique<CDialogPartEditSmt>(machine_, job_, this);
        d->partListText = [this](const std::string& key) { return Text(key); };
        if (dialogLanguage_) d->LoadLanguage(dialogLanguage_->first, dialogLanguage_->second);
        return d;
      }),
      editDis_([this] {
        auto d = std::make_unique<CDialogPartEditDis>(machine_, this);
        if (dialogLanguage_) d->LoadLanguage(dialogLanguage_->first, dialogLanguage_->second);
        return d;
      }),
      editDrill_([this] {
        auto d = std::make_unique<CDialogPartEditDrill>(machine_, this);
        if (dialogLanguage_) d->LoadLanguage(dialogLanguage_->first, dialogLanguage_->second);
        return d;
      }),
      find_([this] {
        auto d = std::make_unique<CDialogFind>(logic_, this);
        if (dialogLanguage_) d->LoadLanguage(dialogLanguage_->first, dialogLanguage_->second);
        return d;
      }) {
  setObjectName("CDialogPartList");
  {
    // The logic starts with the built-in table plus the run-time label, so Text answers before any
    // language is loaded.
    std::map<std::string, std::string> texts(smt::job::PartListTextTable().begin(), smt::job::PartListTextTable().end());
    texts["PartList.c_SMTTime"] = "用时：";
    logic_.SetTexts(std::move(texts));
  }
  auto* lay = new QVBoxLayout(this);
  toolbar_ = new CToolBarPartControl(this);
  toolbar_->setObjectName("c_370");
  toolbar_->Create([this](int c) { OnCommand(c); });
  // The PCB and strategy buttons explain themselves in a tip and in the
  // frame's status bar; any other button empties the status bar.
  for (int c = CToolBarPartControl::kFirstCommand; c < CToolBarPartControl::kFirstCommand + CToolBarPartControl::kButtonCount; ++c) {
    QAction* a = toolbar_->Button(c);
    if (!a) continue;
    // The texts in the window's language (tips set with the other texts).
    std::string statusKey;
    if (c == smt::job::kBtnPcbEdit) statusKey = "PartList.c_PcbEditStatus";
    else if (c == smt::job::kBtnStrategy) statusKey = "PartList.c_StrategyStatus";
    // statusKey is empty for every button except the PCB and strategy buttons, and an empty key
    // sends an empty string, which clears the status bar.
    connect(a, &QAction::hovered, this, [this, statusKey] {
      if (statusText) statusText(statusKey.empty() ? std::string() : Text(statusKey));
    });
  }
  lay->addWidget(toolbar_);
  auto* labels = new QHBoxLayout;
  board_ = new QLabel(this);
  board_->setObjectName("c_1103");
  count_ = new QLabel(this);
  count_->setObjectName("c_1104");
  progress_ = new QLabel(this);
  progress_->setObjectName("c_1083");
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("c_1109");
  smtTime_ = new QLabel(this);
  smtTime_->setObjectName("c_1107");
  // The run clock beside its label: the label stays while the clock runs.
  clock_ = new QLabel(this);
  clock_->setObjectName("runClock");
  counter_ = new QLineEdit(this);
  counter_->setObjectName("c_1005");
  counter_->setReadOnly(true);
  // Room for the widest count it shows ("row/placed-parts per hour").
  counter_->setMinimumWidth(counter_->fontMetrics().horizontalAdvance("000000/000000-000000") + 12);
  // How the last run ended, with its counts; empty until a run ends. On a
  // line of its own: beside the figures it was squeezed (and pushed the
  // window past a 1366 px screen) once it held a long line.
  runEnd_ = new QLabel(this);
  runEnd_->setObjectName("runEnd");
  for (QWidget* w : std::initializer_list<QWidget*>{board_, count_, progress_, progressBar_, smtTime_, clock_, counter_})
    labels->addWidget(w);
  labels->addStretch();
  lay->addLayout(labels);
  lay->addWidget(runEnd_);

  stack_ = new QStackedWidget(this);
  // The models hold pointers to job_'s row vectors, so the job must outlive them; changes reach
  // the views through Refresh in onRowsChanged.
  models_[0] = new RowListModel(&job_.placementRows, this);
  models_[1] = new RowListModel(&job_.dispenseRows, this);
  models_[2] = new RowListModel(&job_.drillRows, this);
  // The placement list is shown at start; the other two lists are made the
  // first time they are shown or reached.
  View(0);
  lay->addWidget(stack_, 1);

  // In-place choice boxes (hidden until a cell is edited); the feeder
  // chooser lies over the placement list's feeder cell.
  names_ = new QComboBox(this);
  names_->setObjectName("c_1085");
  types_ = new QComboBox(this);
  types_->setObjectName("c_1020");
  packages_ = new QComboBox(this);
  packages_->setObjectName("c_1040");
  angles_ = new QComboBox(this);
  angles_->setObjectName("c_1025");
  // Parented to the placement view's viewport, so the visualRect given to setGeometry, which is in
  // viewport coordinates, puts the chooser exactly over the cell.
  feeders_ = new QComboBox(views_[0]->viewport());
  feeders_->setObjectName("c_1023");
  // The filter lets a focus-out close the chooser; activated closes it when an item is picked.
  feeders_->installEventFilter(this);
  connect(feeders_, &QComboBox::activated, this, [this] { OnFeederChooserDone(); });
  for (auto* c : {names_, types_, packages_, angles_, feeders_}) c->hide();

  pcbEdit_ = std::make_unique<CDialogPCBEdit>(machine_, job_, smt::job::PartListOf(machine_).camera, this);
  // Only the changed kind's model is refreshed, and then that kind's selection is pushed again, so
  // the view matches the logic after rows move.
  job_.onRowsChanged = [this](RowKind k) {
    models_[static_cast<int>(k)]->Refresh();
    PushSelection(k);
  };
  job_.onVisibleChanged = [this] { ShowVisibleList(); };
  job_.onLoadCurrentBoard = [this](int index, const smt::job::PcbRecord&) { LoadCurrentBoard(index); };
  WireLogic();
  WireRun();
  run_.DisableRunButtons();
  ApplyLanguageTexts();
}

CDialogPartList::~CDialogPartList() {
  // The data outlives the panel: nothing of it may call the panel any more.
  job_.onRowsChanged = nullptr;
  job_.onVisibleChanged = nullptr;
  job_.onLoadCurrentBoard = nullptr;
  logic_.view.Disconnect();
  run_.later = nullptr;
  run_.view.Disconnect();
  run_.boardCount = nullptr;
  run_.runStarting = nullptr;
  run_.runStarted = nullptr;
  smt::job::FreePanelGrid(machine_);
}

// The list work's view on this panel: its rows and its part editors.
class CDialogPartList::ListView : public smt::job::PartListView {
 public:
  explicit ListView(CDialogPartList& panel) : p_(panel) {}
  void ShowRow(RowKind k, int row) override { p_.ShowRow(k, row); }
  bool EditSmt(smt::job::SmtEditFields& f) override {
    // The hooks are set again before each edit, so the dialog reaches the current mark data and
    // row sources. acceptFields passes the fields to logic_.SmtFeederFits, and a false answer
    // keeps the dialog open.
    p_.editSmt_->marks = &p_.coord_.marks;
    p_.editSmt_->packageRows = p_.packageRows;
    p_.editSmt_->markRows = p_.markRows;
    CDialogPartList* p = &p_;
    p_.editSmt_->acceptFields = [p](const smt::job::SmtEditFields& e) { return p->logic_.SmtFeederFits(e); };
    return p_.editSmt_->Edit(f);
  }
  bool EditDis(smt::job::DisEditFields& f) override { return p_.editDis_->Edit(f); }
  bool EditDrill(smt::job::DrillEditFields& f) override { return p_.editDrill_->Edit(f); }
  void CameraTestForModify() override { p_.coord_.OnCameraTest(); }

 private:
  CDialogPartList& p_;
};

void CDialogPartList::WireLogic() {
  logic_.view.Connect(std::make_shared<ListView>(*this));
  logic_.autoChangeNozzle = nullptr;
}

// The run control's view on this panel; the jog panel's boxes through the
// link's jog panel hooks until the shell puts its own in.
class CDialogPartList::RunView : public smt::job::RunControlView {
 public:
  // Keeps the panel's machine itself: the machine outlives the panel, so a
  // run worker still holding this view reaches a live machine.
  explicit RunView(CDialogPartList& panel) : p_(panel), machine_(panel.machine_) {}
  // PostToGui moves the toolbar change to the GUI thread, because a run worker holding this view
  // may call it from its own thread.
  void EnableButton(int b, bool on) override {
    CDialogPartList* p = &p_;
    smt::platform::PostToGui([p, b, on] {
      if (QAction* a = p->toolbar_->Button(b)) a->setEnabled(on);
    });
  }
  // Box 1 goes to the first info line and any other box goes to the second.
  void JogInfo(int box, const std::string& t) override {
    auto& hooks = smt::link::RuntimeOf(machine_).Hooks();
    if (box == 1) hooks.AppendInfoLine(t, true);
    else hooks.AppendInfoLine2(t, true);
  }
  void FocusList(RowKind k) override { p_.View(static_cast<int>(k))->setFocus(); }
  // A start while the timer runs starts no second timer. A stop shows the final clock and count at
  // once instead of leaving the last tick's figures.
  void RunTimer(bool on) override {
    CDialogPartList* p = &p_;
    smt::platform::PostToGui([p, on] {
      if (on && !p->clockTimer_) p->clockTimer_ = p->startTimer(1000);
      if (!on && p->clockTimer_) {
        p->killTimer(p->clockTimer_);
        p->clockTimer_ = 0;
        // The clock and the counter as the run ended, not as at its last tick.
        p->clock_->setText(QString::fromStdString(p->run_.ClockText()));
        p->counter_->setText(QString::fromStdString(p->run_.CountText()));
      }
    });
  }
  void ShowClock(const std::string& t) override { p_.clock_->setText(QString::fromStdString(t)); }
  void ShowCount(const std::string& t) override { p_.counter_->setText(QString::fromStdString(t)); }
  void EnableWindows() override {
    CDialogPartList* p = &p_;
    smt::platform::PostToGui([p] { p->View(0)->setEnabled(true); });
  }

 private:
  CDialogPartList& p_;
  smt::Machine& machine_;
};

void CDialogPartList::WireRun() {
  run_.view.Connect(std::make_shared<RunView>(*this));
  run_.later = [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };
  // Returns a reference into the PCB editor's fields, so the run reads and writes the very board
  // count the editor shows.
  run_.boardCount = [this]() -> int& { return pcbEdit_->Fields().m_PcbBoardCount; };
  // A placement run counts its rows from the states it shows, against what
  // it was asked to place: the rows from the one it starts from (Start from
  // the current row), only the selected ones for a run of the selected rows.
  // Read before the run threads start: a run that ends at once clears its
  // start choices.
  run_.runStarting = [this](int mode) {
    TakeRunRowPlan();
    const int type = logic_.Type();
    tallyPlacement_ = type != 9 && (mode == 0 || mode == 1 || mode == 2 || mode == 11 || mode == 12);
    startToPlace_ = startSkipped_ = 0;
    if (!tallyPlacement_) return;
    const auto& rows = job_.placementRows;
    const int first = logic_.m_bStartFromCurrentSmt ? std::max(logic_.State(RowKind::Placement).testRow, 0) : 0;
    for (int i = first; i < static_cast<int>(rows.size()); ++i) {
      if (logic_.m_bSelectedSmt && !logic_.IsSelected(RowKind::Placement, i)) continue;
      (rows[static_cast<size_t>(i)].record.placeWord == "Yes" ? startToPlace_ : startSkipped_) += 1;
    }
  };
  run_.runStarted = [this](int) {
    const int toPlace = startToPlace_;
    tally_.Start(toPlace, startSkipped_);
    runEnd_->clear();
    runEnd_->setStyleSheet({});
    // max(toPlace, 1) keeps the range from being 0..0, which QProgressBar shows as a busy
    // indicator.
    progressBar_->setRange(0, std::max(toPlace, 1));
    progressBar_->setValue(0);
  };
}

CDialogFind& CDialogPartList::FindDialog() { return *find_; }
CDialogPartEditSmt& CDialogPartList::SmtEditor() { return *editSmt_; }
CDialogPartEditDis& CDialogPartList::DisEditor() { return *editDis_; }
CDialogPartEditDrill& CDialogPartList::DrillEditor() { return *editDrill_; }

std::string CDialogPartList::Text(const std::string& key) const { return logic_.Text(key); }

// The language is kept in dialogLanguage_ for dialogs made later; the ones already made are
// updated here.
void CDialogPartList::LoadLanguage(const std::string& appDir, const std::string& language) {
  smt::platform::LanguageSection s(appDir, language, "PartListConfig");
  std::map<std::string, std::string> texts;
  texts["PartList.c_SMTTime"] = Text("PartList.c_SMTTime");  // kept unless the language has its own
  for (const auto& [k, v] : smt::job::PartListTextTable()) texts[k] = s.Text(k, v);
  logic_.SetTexts(std::move(texts));
  pcbEdit_->LoadLanguage(appDir, language);
  dialogLanguage_.emplace(appDir, language);
  if (editSmt_.Built()) editSmt_->LoadLanguage(appDir, language);
  if (editDis_.Built()) editDis_->LoadLanguage(appDir, language);
  if (editDrill_.Built()) editDrill_->LoadLanguage(appDir, language);
  if (find_.Built()) find_->LoadLanguage(appDir, language);
  ApplyLanguageTexts();
}

void CDialogPartList::ApplyLanguageTexts() {
  // The board labels are written again in the new language.
  if (!boardText_.isEmpty() && !job_.pcbs.m_strCurPcbName.empty()) {
    for (int i = 0; i < job_.pcbs.Count(); ++i)
      if (job_.pcbs.m_Records[static_cast<size_t>(i)].m_strName == job_.pcbs.m_strCurPcbName) {
        LoadCurrentBoard(i);
        break;
      }
  }
  board_->setText(boardText_);
  count_->setText(countText_);
  progress_->setText(QString::fromStdString(Text("PartList.c_Progress")));
  for (int command = CToolBarPartControl::kFirstCommand;
       command < CToolBarPartControl::kFirstCommand + CToolBarPartControl::kButtonCount; ++command)
    if (QAction* a = toolbar_->Button(command))
      a->setText(QString::fromStdString(Text("PartList.c_Button_" + std::to_string(command))));
  if (QAction* a = toolbar_->Button(smt::job::kBtnPcbEdit)) a->setToolTip(QString::fromStdString(Text("PartList.c_PcbEditTip")));
  if (QAction* a = toolbar_->Button(smt::job::kBtnStrategy))
    a->setToolTip(QString::fromStdString(Text("PartList.c_StrategyTip")));
  smtTime_->setText(QString::fromStdString(Text("PartList.c_SMTTime")));
  // The last run's end line in the new language.
  if (tally_.Counts().ended) ShowRunEnd();
  // The column titles are read from keys numbered from 01: 15 placement, 11 dispense and 14 drill
  // columns. Example: column 0 of the placement list reads "PartList.c_PartList_01".
  for (int i = 0; i < 15; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "PartList.c_PartList_%02d", i + 1);
    models_[0]->SetTitle(i, QString::fromStdString(Text(key)));
  }
  for (int i = 0; i < 11; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "PartList.c_DisList_%02d", i + 1);
    models_[1]->SetTitle(i, QString::fromStdString(Text(key)));
  }
  for (int i = 0; i < 14; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "PartList.c_DrillList_%02d", i + 1);
    models_[2]->SetTitle(i, QString::fromStdString(Text(key)));
  }
  pcbEdit_->ApplyLanguageTexts();
}

// The boxes are not cleared first, so each call adds to the items already there. Package rows
// contribute only the text before their first tab.
void CDialogPartList::FillChoiceCombos() {
  const std::pair<size_t, QComboBox*> targets[] = {{0, names_}, {1, types_}, {3, angles_}};
  for (const auto& [index, box] : targets) {
    for (const auto& item : smt::job::DropDownChoices(machine_, index)) box->addItem(QString::fromStdString(item));
  }
  if (packageRows)
    for (const auto& r : packageRows()) packages_->addItem(QString::fromStdString(r.substr(0, r.find('\t'))));
}

// Maps a control id to its in-place chooser; any other id gives nullptr.
QComboBox* CDialogPartList::ChoiceCombo(int id) const {
  switch (id) {
    case 1085: return names_;
    case 1020: return types_;
    case 1040: return packages_;
    case 1025: return angles_;
    case 1023: return feeders_;
    default: return nullptr;
  }
}

void CDialogPartList::SetBoardLabels(const QString& board, const QString& count) {
  // The texts are kept so that ApplyLanguageTexts can show them again.
  boardText_ = board;
  countText_ = count;
  board_->setText(board);
  count_->setText(count);
}

// The static_cast holds because the stack only ever receives views made by BuildView.
QTableView* CDialogPartList::VisibleView() const { return static_cast<QTableView*>(stack_->currentWidget()); }

void CDialogPartList::ShowVisibleList() { stack_->setCurrentWidget(View(static_cast<int>(job_.visible))); }

QTableView* CDialogPartList::View(int i) const {
  // Lists are built lazily. const_cast lets a const caller still make the missing view.
  if (!views_[i]) const_cast<CDialogPartList*>(this)->BuildView(i);
  return views_[i];
}

void CDialogPartList::BuildView(int i) {
  const char* ids[3] = {"c_1000", "c_1001", "c_1002"};
  const char* even[3] = {"rgb(200, 250, 250)", "rgb(250, 225, 250)", "rgb(200, 225, 200)"};
  const auto kind = static_cast<RowKind>(i);
  // Made in the stack it goes into: moving a styled view there afterwards
  // works its style out again for each of its parts.
  auto* v = new QTableView(stack_);
  v->setObjectName(ids[i]);
  v->setModel(models_[i]);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->setShowGrid(true);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setAlternatingRowColors(true);
  v->setStyleSheet(QString("QTableView { background-color: %1; alternate-background-color: rgb(240, 250, 250); }")
                       .arg(even[i]));
  v->verticalHeader()->hide();
  // Fixed row heights: the view never measures thousands of rows.
  v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are a fixed 20 px high.
  v->verticalHeader()->setDefaultSectionSize(20);
  const auto& widths = smt::job::ColumnWidths(kind);
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) v->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  // Widened from the starting widths to their texts (never narrowed).
  smt::platform::KeepColumnsWideEnough(v);
  // The head that places a part stands beside the feeder it comes from, in
  // sight as the list opens on a small screen (the columns' numbers and
  // the file's order stay as they are).
  if (kind == RowKind::Placement)
    v->horizontalHeader()->moveSection(v->horizontalHeader()->visualIndex(smt::job::kSmtHead), smt::job::kSmtFeeder + 1);
  v->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(v, &QTableView::clicked, this, [this, kind](const QModelIndex& ix) { OnListClick(kind, ix.row(), ix.column()); });
  connect(v, &QTableView::doubleClicked, this, [this, kind](const QModelIndex& ix) { OnListDoubleClick(kind, ix.row()); });
  // The menu is built afresh at each request, so its enabled items follow the current type and
  // copy state.
  connect(v, &QTableView::customContextMenuRequested, this, [this, kind, v](const QPoint& p) {
    auto menu = BuildContextMenu(kind);
    menu->exec(v->viewport()->mapToGlobal(p));
  });
  connect(v->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, kind](int c) {
    // A header click sorts the list by that column.
    logic_.sortCode = c;
    logic_.SortList(kind);
  });
  connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, kind] { PullSelection(kind); });
  views_[i] = v;
  stack_->addWidget(v);
  // Tab goes through the lists in their order, wherever in the session one
  // was made.
  for (int before = i - 1; before >= 0; --before)
    if (views_[before]) {
      QWidget::setTabOrder(views_[before], v);
      break;
    }
  // A list made late shows the selection the work already holds for it.
  if (i != 0) PushSelection(kind);
}

// --- selection between the views and the logic ---

// Both ways the selection travels as runs of rows, so that a list with
// every row selected costs one range, not one per row.
void CDialogPartList::PullSelection(RowKind k) {
  // PushSelection's own select emits selectionChanged; syncing_ stops that echo from being written
  // back to the logic.
  if (syncing_) return;
  const QItemSelection sel = View(static_cast<int>(k))->selectionModel()->selection();
  std::vector<std::pair<int, int>> ranges;
  ranges.reserve(static_cast<size_t>(sel.size()));
  // Each QItemSelectionRange gives its top and bottom row; selecting all 1000 rows of a list is
  // one pair, (0, 999).
  for (const QItemSelectionRange& r : sel) ranges.emplace_back(r.top(), r.bottom());
  logic_.SetSelectedRanges(k, ranges);
}

void CDialogPartList::PushSelection(RowKind k) {
  // A list not made yet takes the selection when it is made.
  auto* v = views_[static_cast<int>(k)];
  if (!v) return;
  syncing_ = true;
  auto* m = models_[static_cast<int>(k)];
  QItemSelection sel;
  const int cols = m->columnCount();
  const int n = m->rowCount();
  for (const auto& [first, last] : logic_.SelectedRanges(k)) {
    // The loop stops at the first range whose first row lies past the model's end, and a range's
    // last row is cut to n − 1. Example: with 10 rows, (8, 20) selects rows 8 and 9.
    if (first >= n) break;
    sel.append(QItemSelectionRange(m->index(first, 0), m->index(std::min(last, n - 1), cols - 1)));
  }
  v->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  syncing_ = false;
}

void CDialogPartList::ShowRow(RowKind k, int row) {
  auto* m = models_[static_cast<int>(k)];
  PushSelection(k);
  // Scrolls to three rows past the target so it does not sit at the edge. An empty model gives
  // last = -1 and no scroll.
  const int last = std::min(row + 3, m->rowCount() - 1);
  if (last >= 0) View(static_cast<int>(k))->scrollTo(m->index(last, 0));
}

// --- clicks and the feeder chooser ---

void CDialogPartList::OnListClick(RowKind k, int row, int col) {
  switch (k) {
    case RowKind::Placement: {
      // The logic handles the click first; the chooser opens only for a valid row in the feeder
      // column.
      logic_.ClickPlacement(row, col);
      if (row < 0 || row >= static_cast<int>(job_.placementRows.size())) return;
      if (col == smt::job::kSmtFeeder) {
        feeders_->clear();
        for (const auto& e : logic_.feederChooser) feeders_->addItem(QString::fromStdString(e));
        // Preselects the entry that matches the row's current feeder, as found by ChooserIndexFor.
        feeders_->setCurrentIndex(logic_.ChooserIndexFor(job_.placementRows[static_cast<size_t>(row)].record.feeder));
        const QRect cell = View(0)->visualRect(models_[0]->index(row, col));
        feeders_->setGeometry(cell);
        chooserRow_ = row;
        feeders_->show();
        feeders_->raise();
        feeders_->setFocus();
      }
      break;
    }
    case RowKind::Dispense: logic_.ClickDispense(row, col); break;
    case RowKind::Drill: logic_.ClickDrill(row, col); break;
  }
}

void CDialogPartList::OnListDoubleClick(RowKind k, int row) {
  if (row < 0) return;
  // testRow is set before OnModify, so the edit works on the double-clicked row.
  logic_.State(k).testRow = row;
  logic_.OnModify(k);
}

void CDialogPartList::OnFeederChooserDone() {
  // Both activated and focus-out call this; the visibility test makes only the first of them apply
  // the choice.
  if (!feeders_->isVisible()) return;
  feeders_->hide();
  if (chooserRow_ >= 0 && feeders_->currentIndex() >= 0)
    logic_.ApplyFeederChoice(chooserRow_, feeders_->currentText().toStdString());
  chooserRow_ = -1;
}

bool CDialogPartList::eventFilter(QObject* o, QEvent* e) {
  // While the popup list is open it holds focus, so a focus-out then must not close the chooser.
  if (o == feeders_ && e->type() == QEvent::FocusOut && !feeders_->view()->isVisible()) OnFeederChooserDone();
  return QWidget::eventFilter(o, e);
}

void CDialogPartList::timerEvent(QTimerEvent* e) {
  if (e->timerId() == clockTimer_) run_.OnTimerTick();
  // A timer id is never 0, so the test keeps a stopped row-state timer from matching.
  if (rowStateTimer_ != 0 && e->timerId() == rowStateTimer_) OnRowStateTick();
  QWidget::timerEvent(e);
}

// --- context menus ---

std::unique_ptr<QMenu> CDialogPartList::BuildContextMenu(RowKind k) {
  auto menu = std::make_unique<QMenu>(this);
  // The menu works on the first selected row (or none).
  logic_.State(k).testRow = logic_.FirstSelected(k);
  const int type = logic_.Type();
  auto add = [&](QMenu* m, int id, const std::string& text, bool enabled = true) {
    QAction* a = m->addAction(QString::fromStdString(text));
    a->setData(id);
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [this, id] { OnMenuCommand(id); });
    return a;
  };
  auto t = [this](const char* key) { return Text(key); };
  const bool copied = logic_.State(k).copied;
  if (k == RowKind::Placement) {
    add(menu.get(), kSmtSelectAll, t("PartList.c_SelectAll"));
    add(menu.get(), kSmtAdd, t("PartList.c_PartAdd"));
    add(menu.get(), kSmtEdit, t("PartList.c_PartEdit"));
    add(menu.get(), kSmtDelete, t("PartList.c_PartDelete"));
    add(menu.get(), kSmtCopy, t("PartList.c_PartCopy"), type != 4);
    add(menu.get(), kSmtPaste, t("PartList.c_PartPaste"), copied);
    add(menu.get(), kSmtCopyPaste, t("PartList.c_CopyPaste"), type != 4);
    menu->addSeparator();
    add(menu.get(), kSuctionTest, t("PartList.c_SuctionTest"), type != 4);
    add(menu.get(), kCameraTest, t("PartList.c_CameraTest"), type != 4);
    menu->addSeparator();
    add(menu.get(), kCurrentSmt, t("PartList.c_CurrentSmt"), job_.runSelect >= 0 && job_.runSelect <= 4);
    add(menu.get(), kSelectSmt, t("PartList.c_SelectSmt"));
    QMenu* pcb = menu->addMenu(QString::fromStdString(t("PartList.c_PCB_Operation")));
    add(pcb, kPcbCw, t("PartList.c_PCB_Clockwise90"));
    add(pcb, kPcbCcw, t("PartList.c_PCB_Counterclockwise90"));
    add(pcb, kPcbMirrorLR, t("PartList.c_PCB_LeftRightMirror"));
    add(pcb, kPcbMirrorUD, t("PartList.c_PCB_UpDownMirror"));
    add(pcb, kPcbCompound, t("PartList.c_PCB_Compound"));
    QMenu* dual = menu->addMenu(QString::fromStdString(t("PartList.c_DoubleGroutXYControl")));
    dual->setEnabled(type == 4);
    const std::pair<int, const char*> tests[] = {
        {kGrout1Y1, "PartList.c_Grout1ToY1PartTest"}, {kGrout1Y2, "PartList.c_Grout1ToY2PartTest"},
        {kGrout2Y1, "PartList.c_Grout2ToY1PartTest"}, {kGrout2Y2, "PartList.c_Grout2ToY2PartTest"},
        {kCamY1, "PartList.c_CameraToY1PartTest"},    {kCamY2, "PartList.c_CameraToY2PartTest"},
        {kNoz1Y1, "PartList.c_Nozzle1ToY1PartTest"},  {kNoz2Y1, "PartList.c_Nozzle2ToY1PartTest"},
        {kNoz3Y1, "PartList.c_Nozzle3ToY1PartTest"},  {kNoz4Y1, "PartList.c_Nozzle4ToY1PartTest"}};
    for (const auto& [id, key] : tests) add(dual, id, t(key));
  } else if (k == RowKind::Dispense) {
    add(menu.get(), kDisSelectAll, t("PartList.c_SelectAll"));
    add(menu.get(), kDisAdd, t("PartList.c_PartAdd"));
    add(menu.get(), kDisEdit, t("PartList.c_PartEdit"));
    add(menu.get(), kDisDelete, t("PartList.c_PartDelete"));
    add(menu.get(), kDisCopy, t("PartList.c_PartCopy"));
    add(menu.get(), kDisPaste, t("PartList.c_PartPaste"), copied);
    add(menu.get(), kDisCopyPaste, t("PartList.c_CopyPaste"));
    add(menu.get(), kDisHeadTest, t("PartList.c_DisHeadTest"));
    add(menu.get(), kDisCameraTest, t("PartList.c_CameraTest"));
    add(menu.get(), kCurrentDis, t("PartList.c_CurrentDis"));
    add(menu.get(), kSelectDis, t("PartList.c_SelectDis"));
  } else {
    const std::pair<int, const char*> items[] = {
        {kDrillSelectAll, "PartList.c_SelectAll"},      {kDrillAdd, "PartList.c_PartAdd"},
        {kDrillEdit, "PartList.c_PartEdit"},            {kDrillDelete, "PartList.c_PartDelete"},
        {kDrillCopy, "PartList.c_PartCopy"},            {kDrillPaste, "PartList.c_PartPaste"},
        {kDrillCopyPaste, "PartList.c_DrillCopyPaste"}, {kDrillTest, "PartList.c_DrillTest"},
        {kDrillCameraTest, "PartList.c_DrillCameraTest"}, {kCurrentDrill, "PartList.c_CurrentDrill"},
        {kSelectDrill, "PartList.c_SelectDrill"}};
    // Every drill item is enabled except Paste, which needs something copied first.
    for (const auto& [id, key] : items) add(menu.get(), id, t(key), id != kDrillPaste || copied);
  }
  return menu;
}

void CDialogPartList::OnMenuCommand(int id) {
  using smt::job::PlatformTest;
  using smt::job::StartFrom;
  switch (id) {
    case kSmtSelectAll: logic_.SelectAll(RowKind::Placement); break;
    case kSmtAdd: logic_.OnAdd(RowKind::Placement); break;
    case kSmtEdit: logic_.OnModify(RowKind::Placement); break;
    case kSmtDelete: logic_.OnDelete(RowKind::Placement); break;
    case kSmtCopy: logic_.OnCopy(RowKind::Placement); break;
    case kSmtPaste: logic_.OnPaste(RowKind::Placement); break;
    case kSmtCopyPaste: logic_.OnCopyPaste(RowKind::Placement); break;
    case kSuctionTest: coord_.OnSuctionTest(); break;
    case kCameraTest: coord_.OnCameraTest(); break;
    case kCurrentSmt: run_.OnStartFrom(StartFrom::CurrentSmt); break;
    case kSelectSmt: run_.OnStartFrom(StartFrom::SelectedSmt); break;
    case kPcbCw: OnPcbRotateClockwise(); break;
    case kPcbCcw: OnPcbRotateCounterclockwise(); break;
    case kPcbMirrorLR: OnPcbMirrorLeftRight(); break;
    case kPcbMirrorUD: OnPcbMirrorUpDown(); break;
    case kPcbCompound: OnPcbMergePanels(); break;
    case kGrout1Y1: case kGrout1Y2: case kGrout2Y1: case kGrout2Y2:
      // The four grout tests map onto consecutive PlatformTest values from 530; kGrout1Y2, for
      // example, gives 531.
      coord_.OnPlatformTest(static_cast<PlatformTest>(530 + (id - kGrout1Y1)));
      break;
    case kCamY1: coord_.OnPlatformTest(PlatformTest::CameraToY1); break;
    case kCamY2: coord_.OnPlatformTest(PlatformTest::CameraToY2); break;
    case kNoz1Y1: coord_.OnPlatformTest(PlatformTest::Nozzle1ToY1); break;
    case kNoz2Y1: coord_.OnPlatformTest(PlatformTest::Nozzle2ToY1); break;
    case kNoz3Y1: coord_.OnPlatformTest(PlatformTest::Nozzle3ToY1); break;
    case kNoz4Y1: coord_.OnPlatformTest(PlatformTest::Nozzle4ToY1); break;
    case kDisSelectAll: logic_.SelectAll(RowKind::Dispense); break;
    case kDisAdd: logic_.OnAdd(RowKind::Dispense); break;
    case kDisEdit: logic_.OnModify(RowKind::Dispense); break;
    case kDisDelete: logic_.OnDelete(RowKind::Dispense); break;
    case kDisCopy: logic_.OnCopy(RowKind::Dispense); break;
    case kDisPaste: logic_.OnPaste(RowKind::Dispense); break;
    case kDisCopyPaste: logic_.OnCopyPaste(RowKind::Dispense); break;
    case kDisHeadTest: coord_.OnDisHeadTest(); break;
    case kDisCameraTest: coord_.OnDisCameraTest(); break;
    case kCurrentDis: run_.OnStartFrom(StartFrom::CurrentDis); break;
    case kSelectDis: run_.OnStartFrom(StartFrom::SelectedDis); break;
    case kDrillSelectAll: break;  // no command behind it
    case kDrillAdd: logic_.OnAdd(RowKind::Drill); break;
    case kDrillEdit: logic_.OnModify(RowKind::Drill); break;
    case kDrillDelete: logic_.OnDelete(RowKind::Drill); break;
    case kDrillCopy: logic_.OnCopy(RowKind::Drill); break;
    case kDrillPaste: logic_.OnPaste(RowKind::Drill); break;
    case kDrillCopyPaste: logic_.OnCopyPaste(RowKind::Drill); break;
    case kDrillTest: coord_.OnDrillTest(); break;
    case kDrillCameraTest: coord_.OnDrillCameraTest(); break;
    case kCurrentDrill: run_.OnStartFrom(StartFrom::CurrentDrill); break;
    case kSelectDrill: run_.OnStartFrom(StartFrom::SelectedDrill); break;
    default: break;
  }
}

// --- toolbar ---

void CDialogPartList::OnCommand(int command) {
  // Toolbar command ids 104 to 114; any other id is ignored.
  switch (command) {
    case 104: OnPcbEdit(); break;
    case 105: OnStrategy(); break;
    case 106: OnStart(); break;
    case 107: OnPause(); break;
    case 108: OnRegain(); break;
    case 109: OnStop(); break;
    case 110: OnPcbClamp(); break;
    case 111: OnFind(); break;
    case 112: OnCompare(); break;
    case 113: OnUpdate(); break;
    case 114: OnSmtDis(); break;
    default: break;
  }
}

void CDialogPartList::OnPcbEdit() {
  // A board count of 0 is raised to 1 before the editor opens.
  if (pcbEdit_->Fields().m_PcbBoardCount == 0) pcbEdit_->Fields().m_PcbBoardCount = 1;
  // A board imported or edited (closed with OK) is another job: the last
  // run's figures no longer describe it.
  if (pcbEdit_->exec() == QDialog::Accepted && !tally_.Counts().running) ResetRunFeedback();
}
void CDialogPartList::OnStrategy() {
  if (openStrategy) openStrategy();
}
void CDialogPartList::OnStart() { run_.OnStart(); }
void CDialogPartList::OnPause() { run_.OnPause(); }
void CDialogPartList::OnRegain() { run_.OnRegain(); }
void CDialogPartList::OnStop() { run_.OnStop(); }
void CDialogPartList::OnPcbClamp() { run_.OnPcbClamp(); }
void CDialogPartList::OnFind() { find_->exec(); }
void CDialogPartList::OnCompare() { logic_.OnCompare(); }
void CDialogPartList::OnUpdate() { logic_.OnUpdate(); }
namespace {
std::string LanguageName(const smt::Machine& machine) {
  // languageSet 0 and 1 pick Chinese and English, and any other value picks German.
  switch (machine.languageSet.load()) {
    case 0: return "Chinese";
    case 1: return "English";
    default: return "German";
  }
}
}  // namespace

void CDialogPartList::OnSmtDis() {
  // The swap always happens; only a type of 9 goes on to ask for a CSV file.
  logic_.SwapSmtDis();
  if (logic_.Type() != 9) return;
  // The chooseDrillCsv hook replaces the file dialog when set. The filter's language comes from
  // the language hook, or from the machine's setting through LanguageName.
  const QString path =
      chooseDrillCsv ? chooseDrillCsv()
                     : QString::fromStdString(smt::platform::ChooseOpenFile(
                           this, {}, {},
                           smt::platform::FileFilterForLanguage("csv文件(*.csv)", language ? language() : LanguageName(machine_))));
  if (path.isEmpty()) return;
  // A file-cell error shows its own refusal text, and any other exception shows what(); both leave
  // the drill rows untouched by this import.
  try {
    const auto bytes = smt::platform::ReadWholeFile(path.toStdString());
    logic_.ImportDrillCsv(std::string(bytes.begin(), bytes.end()));
  } catch (const smt::platform::FileCellError& e) {
    smt::platform::ShowMessage(smt::platform::FileCellRefusalText(e));
  } catch (const std::exception& e) {
    smt::platform::ShowMessage(e.what());
  }
}

// --- the run's interface ---

void CDialogPartList::SetSmtRowState(int row, int image, bool select) {
  // The image and select arguments go on unchanged. A dispense row always gets image 10 with
  // select set, and a drill row always gets select set.
  QueueRowState({RowKind::Placement, row, image, select, false});
}
void CDialogPartList::SetDispenseRowState(int row) { QueueRowState({RowKind::Dispense, row, 10, true, false}); }
void CDialogPartList::SetDrillRowState(int row, int image) { QueueRowState({RowKind::Drill, row, image, true, false}); }
// The reset calls queue a change with reset set. ApplyRowStates then ignores the row and image and
// resets the whole list of that kind.
void CDialogPartList::ResetSmtRowStates() { QueueRowState({RowKind::Placement, 0, 0, false, true}); }
void CDialogPartList::ResetDispenseRowStates() { QueueRowState({RowKind::Dispense, 0, 0, false, true}); }
void CDialogPartList::ResetDrillRowStates() { QueueRowState({RowKind::Drill, 0, 0, false, true}); }

void CDialogPartList::QueueRowState(const RowStateChange& c) {
  // Under the lock the change is queued, and the first caller since the last flush claims the
  // post. On the GUI thread the change is flushed at once; elsewhere only the claiming caller
  // posts, so any number of worker changes costs one post.
  bool post = false;
  {
    std::lock_guard lock(rowStateMutex_);
    rowStates_.push_back(c);
    if (!rowStateFlushPosted_) rowStateFlushPosted_ = post = true;
  }
  if (smt::platform::GuiDispatcher::Get().IsGuiThread()) {
    FlushRowStates();
    return;
  }
  if (post) PostFlush();
}

void CDialogPartList::PostFlush() {
  // One flush per display period, whatever the number of changes.
  smt::platform::PostToGui([guard = QPointer<CDialogPartList>(this)] {
    if (!guard) return;
    guard->rowStateIdleTicks_ = 0;
    if (guard->rowStateTimer_ == 0) guard->rowStateTimer_ = guard->startTimer(kRowStateFlushMs);
  });
}

void CDialogPartList::OnRowStateTick() {
  bool queued = false;
  {
    std::lock_guard lock(rowStateMutex_);
    queued = !rowStates_.empty() || pendingShow_.progress || pendingShow_.scroll || pendingShow_.label;
    // With nothing queued, the timer keeps running until kRowStateIdleTicks empty ticks have
    // passed; the last FlushRowStates then stops it and clears the posted flag.
    if (!queued && ++rowStateIdleTicks_ < kRowStateIdleTicks) return;  // the flush stays asked for
  }
  if (queued) {
    // Shown now; the period goes on, and changes queued meanwhile wait for
    // its next tick without a post to the window.
    rowStateIdleTicks_ = 0;
    // keepPeriod leaves the timer running and rowStateFlushPosted_ set, so changes queued before
    // the next tick need no new post.
    FlushRowStates(true);
    return;
  }
  FlushRowStates();
}

template <class F>
void CDialogPartList::QueueShow(F change) {
  bool post = false;
  {
    std::lock_guard lock(rowStateMutex_);
    change(pendingShow_);
    if (!rowStateFlushPosted_) rowStateFlushPosted_ = post = true;
  }
  if (smt::platform::GuiDispatcher::Get().IsGuiThread()) {
    FlushRowStates();
    return;
  }
  if (post) PostFlush();
}

int CDialogPartList::QueuedRowStates() {
  std::lock_guard lock(rowStateMutex_);
  return static_cast<int>(rowStates_.size());
}

void CDialogPartList::FlushRowStates(bool keepPeriod) {
  std::vector<RowStateChange> changes;
  PendingShow show;
  {
    std::lock_guard lock(rowStateMutex_);
    // The queue is taken out under the lock and applied outside it, so workers are not held while
    // the views repaint.
    changes.swap(rowStates_);
    show = std::exchange(pendingShow_, PendingShow{});
    if (!keepPeriod) rowStateFlushPosted_ = false;
  }
  if (!keepPeriod && rowStateTimer_ != 0) {
    killTimer(rowStateTimer_);
    rowStateTimer_ = 0;
  }
  // The label is applied before the rows, and the progress after them, so the bar reflects the
  // tally those rows have just updated.
  if (show.label) ApplyPanelLabel(show.cellRow, show.cellCol, show.boardsDone);
  if (!changes.empty()) ApplyRowStates(changes);
  if (show.progress) ApplyRunProgress(show.pos, show.range);
  if (show.scroll) ApplyScroll(show.scrollRow);
}

void CDialogPartList::ApplyRowStates(const std::vector<RowStateChange>& changes) {
  struct KindChanges {
    std::vector<int> rows;              // rows whose image changed
    std::vector<std::pair<int, bool>> selection;  // rows whose selection changed
    int focused = -1;
  };
  KindChanges per[3];
  for (const RowStateChange& c : changes) {
    KindChanges& k = per[static_cast<int>(c.kind)];
    if (c.kind == RowKind::Placement) {
      // Placement changes feed tally_: a reset ends a panel cell and any other change counts its
      // row and image.
      if (c.reset) tally_.CellDone();
      else tally_.Row(c.row, c.image);
    }
    if (c.reset) {
      // A reset shows the whole list again; changes before it are shown by it.
      k = {};
      logic_.ResetRowStates(c.kind);
      continue;
    }
    // Rows the logic reports as not valid are skipped entirely, with no repaint, selection or
    // scroll.
    const auto r = logic_.ApplyRunState(c.kind, c.row, c.image, c.select);
    if (!r.valid) continue;
    k.rows.push_back(c.row);
    if (r.selectionChanged) k.selection.emplace_back(c.row, r.selected);
    if (r.focused) k.focused = c.row;
  }
  if (tallyPlacement_ && tally_.Counts().running) ShowTallyProgress();
  for (int i = 0; i < 3; ++i) {
    KindChanges& k = per[i];
    RowListModel* m = models_[i];
    // Only the changed rows are repainted; for an empty list this leaves the model alone.
    m->RowsChanged(k.rows);
    // The view gets the selection again as runs of rows: rows selected one
    // after another stay one range, so painting and later changes do not
    // slow down as the run goes.
    if (!k.selection.empty()) PushSelection(static_cast<RowKind>(i));
    // Scrolls three rows past the last focused row, clamped to the end, as ShowRow does.
    if (k.focused >= 0) {
      const int row = std::min(k.focused + 3, m->rowCount() - 1);
      if (row >= 0) View(i)->scrollTo(m->index(row, 0));
    }
  }
}

void CDialogPartList::TakeRunRowPlan() {
  // Snapshots, on the GUI thread, which rows to place and their feeder texts. The shared_ptr is
  // swapped in under runPlanMutex_, so workers read a fixed copy and never touch the live rows.
  auto plan = std::make_shared<RunRowPlan>();
  const auto& rows = job_.placementRows;
  plan->placeable.resize(rows.size());
  plan->feeders.resize(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    plan->placeable[i] = rows[i].record.placeWord == "Yes" &&
                         (!logic_.m_bSelectedSmt || logic_.IsSelected(RowKind::Placement, static_cast<int>(i)));
    plan->feeders[i] = rows[i].record.feeder.Text();
  }
  std::lock_guard lock(runPlanMutex_);
  runPlan_ = std::move(plan);
}

int CDialogPartList::NextPlaceRow(int& row, int count, int a, int b) {
  std::shared_ptr<const RunRowPlan> plan;
  {
    std::lock_guard lock(runPlanMutex_);
    plan = runPlan_;
  }
  // Without a plan or the pick hook, the logic's own search runs on the GUI thread and its answer
  // is returned.
  if (!plan || !logic_.calcFeederPickTarget) {
    // No run of this panel's Start: the list as it is now.
    int r = 0;
    smt::platform::RunOnGui([&] { r = logic_.NextPlaceRow(row, count, a, b); });
    return r;
  }
  // Advances row to the next placeable row and returns the hook's answer for that row's feeder.
  // Past the end it returns 0, with row at count or at the plan's size.
  for (; row < count && row < static_cast<int>(plan->placeable.size()); ++row)
    if (plan->placeable[static_cast<size_t>(row)])
      return logic_.calcFeederPickTarget(plan->feeders[static_cast<size_t>(row)], a, b);
  return 0;
}
bool CDialogPartList::NextDispenseRow(int& row, int count) {
  bool r = false;
  smt::platform::RunOnGui([&] { r = logic_.NextDispenseRow(row, count); });
  return r;
}
void CDialogPartList::OnRunEnd(bool finished) {
  {
    std::lock_guard lock(runPlanMutex_);
    // Dropping the plan sends later NextPlaceRow calls back to the live list.
    runPlan_.reset();
  }
  run_.OnRunEnd(finished);
  // After the row states the run queued: they are counted first.
  smt::platform::PostToGui([guard = QPointer<CDialogPartList>(this), finished] {
    if (!guard) return;
    guard->FlushRowStates();
    if (!guard->tally_.Counts().running) return;  // no run of this panel's Start
    // A run asked to place nothing has done all it was asked when it ends
    // without a Stop (the run itself ends such a run early): it finished.
    const smt::job::RunCounts sofar = guard->tally_.Counts();
    // Example: toPlace 0 and nothing done, ended without Stop, counts as finished even if finished
    // is false.
    const bool nothingAsked = sofar.toPlace == 0 && sofar.Done() == 0;
    guard->tally_.End(finished || (nothingAsked && !guard->run_.StopRequested()));
    guard->ShowRunEnd();
  });
}



void CDialogPartList::SetRunProgress(int pos, int range) {
  QueueShow([pos, range](PendingShow& p) {
    p.progress = true;
    p.pos = pos;
    p.range = range;
  });
}

void CDialogPartList::ApplyRunProgress(int pos, int range) {
  // A placement run's bar follows the rows it has placed or given up,
  // not the run's position in the list.
  if (tallyPlacement_ && tally_.Counts().running) {
    ShowTallyProgress();
    return;
  }
  if (tally_.Counts().ended) return;  // the end's figures stay until the next run
  progressBar_->setRange(0, std::max(range, 0));
  progressBar_->setValue(std::clamp(pos, 0, std::max(range, 0)));
}

void CDialogPartList::ShowTallyProgress() {
  const smt::job::RunCounts c = tally_.Counts();
  // max(toPlace, 1) keeps the range above 0..0 when there is nothing to place.
  progressBar_->setRange(0, std::max(c.toPlace, 1));
  progressBar_->setValue(std::clamp(c.Done(), 0, std::max(c.toPlace, 1)));
}

// The end of the run in the window: the bar shows what was placed (full
// only when everything was), the line beside it the counts in the
// operator's language, marked when the run placed fewer parts than it
// should have.
void CDialogPartList::ShowRunEnd() {
  const smt::job::RunCounts c = tally_.Counts();
  const smt::job::RunEndWords words =
      dialogLanguage_ ? smt::job::RunEndWords::Load(dialogLanguage_->first, dialogLanguage_->second) : smt::job::RunEndWords{};
  std::string text;
  if (tallyPlacement_) {
    text = smt::job::RunEndText(c, words);
    progressBar_->setRange(0, std::max(c.toPlace, 1));
    // With nothing to place the bar shows 1 of 1 for a finished run and 0 otherwise; otherwise it
    // shows placed clamped to 0..toPlace, e.g. 48 of 50.
    progressBar_->setValue(c.toPlace == 0 ? (c.finished ? 1 : 0) : std::clamp(c.placed, 0, c.toPlace));
  } else {
    text = smt::job::RunEndHead(c, words);
    if (c.finished) progressBar_->setValue(progressBar_->maximum());
  }
  runEnd_->setText(QString::fromStdString(text));
  // A placement run is judged by Complete() on its counts; any other run only by whether it
  // finished.
  const bool complete = tallyPlacement_ ? c.Complete() : c.finished;
  runEnd_->setStyleSheet(complete ? "QLabel { color: rgb(0, 110, 0); }" : "QLabel { color: rgb(190, 0, 0); font-weight: bold; }");
  if (statusText) statusText(text);
}

void CDialogPartList::ResetRunFeedback() {
  tally_.Reset();
  tallyPlacement_ = false;
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  runEnd_->clear();
  runEnd_->setStyleSheet({});
  // The clock and the counter of the last run belong to the job it ran.
  if (!clockTimer_) {
    clock_->clear();
    counter_->clear();
  }
}

void CDialogPartList::ScrollRunRow(int row) {
  QueueShow([row](PendingShow& p) {
    p.scroll = true;
    p.scrollRow = row;
  });
}

void CDialogPartList::ApplyScroll(int row) {
  auto* m = models_[static_cast<int>(RowKind::Placement)];
  // Clamped to the last row with no extra rows, unlike ShowRow, and an empty list does not scroll.
  const int last = std::min(row, m->rowCount() - 1);
  if (last >= 0) View(static_cast<int>(RowKind::Placement))->scrollTo(m->index(last, 0));
}

void CDialogPartList::EnableListsForRun(bool enabled) {
  // Posted, so any thread may call it; only the placement view is switched.
  smt::platform::PostToGui([this, enabled] { View(0)->setEnabled(enabled); });
}

void CDialogPartList::ShowCoverCount(int count) {
  smt::platform::PostToGui([this, count] { counter_->setText(QString::number(count)); });
}

// The panel cell after the board's name and the count of boards done, in
// the window's language (texts of the language files, filled in on the
// window thread).
std::string CDialogPartList::PanelCellText(int row, int col) const {
  // Row and column are shown 1-based; row 0, column 2 fills the text with "1" and "3".
  return smt::platform::FillText(Text("PartList.c_PanelCell"), {std::to_string(row + 1), std::to_string(col + 1)});
}

void CDialogPartList::UpdatePanelProgressLabel(int row, int col, int count) {
  QueueShow([row, col, count](PendingShow& p) {
    p.label = true;
    p.cellRow = row;
    p.cellCol = col;
    // A count shown stays until another count comes.
    if (count != 0) p.boardsDone = count;
  });
}

void CDialogPartList::ApplyPanelLabel(int row, int col, int boardsDone) {
  // The board label is always rewritten; the count label only when a count other than 0 has
  // arrived.
  boardText_ = QString::fromStdString(job_.pcbs.m_strCurPcbName + PanelCellText(row, col));
  board_->setText(boardText_);
  if (boardsDone != 0) {
    countText_ = QString::fromStdString(
        smt::platform::FillText(Text("PartList.c_PanelBoardsDone"), {std::to_string(boardsDone)}));
    count_->setText(countText_);
  }
}

bool CDialogPartList::LoadCurrentBoard(int index) {
  // An index outside the table loads nothing.
  if (index < 0 || index >= job_.pcbs.Count()) return false;
  const smt::job::PcbRecord& rec = job_.pcbs.m_Records[static_cast<size_t>(index)];
  smt::job::LoadCurrentBoardValues(machine_, rec);
  int r = 0, c = 0;
  smt::job::FirstEnabledCell(machine_, r, c);
  const std::string cell = PanelCellText(r, c);
  // Example: 4 enabled cells and a board of 25 parts give the count text followed by "4 × 25".
  const std::string count =
      Text("PartList.c_SMTCount") + Fmt2("%d × %d", smt::job::CountEnabledCells(machine_), rec.PartCount());
  SetBoardLabels(QString::fromStdString(rec.m_strName + cell), QString::fromStdString(count));
  return false;
}

// --- board transforms ---

void CDialogPartList::Transform(BoardTransform t, const char* firstKey, const char* secondKey) {
  // Cancel stops the transform; otherwise the answer is passed on as a flag, true for Yes, with
  // the texts for the two sides named by the keys.
  MsgAnswer a = smt::platform::ShowMessage(Text("PartList.c_Message_37"), MsgButtons::YesNoCancel, MsgIcon::Question);
  if (a == MsgAnswer::Cancel) return;
  job_.TransformShownBoard(t, a == MsgAnswer::Yes, Text(firstKey), Text(secondKey));
}

void CDialogPartList::OnPcbRotateClockwise() {
  Transform(BoardTransform::RotateClockwise, "PartList.c_Left", "PartList.c_Right");
}
void CDialogPartList::OnPcbRotateCounterclockwise() {
  Transform(BoardTransform::RotateCounterclockwise, "PartList.c_Left", "PartList.c_Right");
}
void CDialogPartList::OnPcbMirrorLeftRight() {
  Transform(BoardTransform::MirrorLeftRight, "PartList.c_Left", "PartList.c_Right");
}
void CDialogPartList::OnPcbMirrorUpDown() {
  Transform(BoardTransform::MirrorUpDown, "PartList.c_Top", "PartList.c_Bottom");
}

void CDialogPartList::OnPcbMergePanels() {
  // Without a table or a shown board found in it, nothing is asked; the panels are merged only on
  // Yes.
  if (!job_.pcbs.HasTable() || job_.pcbs.FindPcbIndex(job_.shownPcbName) < 0) return;
  MsgAnswer a = smt::platform::ShowMessage(Text("PartList.c_Message_36"), MsgButtons::YesNoCancel, MsgIcon::Question);
  if (a != MsgAnswer::Yes) return;
  job_.MergeShownPanels();
}
