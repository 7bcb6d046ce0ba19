/*
 * Builds and runs the speed template dialog. It has a use page whose combo boxes bind each speed
 * use to a template name, three tier tables (high, medium, low), a one-key derivation group, a
 * manual step group, and an edit pane of start and normal speeds per axis and tier. Template and
 * use edits go to a SpeedTemplateEditor built from the store's state, while the dialog keeps its
 * own copy of the speed settings. Add, change, derive and OK first read every field through
 * TakeFields, and after each edit Refresh rebuilds the tables and combos from the editor. Nothing
 * reaches the store until OK, when TryAccept commits tiers, uses and settings together.
 */
#include "settings/CDialogSpeedTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/MachineState.h"
#include "platform/MessageService.h"
#include "platform/TextFieldCheck.h"
#include "platform/SettingsSection.h"
#include "settings/DialogSupport.h"
#include "settings/SpeedStore.h"
#include "platform/RefusalTexts.h"

namespace smt::settings {

namespace {

// Language key and default caption for each axis row of the edit pane, in the same order as the
// second index of grid_.
const char* kAxisLabels[kSpeedAxisCount][2] = {
    {"Motor_X", "X 轴电机"},           {"Motor_Y", "Y 轴电机"},          {"Motor_Z1", "Z1 轴电机"},
    {"Motor_Z2", "Z2 轴电机"},         {"Motor_A1", "A1 轴电机"},        {"Motor_A2", "A2 轴电机"},
    {"Motor_A3", "A3 轴电机"},         {"Motor_A4", "A4 轴电机"},        {"Motor_WestWalk", "西面走位"},
    {"Motor_WestLift", "西面拉皮"},     {"Motor_NorthWalk", "北面走位"},  {"Motor_NorthLift", "北面拉皮"},
    {"Motor_EastWalk", "东面走位"},     {"Motor_EastLift", "东面拉皮"},   {"Motor_AutoWalk1", "自动进料1"},
    {"Motor_AutoWalk2", "自动进料2"}};

// Default tier-table column titles; column c is looked up as "SpeedList.c_SpeedList_%02d" with c +
// 1, so column 0, the speed name, uses key 01.
const char* kColumnTitles[kTemplateCells] = {"速度名称", "X 轴电机", "Y 轴电机", "Z1 轴电机", "Z2 轴电机",
                                             "A1 轴电机", "A2 轴电机", "A3 轴电机", "A4 轴电机", "西面走位",
                                             "西面拉皮", "北面走位", "北面拉皮", "东面走位", "东面拉皮",
                                             "南面走位", "南面拉皮"};

// Default captions of the use rows; row u reads key number u + 3 because numbers 01 and 02 are the
// two header titles.
const char* kUseRows[kSpeedUseCount] = {"复位速度XYZF有效", "手控速度全部有效", "取料速度XYZF有效",
                                        "贴装速度XYZA有效", "视觉对中速度XYA有效", "视觉贴装速度XYZ有效",
                                        "自动换吸嘴速度XYZ有效"};

// Default captions of the twenty manual step edits, paired by position with SpeedSettingFields()
// entries 9 to 28.
const char* kStepLabels[20] = {"XY快速定位", "XY中速定位", "XY慢速定位", "XY精细定位", "Z 快速定位",
                               "Z 中速定位", "Z 慢速定位", "Z 精细定位", "A 快速定位", "A 中速定位",
                               "A 慢速定位", "A 精细定位", "飞达快速定位", "飞达中速定位", "飞达慢速定位",
                               "飞达精细定位", "S快速定位", "S中速定位", "S慢速定位", "S精细定位"};

// The key serves twice: it must equal a key returned by EditResultMessageKey or CommitOk, and it
// is the language key; def is the fallback text.
struct MessageText {
  const char* key;
  const char* def;
};
const MessageText kMessages[] = {
    {"SpeedTemplate.c_Message_01", "请选择速度模板 !"},
    {"SpeedTemplate.c_Message_02", "请选择要删除的速度 !"},
    {"SpeedTemplate.c_Message_03", "要删除的速度在速度设置里已经被使用，\r\n请先改变速度设置后再删除此速度 !"},
    {"SpeedTemplate.c_Message_04", "速度模板没有内容，请先添加 !"},
    {"SpeedTemplate.c_Message_05", "速度名称不能为空 !"},
    {"SpeedTemplate.c_Message_06", "速度名称不能相同 !"},
    {"SpeedTemplate.c_Message_07", "没有发现对应的速度名称 !"},
};

}  // namespace

// Opens the language section on every call and prefixes "SpeedTemplate.c_", so callers pass only
// the suffix.
QString CDialogSpeedTemplate::Text(const char* name, const char* def) const {
  platform::LanguageSection lang(appDir_, language_, "SpeedTemplateConfig");
  return QString::fromStdString(lang.Text(std::string("SpeedTemplate.c_") + name, def));
}

CDialogSpeedTemplate::CDialogSpeedTemplate(SpeedStore& store, std::string appDir, std::string language, int page,
                                           QWidget* parent)
    : QDialog(parent), store_(store), appDir_(std::move(appDir)), language_(std::move(language)) {
  setObjectName("CDialogSpeedTemplate");
  setWindowTitle(Text("SpeedTemplate", "速度模板管理"));
  // The editor works on copies of the stored tiers and uses, and settings_ is a copy too, so
  // Cancel leaves the store untouched.
  const auto state = store_.Get();
  editor_ = std::make_unique<SpeedTemplateEditor>(state->tiers, state->uses);
  settings_ = state->settings;

  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  tabs_ = new QTabWidget(this);
  // Speed-use page.
  platform::LanguageSection setLang(appDir_, language_, "SpeedSetConfig");
  useTable_ = new QTableWidget(kSpeedUseCount, 2, tabs_);
  useTable_->setHorizontalHeaderLabels(
      {QString::fromStdString(setLang.Text("SpeedSet.c_SpeedSetList_01", "速度类型")),
       QString::fromStdString(setLang.Text("SpeedSet.c_SpeedSetList_02", "速度设置"))});
  useTable_->setColumnWidth(0, 208);
  useTable_->setColumnWidth(1, 338);
  for (int u = 0; u < kSpeedUseCount; ++u) {
    char key[40];
    // For example, u = 0 gives "SpeedSet.c_SpeedSetList_03".
    std::snprintf(key, sizeof key, "SpeedSet.c_SpeedSetList_%02d", u + 3);
    auto* item = new QTableWidgetItem(QString::fromStdString(setLang.Text(key, kUseRows[u])));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    useTable_->setItem(u, 0, item);
    auto* combo = new QComboBox(useTable_);
    useChoices_[u] = combo;
    useTable_->setCellWidget(u, 1, combo);
    // refreshing_ blocks this write-back while Refresh clears and refills the combos, whose text
    // signals would otherwise overwrite the editor's uses with empty or first names.
    connect(combo, &QComboBox::currentTextChanged, this, [this, u](const QString& t) {
      if (!refreshing_) editor_->SetUse(u, t.toStdString());
    });
  }
  tabs_->addTab(useTable_, Text("SpeedSet", "速度设置"));
  // Tier pages.
  platform::LanguageSection listLang(appDir_, language_, "SpeedListConfig");
  const char* tierTabs[3][2] = {{"SpeedHigh", "高速模板"}, {"SpeedMedium", "中速模板"}, {"SpeedLow", "低速模板"}};
  for (int t = 0; t < 3; ++t) {
    auto* table = new QTableWidget(0, kTemplateCells, tabs_);
    QStringList titles;
    for (int c = 0; c < kTemplateCells; ++c) {
      char key[40];
      std::snprintf(key, sizeof key, "SpeedList.c_SpeedList_%02d", c + 1);
      titles << QString::fromStdString(listLang.Text(key, kColumnTitles[c]));
    }
    table->setHorizontalHeaderLabels(titles);
    table->setColumnWidth(0, 150);
    for (int c = 1; c < kTemplateCells; ++c) table->setColumnWidth(c, 80);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setStyleSheet("QTableWidget { background: rgb(240, 250, 250); alternate-background-color: white; }");
    table->setAlternatingRowColors(true);
    // Table t is tier value t + 1, so tab index and tier value agree: tab 1 is the high tier and
    // tab 3 the low tier.
    const Tier tier = static_cast<Tier>(t + 1);
    connect(table, &QTableWidget::cellClicked, this, [this, tier](int row, int) { OnRowClicked(tier, row); });
    tierTables_[t] = table;
    tabs_->addTab(table, Text(tierTabs[t][0], tierTabs[t][1]));
  }
  left->addWidget(tabs_);

  // One-key derivation and options.
  auto* fast = new QGroupBox(Text("FastModifySpeed", "一键修改速度"), this);
  auto* fg = new QGridLayout(fast);
  // Registers the edit under its settings key; TakeFields and the load loop below find settings by
  // that key, so a key must match a SpeedSettingFields() entry to be read or saved.
  auto addSetting = [&](QGridLayout* g, const char* key, const QString& label, int row, int col) {
    auto* e = new QLineEdit(fast);
    e->setObjectName(key);
    settingEdits_[key] = e;
    g->addWidget(new QLabel(label), row, col);
    g->addWidget(e, row, col + 1);
    return e;
  };
  // Checks are stored as 1 or 0 in the setting named by key.
  auto addCheck = [&](QGridLayout* g, const char* key, const QString& label, int row) {
    auto* c = new QCheckBox(label, fast);
    c->setObjectName(key);
    settingChecks_[key] = c;
    g->addWidget(c, row, 0, 1, 3);
    return c;
  };
  addSetting(fg, "m_MediumSpeedZoom", Text("MediumSpeedZoom", "中速比例") + " %", 0, 0);
  auto* mediumButton = new QPushButton(Text("MediumSpeedModify", "一键修改"), fast);
  fg->addWidget(mediumButton, 0, 2);
  addSetting(fg, "m_LowSpeedZoom", Text("LowSpeedZoom", "低速比例") + " %", 1, 0);
  auto* lowButton = new QPushButton(Text("LowSpeedModify", "一键修改"), fast);
  fg->addWidget(lowButton, 1, 2);
  connect(mediumButton, &QPushButton::clicked, this, [this] { OnDerive(Tier::Medium); });
  connect(lowButton, &QPushButton::clicked, this, [this] { OnDerive(Tier::Low); });
  auto* modifyReset = addCheck(fg, "m_bModifyResetSpeed", Text("ModifyResetSpeed", "使能修改复位速度"), 2);
  auto* changeReset =
      addCheck(fg, "m_ChangeResetSpeed", Text("ChangeResetSpeed", "一键修改时不改变复位速度，适用于伺服"), 3);
  // Only the toggle keeps the second check's enabled state in step; the initial state is set after
  // loading, since an unchanged check emits no toggle.
  connect(modifyReset, &QCheckBox::toggled, changeReset, &QCheckBox::setEnabled);
  addCheck(fg, "m_bOptimizeFarSpeed", Text("OptimizeFarSpeed", "优化较远距离XY加速度"), 4);
  addSetting(fg, "m_AccelSpeed", Text("SpeedValve", "远近速度调和阀") + " %", 5, 0);
  addCheck(fg, "m_bMaxSpeedLimit", Text("MaxSpeedLimit", "限制最高速度"), 6);
  addSetting(fg, "m_MaxSpeedLimitValue", "10< ... <100", 7, 0);
  left->addWidget(fast);

  // Edit pane.
  auto* right = new QVBoxLayout;
  auto* pane = new QGroupBox(Text("CustomSpeedEdit", "速度自定义编辑框"), this);
  auto* pg = new QGridLayout(pane);
  name_ = new QLineEdit(pane);
  name_->setObjectName("name");
  // Caps the name at the template name length that the editor stores.
  name_->setMaxLength(static_cast<int>(kTemplateNameMax));
  pg->addWidget(new QLabel(Text("SpeedName", "速度名称 ：")), 0, 0);
  pg->addWidget(name_, 0, 1, 1, 6);
  const char* tierTitles[3][2] = {{"HighSpeedTemplate", "高速模板"}, {"MediumSpeedTemplate", "中速模板"},
                                  {"LowSpeedTemplate", "低速模板"}};
  for (int t = 0; t < 3; ++t) {
    pg->addWidget(new QLabel(Text(tierTitles[t][0], tierTitles[t][1])), 1, 1 + 2 * t, 1, 2);
    pg->addWidget(new QLabel(Text("Start", "启动")), 2, 1 + 2 * t);
    pg->addWidget(new QLabel(Text("Normal", "运行")), 2, 2 + 2 * t);
  }
  for (int a = 0; a < kSpeedAxisCount; ++a) {
    pg->addWidget(new QLabel(Text(kAxisLabels[a][0], kAxisLabels[a][1])), 3 + a, 0);
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < 2; ++k) {
        // Each speed edit starts at "1" until a row is selected or the grid is shown.
        auto* e = new QLineEdit("1", pane);
        e->setMaximumWidth(60);
        grid_[t][a][k] = e;
        // Tier t fills columns 1 + 2t (start) and 2 + 2t (normal); column 0 holds the axis
        // caption.
        pg->addWidget(e, 3 + a, 1 + 2 * t + k);
      }
  }
  auto* note = new QLabel(Text("Note", "启动速度要小于正常速度，并调试设定好合理的值，不能使步进电机失步。"), pane);
  note->setWordWrap(true);
  note->setMinimumHeight(3 * note->fontMetrics().lineSpacing());
  pg->addWidget(note, 3 + kSpeedAxisCount, 0, 1, 7);
  auto* editButtons = new QHBoxLayout;
  auto* add = new QPushButton(Text("AddSpeed", "添加速度"), pane);
  auto* change = new QPushButton(Text("EditSpeed", "修改速度"), pane);
  auto* del = new QPushButton(Text("DeleteSpeed", "删除速度"), pane);
  connect(add, &QPushButton::clicked, this, &CDialogSpeedTemplate::OnAdd);
  connect(change, &QPushButton::clicked, this, &CDialogSpeedTemplate::OnChange);
  connect(del, &QPushButton::clicked, this, &CDialogSpeedTemplate::OnDelete);
  editButtons->addWidget(add);
  editButtons->addWidget(change);
  editButtons->addWidget(del);
  pg->addLayout(editButtons, 4 + kSpeedAxisCount, 0, 1, 7);
  right->addWidget(pane);

