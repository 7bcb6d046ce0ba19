/*
 * Builds the main view and drives its life cycle. The constructor lays out a fixed-width,
 * vertically scrolling left column beside a stretching right area, then hands the view to the
 * subsystem installer. OnCreate fills the left column with the camera and jog panels;
 * CreateListPanels puts the feeder and part lists on the right and creates the job document.
 * OnInitialUpdate then runs the one-time loading. OnCommand checks the busy flag and machine type
 * before routing to file, list, go-to or registered-dialog handlers. Subsystems plug in through
 * the step vectors and function members, which run in registration order at start-up, language
 * switch and close.
 */
#include "app/SMTView.h"
#include "platform/NameAsPath.h"
#include "platform/RangeRefusal.h"
#include "platform/FileChooser.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/CommandIds.h"
#include "library/LibraryLists.h"
#include "app/RecentFiles.h"
#include "app/ViewFrame.h"
#include "core/LogFile.h"
#include "core/MachineState.h"
#include "feeder/CDialogFeedList.h"
#include "feeder/FeederShellWiring.h"
#include "job/CDialogPCBEdit.h"
#include "job/CDialogPartList.h"
#include "job/CSMTDoc.h"
#include "job/DropDownLists.h"
#include "platform/FileIo.h"
#include "platform/Hooks.h"
#include "link/CDialogManualControl.h"
#include "link/LinkRuntime.h"
#include "link/MotionGlobals.h"
#include "run/RunShellWiring.h"
#include "settings/SettingsStores.h"
#include "platform/MessageService.h"
#include "platform/RefusalTexts.h"
#include "platform/SettingsSection.h"
#include "vision/CDialogCameraList.h"
#include "vision/CDialogSetView.h"

using namespace smt::app;
using smt::platform::ConfigPath;
using smt::platform::SettingsSection;

CSMTView::CSMTView(smt::app::ViewFrame& frame, std::function<void(CSMTView&)> installSubsystems)
    : QWidget(frame.Window()), frame_(frame) {
  setObjectName("CSMTView");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  leftColumn_ = new QWidget(this);
  leftColumn_->setObjectName("leftColumn");
  auto* left = new QVBoxLayout(leftColumn_);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  // Fixed at 520 so the scroll area can be sized to the column plus one scroll bar;
  // widget-resizable then only stretches the column's height, never its width.
  leftColumn_->setFixedWidth(520);
  // On a screen too short for the camera and jog panels together, the left
  // column scrolls up and down; it never scrolls sideways.
  auto* leftScroll = new QScrollArea(this);
  leftScroll->setObjectName("leftScroll");
  leftScroll->setFrameShape(QFrame::NoFrame);
  leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  leftScroll->setWidgetResizable(true);
  leftScroll->setWidget(leftColumn_);
  // The scroll bar's width is added so that, when it appears, it sits beside the 520-pixel column
  // instead of squeezing it.
  leftScroll->setFixedWidth(520 + leftScroll->verticalScrollBar()->sizeHint().width());
  rightArea_ = new QWidget(this);
  rightArea_->setObjectName("rightArea");
  rightLayout_ = new QVBoxLayout(rightArea_);
  rightLayout_->setContentsMargins(0, 0, 0, 0);
  row->addWidget(leftScroll);
  // Stretch factor 1 gives all spare width to the right area, while the left scroll area keeps its
  // fixed width.
  row->addWidget(rightArea_, 1);
  // Runs last, so an installer finds the left column, right area and right layout already in
  // place.
  if (installSubsystems) installSubsystems(*this);
}

CMainFrame* CSMTView::frame() const { return frame_.Frame(); }

smt::Machine& CSMTView::machine() const { return frame_.machine(); }

CSMTView::~CSMTView() {
  // The hook table's probes read this view's panels.
  smt::platform::HookRegistry::Instance().Clear();
}


