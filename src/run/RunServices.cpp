/*
 * Connects the run engine to the machine's shell-connected services and part list. Readers fall
 * back to defaults when a hook is missing, feeder access only reaches the table's current group,
 * and display calls go to the connected RunDisplay when there is one. Feed-mode names are stored
 * once per run start under a global generation number, and run threads keep a thread-local
 * reference that they refresh only when that number changes. Start inputs are taken on the window
 * thread, handed over once, and used through RunStartInputsInUse, whose destructor puts back a
 * marks flag that no board used.
 */
#include "run/RunServices.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "core/LogFile.h"
#include "core/Machine.h"
#include "link/ReplyEvent.h"
#include "platform/FileCell.h"
#include "platform/GuiDispatcher.h"
#include "platform/MessageService.h"
#include "settings/SettingsStores.h"
#include "platform/RefusalTexts.h"
#include "feeder/FeederFieldTexts.h"

namespace smt::run {

// The machine's own: each machine has its services, connected by the shell
// that drives it.
RunServices& Services(smt::Machine& m) { return m.Part<RunServices>(); }

smt::feeder::FeederTable& Feeders(smt::Machine& m) { return smt::feeder::FeederTable::Of(m); }

int CurrentFeederGroup(smt::Machine& m) {
  const smt::feeder::FeederTable& t = Feeders(m);
  // -1 can never equal a group index, so FeederRecordAt and the setters below treat a table
  // without a current group like any other group.
  return t.CurrentGroup() ? t.CurrentIndex() : -1;
}

bool VisionOriginAfterBoard(smt::Machine& m) {
  const auto basic = smt::settings::SettingsStores::Of(m).machine.Basic();
  // A flag of 0 or a pass count of zero or less means no correction was asked for, and the board
  // counts as done; otherwise the hook's move decides.
  if (basic->m_SmtFinishToVisualOrigin == 0 || basic->m_CottectionTimeSmt <= 0) return true;
  return Services(m).visionOriginAfterPlacement();
}

std::string RunText(smt::Machine& m, const std::string& key, const std::string& def) {
  auto& s = Services(m);
  if (s.text) {
    std::string t = s.text(key);
    // An empty text counts as missing, so a key the hook does not know shows `def`.
    if (!t.empty()) return t;
  }
  return def;
}

namespace {
using FeedModeNameArray = std::array<std::string, 9>;

FeedModeNameArray FreshFeedModeNames(smt::Machine& m) {
  if (Services(m).feedModeNames) return Services(m).feedModeNames();
  // The built-in names, in feed-mode index order, used when no hook supplies the window's.
  return {"集中飞达", "自动飞达", "振动飞达", "托盘", "0402", "48", "拖针", "CL_浸渍站", "托盘_浸渍站"};
}

// The names the current run took at its start; `generation` is the number
// of that taking among all machines' (0: none yet), so a thread's reference
// below never passes for a later run's, whichever machine it is.
std::atomic<uint64_t> g_feedModeNamesTaken{0};
struct RunFeedModeNames {
  std::mutex mutex;
  std::shared_ptr<const FeedModeNameArray> names;
  std::atomic<uint64_t> generation{0};
};

// A run thread's own reference to its run's names: one look at the
// generation a call, no lock and no copy.
struct ThreadFeedModeNames {
  const smt::Machine* machine = nullptr;
  uint64_t generation = 0;
  std::shared_ptr<const FeedModeNameArray> names;
};
thread_local ThreadFeedModeNames t_runNames;
}  // namespace

void TakeRunFeedModeNames(smt::Machine& m) {
  auto names = std::make_shared<const FeedModeNameArray>(FreshFeedModeNames(m));
  auto& r = m.Part<RunFeedModeNames>();
  std::lock_guard lk(r.mutex);
  r.names = std::move(names);
  // fetch_add(1)+1 is the new global count, so the first taking stores 1 and zero keeps meaning
  // none yet. With two earlier takings on any machines, this one stores 3.
  r.generation.store(g_feedModeNamesTaken.fetch_add(1) + 1, std::memory_order_release);
}

const std::array<std::string, 9>& FeedModeNames(smt::Machine& m) {
  if (smt::link::t_onRunThread) {
    auto& r = m.Part<RunFeedModeNames>();
    const uint64_t now = r.generation.load(std::memory_order_acquire);
    // The generation is read again under the lock and stored with the names, so the pair stays
    // consistent even if a newer taking came after `now`.
    if (now != 0 && (t_runNames.machine != &m || t_runNames.generation != now)) {
      std::lock_guard lk(r.mutex);
      t_runNames = {&m, r.generation.load(), r.names};
    }
    // Before any taking (`now` 0), a run thread falls through to fresh names like any other
    // caller.
    if (now != 0 && t_runNames.names) return *t_runNames.names;
  }
  // Outside a run (a dialog, a test of one step): as the window shows them now.
  thread_local FeedModeNameArray fresh;
  fresh = FreshFeedModeNames(m);
  return fresh;
}

std::optional<smt::feeder::FeederRecord> FeederRecordAt(smt::Machine& m, int group, int row) {
  const smt::feeder::FeederTable& t = Feeders(m);
  // Groups other than the current one give nullopt, and the two setters below ignore writes to
  // them.
  if (group != t.CurrentIndex()) return std::nullopt;
  std::optional<smt::feeder::FeederRow> r;
  auto record = t.CurrentRecord(row, r);
  if (record) return record;
  // Neither a record nor a raw row: there is no such row.
  if (!r) return std::nullopt;
  if (const smt::platform::FileCellError* e = r->Problem()) {
    // A feeder that cannot be read is not picked from.
    const std::string& number = r->Number();
    CLogFile::Instance().Write(true, "feeder %s refused: %s", number.c_str(), e->what());
    smt::platform::ShowMessage(smt::platform::FillText(smt::platform::WindowText("RunMessagesConfig", "RunMessages.c_FeederUnusable", "料架 \"%1\" 的数值无法读取，不能使用：\"%2\" 的值 \"%3\" 无效 !"), {number, smt::feeder::FeederFieldText(e->field()), e->text()}));
    return std::nullopt;
  }
  return r->Record();
}

void SetFeederFeedCount(smt::Machine& m, int group, int row, int count) {
  smt::feeder::FeederTable& t = Feeders(m);
  if (group == t.CurrentIndex()) t.SetCurrentFeedCount(row, count);
}

void SetFeederQuantity(smt::Machine& m, int group, int row, int quantity) {
  smt::feeder::FeederTable& t = Feeders(m);
  if (group == t.CurrentIndex()) t.SetCurrentQuantity(row, quantity);
}

std::shared_ptr<RunDisplay> Display(smt::Machine& m) { return Services(m).display.Get(); }

void RowState(smt::Machine& m, int row, int image, bool select) {
  // A row being picked is the run's current part, as the part counter shows it.
  if (image == 5) PartList(m).run.m_nCurrentPart = row + 1;
  if (auto d = Display(m)) d->RowState(smt::job::RowKind::Placement, row, image, select);
}

void ShowRunList(smt::Machine& m, int list) {
  if (auto d = Display(m)) d->ShowList(list);
}

smt::job::PartListData& PartList(smt::Machine& m) { return smt::job::PartListOf(m); }

RunSelectors Selectors(smt::Machine& m) {
  const smt::job::PartListLogic& l = PartList(m).logic;
  RunSelectors sel;
  sel.fromCurrentSmt = l.m_bStartFromCurrentSmt != 0;
  sel.selectedSmt = l.m_bSelectedSmt != 0;
  sel.fromCurrentDis = l.m_bStartFromCurrentDis != 0;
  sel.selectedDis = l.m_bSelectedDis != 0;
  sel.fromCurrentDrill = l.m_bStartFromCurrentDrill != 0;
  sel.selectedDrill = l.m_bSelectedDrill != 0;
  return sel;
}

// A negative testRow, meaning no choice, reads as row 0.
int ChosenRow(smt::Machine& m, smt::job::RowKind list) { return std::max(PartList(m).logic.State(list).testRow, 0); }

bool TakeMarksMeasured(smt::Machine& m) {
  int was = 0;
  // Reading and clearing happen together on the window thread, so a window-side write cannot fall
  // between them.
  smt::platform::RunOnGui([&] {
    auto& marks = PartList(m).coord.marks;
    was = marks.m_bMarkMeasured;
    marks.m_bMarkMeasured = 0;
  });
  return was != 0;
}

namespace {
struct TakenAtStart {
  std::mutex mutex;
  RunStartInputs inputs;
};
}  // namespace

void TakeRunStartInputs(smt::Machine& m, bool autoTransport) {
  RunStartInputs in;
  // Off the window thread nothing is read, and the run reads everything itself later through
  // RunStartInputsInUse.
  if (smt::platform::GuiDispatcher::Get().IsGuiThread()) {
    auto& s = Services(m);
    if (s.board) in.board = s.board();
    if (s.placementRowsHere) {
      std::string refusal;
      auto rows = s.placementRowsHere(refusal);
      // After a refusal `rows` stays empty, so Rows() later reads them through placementRows.
      if (refusal.empty()) in.rows = std::move(rows);
    }
    // With the conveyor, the flag is left in the window for the run's first board to read.
    if (!autoTransport) in.marksMeasured = TakeMarksMeasured(m);
  }
  auto& t = m.Part<TakenAtStart>();
  std::lock_guard lk(t.mutex);
  t.inputs = std::move(in);
}

RunStartInputs TakenRunStartInputs(smt::Machine& m) {
  auto& t = m.Part<TakenAtStart>();
  std::lock_guard lk(t.mutex);
  // Each taking is handed out once; a second call gets empty inputs.
  return std::exchange(t.inputs, RunStartInputs{});
}

void PutBackMarksMeasured(smt::Machine& m) {
  // Posted and not awaited, so a destructor running on a run thread does not wait for the window.
  smt::platform::PostToGui([&m] { PartList(m).coord.marks.m_bMarkMeasured = 1; });
}

RunStartInputsInUse::~RunStartInputsInUse() {
  // Only a flag that was taken as true and never consumed by TakeMarksMeasured is restored.
  if (taken_.marksMeasured.value_or(false)) PutBackMarksMeasured(m_);
}

RunBoard RunStartInputsInUse::Board() {
  // The first call gets the board taken at start. Later calls, or a run with nothing taken, read
  // the hook, and get a default board when none is connected.
  if (taken_.board) return *std::exchange(taken_.board, std::nullopt);
  auto& s = Services(m_);
  return s.board ? s.board() : RunBoard{};
}

std::vector<PlacementRow> RunStartInputsInUse::Rows() {
  if (taken_.rows) return *std::exchange(taken_.rows, std::nullopt);
  auto& s = Services(m_);
  return s.placementRows ? s.placementRows() : std::vector<PlacementRow>{};
}

bool RunStartInputsInUse::TakeMarksMeasured() {
  // Only the first look gets the start's flag; later looks read and clear the window's own.
  if (taken_.marksMeasured) return *std::exchange(taken_.marksMeasured, std::nullopt);
  return smt::run::TakeMarksMeasured(m_);
}

double GlueInjectDepth(smt::Machine& m) {
  return smt::settings::SettingsStores::Of(m).machine.Basic()->m_Z_DropsGlueToPCBHeight;
}

// These atomics live in the part list's run state. FinishRun sets SmtBusy to zero as its last
// step.
std::atomic<uint8_t>& SmtBusy(smt::Machine& m) { return PartList(m).run.m_bSmtThreadBusy; }
std::atomic<uint8_t>& FeedBusy(smt::Machine& m) { return PartList(m).run.m_bFeedThreadBusy; }
std::atomic<uint8_t>& ConveyorBusy(smt::Machine& m) { return PartList(m).run.m_bConveyorThreadBusy; }

bool AlignMarks(smt::Machine& m) {
  // No connected vision steps reads as a failure.
  const auto v = Services(m).vision.Get();
  return v && v->AlignBoardMarks();
}

bool FlyVisionAvailable(smt::Machine& m) {
  const auto v = Services(m).vision.Get();
  return v && v->FlyVisionAvailable();
}


}  // namespace smt::run