  auto* steps = new QGroupBox(Text("ManualSetting", "手控定位设置"), this);
  auto* sg = new QGridLayout(steps);
  for (int i = 0; i < 20; ++i) {
    // Step i takes setting field 9 + i, so these edits depend on the order of
    // SpeedSettingFields().
    const auto& f = SpeedSettingFields()[9 + i];
    auto* e = new QLineEdit(steps);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("00000") + 12);
    e->setObjectName(f.key);
    settingEdits_[f.key] = e;
    // The label key drops the first two characters of the field key.
    const std::string labelKey = std::string(f.key).substr(2);
    // Steps lie in columns of five: for example, i = 7 goes to row 2, label in grid column 2 and
    // edit in column 3.
    sg->addWidget(new QLabel(Text(labelKey.c_str(), kStepLabels[i])), i % 5, (i / 5) * 2);
    sg->addWidget(e, i % 5, (i / 5) * 2 + 1);
  }
  // Below the templates, so that the dialog fits a short screen.
  left->addWidget(steps);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Text("IDOK", "确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(Text("IDCANCEL", "取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDialogSpeedTemplate::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDialogSpeedTemplate::reject);
  right->addWidget(buttons);
  outer->addLayout(left, 3);
  outer->addLayout(right, 2);

  // Fields from the copy.
  for (auto& [key, edit] : settingEdits_) {
    // Loads each edit and check from settings_ by matching its key against the field table through
    // the field's member pointer.
    for (const auto& f : SpeedSettingFields())
      if (key == f.key) edit->setText(QString::number(settings_.*f.member));
  }
  for (auto& [key, check] : settingChecks_) {
    for (const auto& f : SpeedSettingFields())
      if (key == f.key) check->setChecked(settings_.*f.member != 0);
  }
  // Covers the case where the reset check stays unchecked and emits no toggle.
  changeReset->setEnabled(settings_.m_bModifyResetSpeed != 0);
  // Enables every tier until a row click narrows editing to one tier.
  EnableTier(-1);
  Refresh();
  // Page 0 is the use page and pages 1 to 3 are the tiers; any other value falls back to page 0.
  tabs_->setCurrentIndex(page >= 0 && page <= 3 ? page : 0);
  resize(1500, 800);
}