// Each panel is created only if its pointer is still null. A second call skips the panels but
// reloads the language and machine type and runs every language loader again. It always returns 0.
int CSMTView::OnCreate() {
  const std::string& app = frame_.AppPath();
  // Loaded first because the menu texts and both panels read frame_.Language() below.
  frame_.LoadLanguage();
  // Machine types 0..10; any other value is refused (told once) and type 0 used.
  machine().machineType =
      static_cast<int>(SettingsSection(ConfigPath(app), "MachineSetConfig").ReadInteger("MachineSet", 0, 10, 0));
  frame_.LocalizeMenu(frame_.Language());
  auto* left = static_cast<QVBoxLayout*>(leftColumn_->layout());
  if (!m_pSetView) {
    m_pSetView = new CDialogSetView(machine(), leftColumn_);
    m_pSetView->LoadConfig(app);
    m_pSetView->LoadLanguage(app, frame_.Language());
    m_pSetView->ApplyLanguageTexts();
    // Stretch 1 gives the camera panel the column's spare height; the jog panel below is added
    // with 0.
    left->addWidget(m_pSetView, 1);
  }
  if (!m_pManualControl) {
    m_pManualControl = new CDialogManualControl(machine(), leftColumn_);
    m_pManualControl->LoadLanguage(app, frame_.Language());
    m_pManualControl->ApplyLanguageTexts();
    m_pManualControl->LoadConfig(app);
    // The jog panel keeps the height it needs; what is left goes to the
    // camera picture, which shrinks on a short screen.
    m_pManualControl->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    left->addWidget(m_pManualControl, 0);
    // Kept so LayoutJogPanelForMachineType can run the panel's own layout again later.
    layoutJogPanel = m_pManualControl->LayoutHook();
    // "一键清零": the current position becomes the zero point of the take buttons.
    m_pManualControl->onSetAllZero = [this] {
      // Slots 0 and 1 take the gantry's X and Y, and slots 2 and 3 the two platform positions.
      // When the part list exists, the same four values are copied into its PCB editor, so it uses
      // them without reloading.
      auto& zero = smt::settings::SettingsStores::Of(machine()).machine.m_ZeroPoint;
      zero[0] = machine().curX.load();
      zero[1] = machine().curY.load();
      zero[2] = machine().motion.curPlatform[0].load();
      zero[3] = machine().motion.curPlatform[1].load();
      if (m_pPartList) {
        auto& edit = m_pPartList->PcbEditor();
        edit.m_nZeroX = zero[0];
        edit.m_nZeroY = zero[1];
        edit.m_nZeroX2 = zero[2];
        edit.m_nZeroY2 = zero[3];
      }
    };
    // Reads the link runtime's atomic on each call, so callers get the head group at the moment of
    // asking.
    headGroup = [this] { return smt::link::RuntimeOf(machine()).headGroup.load(); };
  }
  for (auto& load : languageLoaders) load(app, frame_.Language());
  return 0;
}

// Each list and the document are made only if missing, so repeated calls change nothing. The
// feeder list starts hidden and the part list shown, so the right area shows one list.
void CSMTView::CreateListPanels() {
  if (!m_pFeedList) {
    m_pFeedList = new CDialogFeedList(machine(), rightArea_);
    FitPanel(m_pFeedList, 1);
    m_pFeedList->hide();
  }
  if (!m_pPartList) {
    m_pPartList = new CDialogPartList(machine(), rightArea_);
    FitPanel(m_pPartList, 2);
    m_pPartList->show();
  }
  if (!m_pDocument) {
    // The document works on the part list's job, so the part list must already exist; the block
    // above ensures it does.
    m_pDocument = std::make_unique<CSMTDoc>(machine(), m_pPartList->Job());
    CSMTDoc& doc = *m_pDocument;
    smt::app::ViewFrame* frame = &frame_;
    // Before the frame writes the library files, the drop-down lists are rebuilt from the machine.
    // A file error is caught here and shown with its text, so the save itself does not throw.
    doc.SaveFigLists = [frame] {
      // The drop-down lists are edited in their own holder.
      frame->Lists().dropDownLists = smt::job::DropDownLists(frame->machine());
      try {
        frame->SaveFigLists();
      } catch (const smt::platform::FileError& e) {
        smt::platform::ShowMessage(smt::platform::FillText(smt::platform::WindowText("SMTViewConfig", "SMTView.c_LibrariesNotSaved",
                                                                               "库文件保存失败：%1"),
                                                    {e.what()}),
                                   smt::platform::MsgButtons::Ok, smt::platform::MsgIcon::Error);
      }
    };
    doc.SetStatusPath = [frame](const std::string& path) { frame->SetJobPathText(path); };
    doc.JobFileUsed = [frame](const std::filesystem::path& path) {
      frame->Recent().Add(path.string());
      frame->ShowRecentFiles();
    };
    // The feeder table goes into its lines before the library files are written.
    doc.SaveFeederLines = [frame] {
      smt::feeder::SaveFeederState(frame->machine(), frame->Lists().feedLines, frame->AppPath());
    };
    // A cancelled dialog (empty choice) or a refused name gives nullopt, which OnFileSaveAs treats
    // as no save.
    doc.AskSavePath = [this]() -> std::optional<std::filesystem::path> {
      const std::string chosen = smt::platform::ChooseSaveFile(this, {}, {}, JobFileFilter());
      if (chosen.empty()) return std::nullopt;
      return JobPathFromTypedName(chosen);
    };
    // The frame gets two callbacks, one reporting unsaved changes and one saving. They refer to
    // the document through a reference, which m_pDocument keeps alive.
    frame->ConnectDocument([&doc] { return doc.HasUnsavedChanges(); }, [&doc] { return doc.SaveProject(); });
  }
}