CDialogSpeedTemplate::~CDialogSpeedTemplate() = default;

// Tier values start at 1, hence the minus one; normal picks column 1, otherwise the start speed.
QLineEdit* CDialogSpeedTemplate::SpeedEdit(Tier t, int axis, bool normal) const {
  return grid_[static_cast<int>(t) - 1][axis][normal ? 1 : 0];
}

// Rebuilds all three tier tables and the use combos from the editor; every edit handler calls it
// afterwards.
void CDialogSpeedTemplate::Refresh() {
  refreshing_ = true;
  const auto& tiers = editor_->Tiers();
  for (int t = 0; t < 3; ++t) {
    const auto& rows = tiers.Of(static_cast<Tier>(t + 1));
    auto* table = tierTables_[t];
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      // ShownCells supplies kTemplateCells texts per row, the name first.
      const auto shown = rows[r].ShownCells();
      for (int c = 0; c < kTemplateCells; ++c)
        table->setItem(r, c, new QTableWidgetItem(QString::fromStdString(shown[static_cast<size_t>(c)])));
    }
  }
  for (int u = 0; u < kSpeedUseCount; ++u) {
    auto* combo = useChoices_[u];
    combo->clear();
    for (const auto& n : editor_->ChoiceNames()) combo->addItem(QString::fromStdString(n));
    const QString current = QString::fromStdString(editor_->Uses()[u]);
    // MatchFixedString without MatchCaseSensitive compares case-insensitively. A use that is empty
    // and not listed leaves index -1, so the combo shows no selection.
    int index = combo->findText(current, Qt::MatchFixedString);
    if (index < 0 && !current.isEmpty()) {
      combo->addItem(current);  // a name the tiers do not hold stays visible
      index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
  }
  // Cleared only after every combo is filled, so none of the signals above reached SetUse.
  refreshing_ = false;
}

// grid is indexed tier, then axis, matching grid_.
void CDialogSpeedTemplate::ShowGrid(const SpeedGrid& grid) {
  for (int t = 0; t < 3; ++t)
    for (int a = 0; a < kSpeedAxisCount; ++a) {
      grid_[t][a][0]->setText(QString::number(grid[t][a].start));
      grid_[t][a][1]->setText(QString::number(grid[t][a].normal));
    }
}

// A negative index enables all tiers; 0 to 2 enables only that tier's start and normal columns.
void CDialogSpeedTemplate::EnableTier(int tierIndex) {
  for (int t = 0; t < 3; ++t)
    for (auto& axis : grid_[t])
      for (auto* e : axis) e->setEnabled(tierIndex < 0 || t == tierIndex);
}

// Reads the name, all speeds and every keyed setting into the caller's out-parameters and stops at
// the first value out of range. s and grid may then be partly written, so every caller passes
// fresh locals or a copy of settings_.
bool CDialogSpeedTemplate::TakeFields(SpeedSettings& s, SpeedGrid& grid, std::string& name) {
  name = name_->text().toStdString();
  for (int t = 0; t < 3; ++t)
    for (int a = 0; a < kSpeedAxisCount; ++a) {
      // Each start and normal speed must lie within kSpeedMin to kSpeedMax.
      auto start = TakeNumber(grid_[t][a][0], kSpeedMin, kSpeedMax, true);
      if (!start) return false;
      auto normal = TakeNumber(grid_[t][a][1], kSpeedMin, kSpeedMax, true);
      if (!normal) return false;
      grid[t][a] = {static_cast<int>(*start), static_cast<int>(*normal)};
    }
  // A field with neither an edit nor a check keeps the value s came in with.
  for (const auto& f : SpeedSettingFields()) {
    if (auto it = settingEdits_.find(f.key); it != settingEdits_.end()) {
      auto v = TakeNumber(it->second, f.min, f.max, true);
      if (!v) return false;
      s.*f.member = static_cast<int>(*v);
    }
    if (auto it = settingChecks_.find(f.key); it != settingChecks_.end()) s.*f.member = it->second->isChecked() ? 1 : 0;
  }
  // The name is a cell of the speed list file and, where a feeder names its
  // own speed, of the feeder CSV (comma-separated, no quoting).
  return platform::CheckCellTextFields({name_}, platform::CellSeparators::TabAndComma);
}