std::string JobFileFilter() {
  return smt::platform::CommonText("Common.c_ProjectFilesFilter", "工程文件 (*.smt)");
}

std::optional<std::filesystem::path> JobPathFromTypedName(const std::string& chosen) {
  // The typed extension in any case is the job's ("CAP.SMT" stays CAP.SMT,
  // with CAP.dis beside it); without it ".smt" is added.
  std::filesystem::path path(chosen);
  if (!smt::platform::HasExtension(path, ".smt")) path += ".smt";
  // The name typed must be a file name (the folder was chosen in the dialog).
  const std::string file = path.filename().string();
  // After the check above the name ends in a four-character extension, so dropping four characters
  // leaves the stem. For example, "board.SMT" gives "board", and "board" becomes "board.smt" and
  // then "board".
  const std::string stem = file.substr(0, file.size() - 4);
  // Only the stem is checked; an empty problem string means the name is accepted.
  if (!smt::platform::NameAsPathProblem(stem).empty()) {
    smt::platform::ShowMessage(
        smt::platform::NameRefusalText(smt::platform::CommonText("Common.c_FileName", "文件名"), stem),
        smt::platform::MsgButtons::Ok, smt::platform::MsgIcon::Warning);
    return std::nullopt;
  }
  return path;
}

void CSMTView::OnFileNew() {
  // A new job: the part list's board and count labels, its progress bar and
  // the last run's end line start empty.
  if (m_pDocument && m_pDocument->OnNewDocument() && m_pPartList) {
    // Reached only when OnNewDocument reports a new job and the part list exists.
    m_pPartList->SetBoardLabels(QString(), QString());
    m_pPartList->ResetRunFeedback();
  }
}

// The file is chosen before the save prompt, so cancelling the dialog never prompts. Declining the
// prompt keeps the current job. Run feedback is cleared only when the open succeeds.
void CSMTView::OnFileOpen() {
  if (!m_pDocument) return;
  QString name = QString::fromStdString(smt::platform::ChooseOpenFile(this, {}, {}, JobFileFilter()));
  if (name.isEmpty() || !m_pDocument->AskToSaveChanges()) return;
  if (m_pDocument->OnOpenDocument(name.toStdString()) && m_pPartList) m_pPartList->ResetRunFeedback();
}

// The index comes from the four recent-file commands; one outside the recent list is ignored. The
// path is copied, so it stays valid when Remove changes the list below.
void CSMTView::OnOpenRecentFile(int index) {
  auto& recent = frame_.Recent();
  if (!m_pDocument || index < 0 || index >= static_cast<int>(recent.Paths().size())) return;
  const std::string path = recent.Paths()[static_cast<size_t>(index)];
  if (!m_pDocument->AskToSaveChanges()) return;
  // A job that is gone leaves the list, as does one that cannot be read.
  if (!m_pDocument->OnOpenDocument(path)) {
    recent.Remove(path);
    frame_.ShowRecentFiles();
    return;
  }
  // As Open: the bars, the end line, the clock and the counter start empty.
  if (m_pPartList) m_pPartList->ResetRunFeedback();
}

// False when there is no document yet or the save fails.
bool CSMTView::OnFileSave() { return m_pDocument && m_pDocument->SaveProject(); }

// AskSavePath is set only in CreateListPanels, so before that this returns false. A cancelled or
// refused name also returns false without saving.
bool CSMTView::OnFileSaveAs() {
  if (!m_pDocument || !m_pDocument->AskSavePath) return false;
  auto path = m_pDocument->AskSavePath();
  return path && m_pDocument->SaveProject(*path);
}

// Runs once: firstInitialUpdate_ is cleared at the end, and later calls return at once. The
// registered steps run after the firmware switches, drop-down lists and PCB editor settings are
// loaded.
void CSMTView::OnInitialUpdate() {
  if (!firstInitialUpdate_) return;
  const std::string& app = frame_.AppPath();
  // Firmware switches to the command layer, logging on or off.
  m_VersionNumber.Load(app);
  m_VersionNumber.Apply(machine());
  std::vector<std::string> dropDown = frame_.Lists().dropDownLists;
  // Padded or cut to exactly four lists, whatever the frame's library holds, before the machine
  // takes them.
  dropDown.resize(4);
  smt::job::SetDropDownLists(machine(), std::move(dropDown));
  if (m_pPartList) m_pPartList->PcbEditor().LoadConfig(app);
  for (auto& step : initialUpdateSteps) step(app);
  // OnCommand reads this table by index: entry 1 for the feeder-group refusal and entry 2 for the
  // other busy refusals.
  m_strMessage = LoadViewMessages(app, frame_.Language());
  if (m_pFeedList) {
    // Loaded and put on the controls: the panel shows the window's language from the start.
    m_pFeedList->LoadLanguage(app, frame_.Language());
    m_pFeedList->ApplyLanguageTexts();
  }
  if (m_pPartList) m_pPartList->LoadLanguage(app, frame_.Language());
  LayoutJogPanelForMachineType();
  firstInitialUpdate_ = false;
}

// Reparents the panel if needed and adds it to the layout only when absent, so repeated calls with
// the same panel add nothing.
void CSMTView::FitPanel(QWidget* panel, int kind) {
  if (!panel) return;
  (void)kind;
  if (panel->parentWidget() != rightArea_) panel->setParent(rightArea_);
  if (rightLayout_->indexOf(panel) < 0) rightLayout_->addWidget(panel);
}

// Shows the feeder list and hides the part list if that was shown. When the feeder list is already
// visible, hiding and showing it again makes it redo its on-show work, such as reordering its
// rows.
void CSMTView::OnShowFeedList() {
  if (!m_pFeedList) {
    m_pFeedList = new CDialogFeedList(machine(), rightArea_);
    FitPanel(m_pFeedList, 1);
    m_pFeedList->show();
  } else if (m_pFeedList->isVisible()) {
    FitPanel(m_pFeedList, 1);
    m_pFeedList->hide();
    m_pFeedList->show();
  } else {
    FitPanel(m_pFeedList, 1);
    m_pFeedList->show();
    if (m_pPartList && m_pPartList->isVisible()) m_pPartList->hide();
  }
  // The feeder list puts its rows in feeder-number order itself each time it
  // is shown; the count only records that the button has shown it once.
  if (feedListShownCount == 0) ++feedListShownCount;
}

// Matches OnShowFeedList for the part list. A newly created part list is shown without hiding the
// feeder list.
void CSMTView::OnShowPartList() {
  if (!m_pPartList) {
    m_pPartList = new CDialogPartList(machine(), rightArea_);
    FitPanel(m_pPartList, 2);
    m_pPartList->show();
    return;
  }
  FitPanel(m_pPartList, 2);
  if (m_pPartList->isVisible()) {
    m_pPartList->hide();
    m_pPartList->show();
  } else {
    m_pPartList->show();
    if (m_pFeedList && m_pFeedList->isVisible()) m_pFeedList->hide();
  }
}

// A later registration for the same command id replaces the earlier one.
void CSMTView::RegisterDialog(int commandId, std::function<void(QWidget*)> open) {
  dialogs_[commandId] = std::move(open);
}

// dialogs_ is a std::map, so the ids come out in ascending order.
std::vector<int> CSMTView::RegisteredDialogCommands() const {
  std::vector<int> ids;
  for (const auto& [id, open] : dialogs_) ids.push_back(id);
  return ids;
}