// Results without a message key, or whose key is not in kMessages, show nothing.
void CDialogSpeedTemplate::Report(EditResult r) {
  const std::string key = EditResultMessageKey(r);
  if (key.empty()) return;
  for (const auto& m : kMessages) {
    if (key == m.key) {
      platform::LanguageSection lang(appDir_, language_, "SpeedTemplateConfig");
      platform::ShowMessage(lang.Text(m.key, m.def));
    }
  }
}

// If the fields do not parse, the default grid is passed to SelectRow instead of failing the
// click.
void CDialogSpeedTemplate::OnRowClicked(Tier t, int row) {
  SpeedGrid grid{};
  SpeedSettings s = settings_;
  std::string name;
  if (!TakeFields(s, grid, name)) grid = DefaultSpeedGrid();
  const bool modifyReset = settingChecks_.at("m_bModifyResetSpeed")->isChecked();
  // On any result other than Done the pane and enabled tier stay as they were; otherwise the name
  // and grid left by SelectRow are shown.
  if (editor_->SelectRow(t, row, modifyReset, grid, name) != EditResult::Done) return;
  name_->setText(QString::fromStdString(name));
  ShowGrid(grid);
  // Only the clicked tier stays editable, so a change applies to that tier's columns.
  EnableTier(static_cast<int>(t) - 1);
}