// The busy flag is read once on entry. Guarded commands are refused with a message while busy;
// otherwise they leave the switch and reach the go-to check and the dialog table. File and list
// commands return from inside the switch.
void CSMTView::OnCommand(int id) {
  using namespace smt::app::cmd;
  using smt::platform::ShowMessage;
  const bool busy = machine().machineBusy.load();
  switch (id) {
    case kFeedGroup:
      if (busy) {
        ShowMessage(m_strMessage[1]);
        return;
      }
      break;
    case kCameraList:
    case kAutoTransport:
    case kLabelingSet:
      if (busy) {
        ShowMessage(m_strMessage[2]);
        return;
      }
      break;
    case kAutoFeed:
      // On machine type 8 this command does nothing, not even a message.
      if (machine().machineType.load() == 8) return;
      if (busy) {
        ShowMessage(m_strMessage[2]);
        return;
      }
      break;
    case kLampMachineSet:
      // Allowed only on machine type 4; any other type gets the no-function message.
      if (machine().machineType.load() != 4) {
        ShowMessage(smt::platform::WindowText("SMTViewConfig", "SMTView.c_NoFunction", "此功能不可用 !"));
        return;
      }
      break;
    case kFirmwareUpdate:
      if (busy) {
        ShowMessage(m_strMessage[2]);
        return;
      }
      // With no link-mode callback, or mode 0, the command is refused.
      if (!linkMode || linkMode() == 0) {
        ShowMessage(smt::platform::WindowText("SMTViewConfig", "SMTView.c_NoFunction", "此功能不可用 !"));
        return;
      }
      break;
    case kShowFeedList:
      OnShowFeedList();
      return;
    case kShowPartList:
      OnShowPartList();
      return;
    case kFileNew:
      OnFileNew();
      return;
    case kFileOpen:
      OnFileOpen();
      return;
    case kFileSave:
      OnFileSave();
      return;
    case kFileSaveAs:
      OnFileSaveAs();
      return;
    // The four recent-file commands have consecutive ids, so id - kFileMru1 is the index 0..3.
    case kFileMru1:
    case kFileMru1 + 1:
    case kFileMru1 + 2:
    case kFileMru1 + 3:
      OnOpenRecentFile(id - kFileMru1);
      return;
    default:
      break;
  }
  // Go-to commands are checked before the dialog table; an id matching neither does nothing.
  if (IsGoToCommand(id)) {
    OnGoTo(id);
    return;
  }
  auto it = dialogs_.find(id);
  if (it != dialogs_.end()) it->second(this);
}

// Unlike OnCreate, this also applies the part list's texts, then runs every registered loader with
// the new language.
void CSMTView::ReloadLanguage(const std::string& language) {
  const std::string& app = frame_.AppPath();
  if (m_pSetView) {
    m_pSetView->LoadLanguage(app, language);
    m_pSetView->ApplyLanguageTexts();
  }
  if (m_pManualControl) {
    m_pManualControl->LoadLanguage(app, language);
    m_pManualControl->ApplyLanguageTexts();
  }
  if (m_pFeedList) {
    m_pFeedList->LoadLanguage(app, language);
    m_pFeedList->ApplyLanguageTexts();
  }
  if (m_pPartList) {
    m_pPartList->LoadLanguage(app, language);
    m_pPartList->ApplyLanguageTexts();
  }
  for (auto& load : languageLoaders) load(app, language);
}

void CSMTView::LayoutJogPanelForMachineType() {
  if (layoutJogPanel) layoutJogPanel();
}

void CSMTView::ResetStrategyHeadMode() {
  // The placement strategy: one head, no nozzle change, committed and saved.
  smt::run::ResetStrategyHeadMode(machine(), frame_.AppPath());
}

// Panel settings are written before the registered close steps run; cameras are closed separately
// by CloseCameras.
void CSMTView::SaveOnClose() {
  if (m_pSetView) m_pSetView->SaveViewConfig(frame_.AppPath());
  if (m_pManualControl) m_pManualControl->SaveConfig(frame_.AppPath());
  for (auto& step : closeSteps) step(frame_.AppPath());
}

// Does nothing when no subsystem has set closeCameras.
void CSMTView::CloseCameras() {
  if (closeCameras) closeCameras();
}