// TakeFields gates the add; the settings it reads are discarded here.
void CDialogSpeedTemplate::OnAdd() {
  SpeedGrid grid{};
  std::string name;
  SpeedSettings s = settings_;
  if (!TakeFields(s, grid, name)) return;
  Report(editor_->Add(name, grid));
  Refresh();
}

void CDialogSpeedTemplate::OnChange() {
  // A change needs a row selected by an earlier row click.
  if (editor_->SelectedRow() < 0) return;
  SpeedGrid grid{};
  std::string name;
  SpeedSettings s = settings_;
  if (!TakeFields(s, grid, name)) return;
  // Passes the current tab index, 0 for the use page and 1 to 3 for the tiers.
  Report(editor_->Change(name, tabs_->currentIndex(), grid));
  Refresh();
  EnableTier(-1);
}

// Delete takes no field values, so it runs even when the edits do not parse.
void CDialogSpeedTemplate::OnDelete() {
  Report(editor_->Delete());
  Refresh();
  EnableTier(-1);
}

// Rescales one tier by its percentage through the editor.
void CDialogSpeedTemplate::OnDerive(Tier t) {
  SpeedGrid grid{};
  std::string name;
  SpeedSettings s = settings_;
  if (!TakeFields(s, grid, name)) return;
  // The percentage comes from the edit just read, not settings_, so a typed value takes effect
  // before OK. For example, 50 in the medium edit passes zoom 50 for Tier::Medium.
  const int zoom = t == Tier::Medium ? s.m_MediumSpeedZoom : s.m_LowSpeedZoom;
  Report(editor_->Derive(t, zoom, s.m_ChangeResetSpeed != 0));
  Refresh();
}

// Returns true only when the store reports the dialog may close.
bool CDialogSpeedTemplate::TryAccept() {
  SpeedGrid grid{};
  std::string name;
  SpeedSettings s = settings_;
  if (!TakeFields(s, grid, name)) return false;
  // The commit receives the editor's tiers and uses together with the settings just read.
  const auto result = store_.CommitOk(appDir_, tabs_->currentIndex(), editor_->Tiers(), editor_->Uses(), s);
  platform::LanguageSection lang(appDir_, language_, "SpeedTemplateConfig");
  // Shows every message the commit returns, whether or not it then fails.
  for (const auto& key : result.messageKeys) {
    for (const auto& m : kMessages)
      if (key == m.key) platform::ShowMessage(lang.Text(m.key, m.def));
  }
  // A file error is shown with its text filled into the caption, and the dialog stays open.
  if (!result.error.empty()) {
    platform::ShowMessage(smt::platform::FillText(smt::platform::WindowText("SettingsMessagesConfig", "SettingsMessages.c_SpeedFileError", "速度文件 config_speed.fig：%1"), {result.error}));
    return false;
  }
  return result.closed;
}

// Overrides accept so that OK closes only after a successful commit; Cancel still goes straight to
// reject.
void CDialogSpeedTemplate::accept() {
  if (TryAccept()) QDialog::accept();
}

}  // namespace smt::settings
