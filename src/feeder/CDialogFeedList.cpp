/*
 * Hosts the feeder list panel: a table of one feeder group's feeders, with the popup menu, tests,
 * CSV import and export, sorting and language texts. The panel keeps its own copy of the shown
 * feeders in shown_, index for index with the table widget's rows, and writes each change through
 * to the machine's FeederTable, whose current group is what the list shows. Each row also carries
 * a mark (an icon index for its first cell) that lives only here. Edits go through a lazily made
 * CDialogFeedEdit. Tests run on a worker whose results come back to the window thread through
 * PostToGui.
 */
#include "feeder/CDialogFeedList.h"

#include <cstdint>

#include "library/PackLibrary.h"
#include "platform/FileCell.h"
#include "platform/FileChooser.h"
#include "platform/TableColumns.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <filesystem>

#include "core/LogFile.h"
#include "core/MachineState.h"
#include "feeder/CDialogFeedEdit.h"
#include "feeder/CDialogFeedGroup.h"
#include "feeder/FeederCsv.h"
#include "feeder/FeederServices.h"
#include "link/WindowPanels.h"
#include "feeder/FeederTestThread.h"
#include "link/MachineGuards.h"
#include "link/MotionCommands.h"
#include "platform/DamagedFileCopy.h"
#include "platform/FileFilter.h"
#include "platform/GuiDispatcher.h"
#include "platform/MessageService.h"
#include "platform/SettingsSection.h"
#include "settings/SettingsStores.h"
#include "platform/RefusalTexts.h"
#include "feeder/FeederFieldTexts.h"

using namespace smt::feeder;
using smt::platform::FormatInt;
using smt::platform::ShowMessage;

namespace {

// Item data role that holds a cell's icon index (0..7) beside the icon itself, cleared when the
// cell has no icon.
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole + 2;

// Starting pixel width of each column, in column order, applied once in Build.
const int kWidths[kFeederCells] = {60, 60, 60, 60, 70, 70, 40, 40, 40, 40, 50, 50, 100, 80, 60,
                                   70, 60, 60, 60, 60, 60, 60, 60, 120, 60, 60, 60, 60, 60, 60};
// Default column titles, one per column; ListEntries pairs them with the keys
// FeedList.c_FeedList_01 onward.
const char* const kTitles[kFeederCells] = {"编号", "元件类型", "元件封装", "元件数值", "X坐标", "Y坐标", "长度",
                                           "宽度", "高度", "角度", "贴装头", "真空值", "视觉相机", "飞行对中",
                                           "送料方式", "取料延时", "放料延时", "送料坐标", "送料次数", "送料时间",
                                           "松皮长度", "紧皮长度", "取料高度", "独立速度", "提前关闭真空", "图像特征",
                                           "数量", "XY精度", "A精度", "时间"};

// Builds the default text table: the fixed entries, then three keys per nozzle 1..8, then one
// title per column.
std::vector<FeederTexts::Entry> ListEntries() {
  // The entries point into these keys: built once, kept for the program's life.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (int i = 1; i <= 8; ++i) {
      k.push_back("FeedList.c_Nozzle" + std::to_string(i) + "ToFeedTest");
      k.push_back("FeedList.c_Nozzle" + std::to_string(i) + "PickToCamera1");
      k.push_back("FeedList.c_Nozzle" + std::to_string(i) + "PickToCamera2");
    }
    for (int i = 1; i <= kFeederCells; ++i) {
      char b[40];
      // The %02d pads the number, so column index 0 becomes "FeedList.c_FeedList_01", the same
      // form ColumnKey builds.
      std::snprintf(b, sizeof b, "FeedList.c_FeedList_%02d", i);
      k.push_back(b);
    }
    return k;
  }();
  std::vector<FeederTexts::Entry> e = {
      {"FeedList.c_FeedGroup", "料架组名称"}, {"FeedList.c_FeedCount", "料架数量"}, {"FeedList.c_ColName", "列名"},
      {"FeedList.c_ShowSelect", "显示选中料架"}, {"FeedList.c_FeedTestAll", "料架自动测试"},
      {"FeedList.c_ImportFeed", "导入料架"}, {"FeedList.c_ExportFeed", "导出料架"}, {"FeedList.c_Content", "内容"},
      {"FeedList.c_Find", "查找"}, {"FeedList.c_FeedAdd", "添加料架"}, {"FeedList.c_FeedEdit", "修改料架"},
      {"FeedList.c_FeedDelete", "删除料架"}, {"FeedList.c_FeedCopy", "复制料架"}, {"FeedList.c_FeedPaste", "粘贴料架"},
      {"FeedList.c_MeasurementToFeedTest", "测量头自动检测高度"},
      {"FeedList.c_NozzleToFeedTest", "吸嘴到料架坐标测试"}, {"FeedList.c_CameraToFeedTest", "相机到料架坐标测试"},
      {"FeedList.c_CameraToFeedHoleTest", "相机到拉料孔坐标测试"}, {"FeedList.c_TowbarToHoleTest", "拉料头到拉料孔测试"},
      {"FeedList.c_FeedTest", "送料测试"}, {"FeedList.c_NozzlePickToCamera1", "贴片头取料到相机1"},
      {"FeedList.c_NozzlePickToCamera2", "贴片头取料到相机2"}, {"FeedList.c_GetImageFeature", "获取图像特征"},
      {"FeedList.c_GetTemplate", "获取模板"}, {"FeedList.c_FindTemplate", "查找模板"},
      {"FeedList.c_Message_02", "没找到对应的料架编号，请删除此料架重新创建 !"},
      {"FeedList.c_Message_03", "请先复制料架 !"}, {"FeedList.c_Message_04", "请选择要测试的行 !"},
      {"FeedList.c_Message_07", "料架送料坐标数据越限 !"}, {"FeedList.c_Message_08", "请选择行 !"},
      {"FeedList.c_Message_09", "是否删除选择行 ?"}};
  static const char* const kNozzle[8] = {"吸嘴1到料架坐标测试", "吸嘴2到料架坐标测试", "吸嘴3到料架坐标测试",
                                          "吸嘴4到料架坐标测试", "吸嘴5到料架坐标测试", "吸嘴6到料架坐标测试",
                                          "吸嘴7到料架坐标测试", "吸嘴8到料架坐标测试"};
  static const char* const kCam1[8] = {"贴片头1取料到相机1", "贴片头2取料到相机1", "贴片头3取料到相机1",
                                        "贴片头4取料到相机1", "贴片头5取料到相机1", "贴片头6取料到相机1",
                                        "贴片头7取料到相机1", "贴片头8取料到相机1"};
  static const char* const kCam2[8] = {"贴片头1取料到相机2", "贴片头2取料到相机2", "贴片头3取料到相机2",
                                        "贴片头4取料到相机2", "贴片头5取料到相机2", "贴片头6取料到相机2",
                                        "贴片头7取料到相机2", "贴片头8取料到相机2"};
  // Nozzle i's three keys sit at i*3, i*3+1 and i*3+2; nozzle index 2, for example, uses keys 6, 7
  // and 8.
  for (int i = 0; i < 8; ++i) {
    e.push_back({keys[static_cast<size_t>(i * 3)].c_str(), kNozzle[i]});
    e.push_back({keys[static_cast<size_t>(i * 3 + 1)].c_str(), kCam1[i]});
    e.push_back({keys[static_cast<size_t>(i * 3 + 2)].c_str(), kCam2[i]});
  }
  for (int i = 0; i < kFeederCells; ++i) e.push_back({keys[static_cast<size_t>(24 + i)].c_str(), kTitles[i]});
  return e;
}

// Alternative titles for columns 17..21, in that order. ColumnTitles uses them on machine type 0,
// and LoadLanguage reads them from the editor's language file.
const std::vector<FeederTexts::Entry>& DragTitleEntries() {
  static const std::vector<FeederTexts::Entry> e = {{"FeedEdit.c_FeedStep", "送料长度"},
                                                    {"FeedEdit.c_ReturnStep", "回退距离"},
                                                    {"FeedEdit.c_FeedDelay", "送料延时"},
                                                    {"FeedEdit.c_DragX_Coordinates", "拖料 X"},
                                                    {"FeedEdit.c_DragY_Coordinates", "拖料 Y"}};
  return e;
}

// Gives the language key of a column's title; column 0 maps to "FeedList.c_FeedList_01".
std::string ColumnKey(int col) {
  char b[40];
  std::snprintf(b, sizeof b, "FeedList.c_FeedList_%02d", col + 1);
  return b;
}

// The row state images. Built on first use, which is the first panel's
// constructor on the window thread (QIcon needs the application).
const std::array<QIcon, 8>& Icons() {
  static const std::array<QIcon, 8> icons = [] {
    const QColor colors[8] = {QColor(200, 200, 200), QColor(40, 160, 40), QColor(40, 100, 220), QColor(220, 160, 0),
                              QColor(180, 60, 60),   QColor(220, 160, 0), QColor(240, 120, 0),  QColor(140, 40, 200)};
    std::array<QIcon, 8> made;
    for (int i = 0; i < 8; ++i) {
      QPixmap pm(20, 20);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setBrush(colors[i]);
      p.setPen(Qt::black);
      // Image 4 is drawn as a square and every other image as a circle. A cell can then be told
      // apart by shape as well as by colour.
      if (i == 4) p.drawRect(4, 4, 12, 12);
      else p.drawEllipse(3, 3, 14, 14);
      made[static_cast<size_t>(i)] = QIcon(pm);
    }
    return made;
  }();
  return icons;
}

}  // namespace

// Defaults are set before Build, so the labels and headers have texts even when LoadLanguage is
// never called. The images are made before any row can show one.
CDialogFeedList::CDialogFeedList(smt::Machine& machine, QWidget* parent)
    : QWidget(parent), machine_(machine), table_(smt::feeder::FeederTable::Of(machine)) {
  setObjectName("CDialogFeedList");
  texts_.Defaults(ListEntries());
  texts_.Defaults(DragTitleEntries());
  MakeIcons();
  Build();
}

CDialogFeedList::~CDialogFeedList() {
  // The editor tells this panel when it closes; it goes while the panel is
  // still whole, not later with the QWidget's children.
  delete editor_;
  editor_ = nullptr;
}

// Made on first use and parented to this panel. The destructor deletes it explicitly.
CDialogFeedEdit* CDialogFeedList::Editor() {
  if (!editor_) editor_ = new CDialogFeedEdit(this, machine_, this);
  return editor_;
}

// Made on first use. If a language was already loaded, the new manager gets it at once; otherwise
// LoadLanguage passes it on later. Either order ends with the manager translated.
CDialogFeedGroup* CDialogFeedList::GroupManager() {
  if (!group_) {
    group_ = new CDialogFeedGroup(this, machine_, this);
    if (languageLoaded_) group_->LoadLanguage(appDir_, language_);
  }
  return group_;
}

// Each time the panel is shown, the rows are sorted again by feeder number.
void CDialogFeedList::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  SortByColumn(0);
}

// The first panel builds the images, on the window thread.
void CDialogFeedList::MakeIcons() { (void)Icons(); }

// Creates the controls, lays them out in two button rows above the table, and connects every
// signal. It ends by setting all texts from the current language table.
void CDialogFeedList::Build() {
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  groupLabel_ = new QLabel(this);
  groupName_ = new QLineEdit(this);
  groupName_->setReadOnly(true);
  countLabel_ = new QLabel(this);
  groupCount_ = new QLineEdit(this);
  groupCount_->setReadOnly(true);
  groupCount_->setMaximumWidth(60);
  showSelected_ = new QPushButton(this);
  import_ = new QPushButton(this);
  export_ = new QPushButton(this);
  testAll_ = new QPushButton(this);
  groups_ = new QPushButton(this);
  // The group on one row, the buttons on the next, so that the panel fits
  // beside the camera column on a small screen in every language.
  groupName_->setMinimumWidth(120);
  for (QWidget* w : std::initializer_list<QWidget*>{groupLabel_, groupName_, countLabel_, groupCount_, groups_,
                                                     showSelected_})
    top->addWidget(w);
  top->addStretch(1);
  outer->addLayout(top);
  auto* buttons = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{import_, export_, testAll_})
    buttons->addWidget(w);
  buttons->addStretch(1);
  outer->addLayout(buttons);
  // One column per feeder cell. Rows are whole-row selected and never edited in place; changes go
  // through the editor.
  list_ = new QTableWidget(0, kFeederCells, this);
  smt::platform::KeepColumnsWideEnough(list_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->setIconSize(QSize(20, 20));
  list_->setStyleSheet("QTableWidget { background-color: rgb(240, 250, 250); }");
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->verticalHeader()->hide();
  for (int c = 0; c < kFeederCells; ++c) list_->setColumnWidth(c, kWidths[c]);
  outer->addWidget(list_);
  // A click toggles the row's mark (see OnClickRow); a double click opens the editor without the
  // menu's edit flags.
  connect(list_, &QTableWidget::cellClicked, this, [this](int, int) { OnClickRow(); });
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnEditFeeder(false); });
  // A right-click anywhere in the list, the empty list and the room below
  // the rows included, offers the menu: on a row it chooses that row first;
  // elsewhere only the entries that need no row are offered ("add feeder").
  connect(list_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // rowAt gives -1 below the last row. The selection is then left as it is, and OnRightClick
    // reads whatever row is still selected.
    const int row = list_->rowAt(pos.y());
    if (row >= 0 && FirstSelectedRow() != row) list_->selectRow(row);
    OnRightClick();
    QMenu* menu = BuildPopupMenu(this);
    menu->exec(list_->viewport()->mapToGlobal(pos));
    menu->deleteLater();
  });
  // Rows taken out of the widget take their feeders with them.
  connect(list_->model(), &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
    // Only acts when shown_ is longer than the widget, that is when the widget has lost rows.
    // Removing rows first..last then drops the same entries from shown_, clamped to its size. For
    // example, deleting row 3 of 10 erases shown_[3].
    if (RowCount() <= list_->rowCount()) return;
    const int end = std::min(last + 1, RowCount());
    if (first < end) shown_.erase(shown_.begin() + first, shown_.begin() + end);
  });
  // Clicking a header sorts the list by that column's values (see CompareFeeders).
  connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });
  connect(showSelected_, &QPushButton::clicked, this, [this] { OnShowSelected(); });
  connect(import_, &QPushButton::clicked, this, [this] { ImportFeedCsv(); });
  connect(export_, &QPushButton::clicked, this, [this] { ExportFeedCsv(); });
  connect(testAll_, &QPushButton::clicked, this, [this] { OnFeedTestAll(); });
  connect(groups_, &QPushButton::clicked, this, [this] { OpenGroupManager(); });
  // Any change of the group name withdraws a copied feeder, so paste is greyed until a new copy.
  // RefreshGroupFields works around this for its own setText.
  connect(groupName_, &QLineEdit::textChanged, this, [this] { m_bCopied = false; });
  ApplyLanguageTexts();
}

// Gives the header texts in column order. On machine type 0, columns 17..21 show the drag titles:
// column 17 takes entry 0 (feed step) and column 21 takes entry 4 (drag Y).
std::array<std::string, kFeederCells> CDialogFeedList::ColumnTitles() const {
  std::array<std::string, kFeederCells> t;
  for (int c = 0; c < kFeederCells; ++c) t[static_cast<size_t>(c)] = texts_.Get(ColumnKey(c));
  if (machine_.machineType == 0)
    for (int c = 17; c <= 21; ++c) t[static_cast<size_t>(c)] = texts_.Get(DragTitleEntries()[static_cast<size_t>(c - 17)].first);
  return t;
}

// Loads both language tables, retranslates names stored in the rows, and passes the language on to
// an existing group manager. The folder and language are kept for texts read later (group button,
// messages, CSV filter).
void CDialogFeedList::LoadLanguage(const std::string& appDir, const std::string& language) {
  appDir_ = appDir;
  language_ = language;
  texts_.Load(appDir, language, "FeedListConfig", ListEntries());
  texts_.Load(appDir, language, "FeedEditConfig", DragTitleEntries());
  TranslateRows();
  languageLoaded_ = true;
  if (group_) group_->LoadLanguage(appDir, language);
}

// Rewrites each row's feed mode and speed template name into the loaded language, both in shown_
// and in the table's current group. Rows whose names match no known entry keep their text.
void CDialogFeedList::TranslateRows() {
  const FeederNameTables names = NameTablesOf(machine_);
  // The speed cell "<flag>/<template>" with the template's name replaced.
  auto withSpeedName = [](const std::string& cell, const std::string& name) {
    const size_t slash = cell.find('/');
    // With a flag: "1/Fast" and name "Schnell" give "1/Schnell". Without a slash, the whole cell
    // becomes the name.
    return (slash == std::string::npos ? std::string() : cell.substr(0, slash + 1)) + name;
  };
  for (int r = 0; r < RowCount(); ++r) {
    FeederRow& row = shown_[static_cast<size_t>(r)].row;
    // g is the feeder's row in the table's current group, or -1. The shown row is translated even
    // when the table has no such feeder.
    const int g = table_.FindCurrentRow(row.Number());
    int mode = 0;
    if (MatchFeedMode(row.Cell(kCellFeedMode), names, &mode)) {
      if (row.Cell(kCellFeedMode) != names.Mode(mode)) row.SetText(kCellFeedMode, names.Mode(mode));
      if (g >= 0) table_.SetCurrentCell(g, kCellFeedMode, names.Mode(mode));
    }
    int use = 0;
    if (MatchSpeedName(SplitFlagCell(row.Cell(kCellSpeed)).second, names, &use)) {
      // The name table holds eight speed names per language, so entry `use` of language L sits at
      // L*8 + use.
      const std::string name = names.speed[static_cast<size_t>(names.Lang() * 8 + use)];
      const std::string cell = withSpeedName(row.Cell(kCellSpeed), name);
      if (cell != row.Cell(kCellSpeed)) row.SetText(kCellSpeed, cell);
      if (g >= 0) table_.SetCurrentCell(g, kCellSpeed, withSpeedName(table_.CurrentRow(g)->Cell(kCellSpeed), name));
    }
    ShowRow(r);
  }
}

void CDialogFeedList::ApplyLanguageTexts() {
  groupLabel_->setText(texts_.Q("FeedList.c_FeedGroup"));
  countLabel_->setText(texts_.Q("FeedList.c_FeedCount"));
  showSelected_->setText(texts_.Q("FeedList.c_ShowSelect"));
  import_->setText(texts_.Q("FeedList.c_ImportFeed"));
  export_->setText(texts_.Q("FeedList.c_ExportFeed"));
  testAll_->setText(texts_.Q("FeedList.c_FeedTestAll"));
  // The group button's text comes from the group manager's own language file, read each time the
  // texts are applied.
  groups_->setText(QString::fromStdString(
      smt::platform::LanguageSection(appDir_, language_, "FeedGroupConfig").Text("FeedGroup.c_FeedGroup", "料架模组")));
  QStringList titles;
  for (const auto& t : ColumnTitles()) titles << QString::fromStdString(t);
  list_->setHorizontalHeaderLabels(titles);
}

// --- table <-> list ------------------------------------------------------------------

bool CDialogFeedList::LoadFromLines(std::vector<std::string>& lines, const std::string& fileDir) {
  // The widget is emptied first. The rowsRemoved handler then finds shown_ longer than the widget
  // and drops every entry.
  list_->setRowCount(0);
  const FeederLoadResult r = table_.LoadFromLines(lines, NameTablesOf(machine_));
  lastLoad_ = r;
  // Without a usable group array nothing is shown, and the caller gets false.
  if (!r.ok) {
    ShowMessage(smt::platform::LanguageSection(appDir_, language_, "FeedGroupConfig")
                    .Text("FeedGroup.c_Message_09", "没有料架数组 !"));
    return false;
  }
  // Lines the table could not read were skipped, but the load still counts as done. The operator
  // is told which ones. A kept copy is named in a second line only when KeepDamagedCopy returned a
  // path.
  if (!r.error.empty()) {
    // The file as it was is kept beside it before anything is saved over it.
    const std::string kept = smt::platform::KeepDamagedCopy(std::filesystem::path(fileDir.empty() ? appDir_ : fileDir) / kFeederFileName);
    CLogFile::Instance().Write(true, "config_feed.fig: lines not used: %s", r.error.c_str());
    ShowMessage(smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_FileLinesSkipped", "料架文件有无法读取的行，已跳过：\r\n%1: %2"), {kFeederFileName, r.error}) +
                (kept.empty() ? std::string() : "\r\n" + smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_DamagedFileKept", "（原文件已保存为“%1”）"), {kept})));
  }
  ShowCurrentGroup();
  return true;
}

std::vector<std::string> CDialogFeedList::SaveToLines() { return table_.SaveToLines(); }

// Reloads the list from the table's current group and refreshes the group name and count fields.
void CDialogFeedList::ShowCurrentGroup() {
  // The table translates the group's names as it makes it current; the
  // list then holds the group's rows up to the first without a number.
  (void)table_.ShowGroupInList(table_.CurrentName(), NameTablesOf(machine_));
  // Emptying the widget also empties shown_ through the rowsRemoved handler, so the rows below are
  // appended to an empty list.
  list_->setRowCount(0);
  if (const auto g = table_.CurrentGroup())
    for (const FeederRow& row : g->rows) {
      if (row.Empty()) break;
      InsertShown(RowCount(), ShownFeeder{row, 0});
    }
  RefreshGroupFields();
}

// setText on the name fires textChanged, which clears m_bCopied. The flag is saved and restored,
// and kept only while the name shown equals the table's current group name.
void CDialogFeedList::RefreshGroupFields() {
  const bool copied = m_bCopied;
  groupName_->setText(QString::fromStdString(table_.CurrentName()));
  m_bCopied = copied && groupName_->text().toStdString() == table_.CurrentName();
  groupCount_->setText(QString::number(table_.CurrentRowCount()));
}

int CDialogFeedList::RowCount() const { return static_cast<int>(shown_.size()); }

// Out-of-range rows give an empty FeederListRow. The panel's mark replaces the first cell's icon,
// because the mark lives only in shown_.
FeederListRow CDialogFeedList::ListRow(int row) const {
  if (row < 0 || row >= RowCount()) return FeederListRow{};
  const ShownFeeder& f = shown_[static_cast<size_t>(row)];
  FeederListRow r = ListRowOf(f.row);
  r.icon[0] = f.mark;
  return r;
}

// Gives a copy of the shown feeder, or an empty FeederRow for an index out of range.
FeederRow CDialogFeedList::Feeder(int row) const {
  if (row < 0 || row >= RowCount()) return FeederRow{};
  return shown_[static_cast<size_t>(row)].row;
}

// The incoming first-cell icon becomes the row's mark in every case, even when the cells are
// unchanged.
void CDialogFeedList::SetListRow(int row, const FeederListRow& r) {
  if (row < 0 || row >= RowCount()) return;
  ShownFeeder& f = shown_[static_cast<size_t>(row)];
  f.mark = r.icon[0];
  // A row given back as it shows keeps its cells as they came; a changed
  // one is read again from what it shows.
  FeederListRow now = ListRowOf(f.row);
  now.icon[0] = f.mark;
  // RowFromListRow gets the 1-based position, so row 0 is parsed as row 1.
  if (now.text != r.text || now.icon != r.icon) f.row = RowFromListRow(r, row + 1);
  ShowRow(row);
}

// Copies a shown_ entry into the widget row of the same index, making items as needed. It does
// nothing when either side lacks that row, as during an insert before the widget row exists.
void CDialogFeedList::ShowRow(int row) {
  if (row < 0 || row >= RowCount() || row >= list_->rowCount()) return;
  const ShownFeeder& f = shown_[static_cast<size_t>(row)];
  FeederListRow r = ListRowOf(f.row);
  r.icon[0] = f.mark;
  // A feeder whose numbers could not be read shows its cells as they are,
  // with the reason on every cell.
  const smt::platform::FileCellError* problem = f.row.Problem();
  const QString tip = problem ? QString::fromStdString(problem->what()) : QString();
  for (int c = 0; c < kFeederCells; ++c) {
    auto* it = list_->item(row, c);
    if (!it) {
      it = new QTableWidgetItem;
      it->setTextAlignment(Qt::AlignCenter);
      list_->setItem(row, c, it);
    }
    it->setText(QString::fromStdString(r.text[static_cast<size_t>(c)]));
    it->setToolTip(tip);
    const int icon = r.icon[static_cast<size_t>(c)];
    // Only indexes 0..7 have an image. Any other value, such as a negative one, clears both the
    // icon and its role.
    if (icon >= 0 && icon < 8) {
      it->setData(kIconRole, icon);
      it->setIcon(Icons()[static_cast<size_t>(icon)]);
    } else {
      it->setData(kIconRole, QVariant());
      it->setIcon(QIcon());
    }
  }
}

// Parses the row (position at+1) and inserts it with the first cell's icon as its mark.
void CDialogFeedList::InsertListRow(int at, const FeederListRow& r) {
  ShownFeeder f{RowFromListRow(r, at + 1), r.icon[0]};
  InsertShown(at, std::move(f));
}

// Inserts into shown_ before the widget. The rowsInserted side then never sees a mismatch, and
// ShowRow finds both sides ready. An index past the end is clamped to an append.
void CDialogFeedList::InsertShown(int at, ShownFeeder f) {
  at = std::clamp(at, 0, RowCount());
  shown_.insert(shown_.begin() + at, std::move(f));
  list_->insertRow(at);
  ShowRow(at);
}

// Gives the top row of the highest selection range, or -1 when nothing is selected.
int CDialogFeedList::FirstSelectedRow() const {
  const auto ranges = list_->selectedRanges();
  int best = -1;
  for (const auto& rg : ranges)
    if (best < 0 || rg.topRow() < best) best = rg.topRow();
  return best;
}

// Selecting scrolls three rows further down, clipped to the last row, so a few following rows stay
// in view. Row 10 of 12 scrolls to row 11. Deselecting clears every selection; the row only has to
// be in range.
void CDialogFeedList::SelectRow(int row, bool on) {
  if (row < 0 || row >= RowCount()) return;
  if (on) {
    list_->selectRow(row);
    list_->scrollToItem(list_->item(std::min(row + 3, RowCount() - 1), 0));
  } else {
    list_->clearSelection();
  }
}

// Reads the editor's result into the given row through SetListRow, so an unchanged result keeps
// the row's cells as they were.
void CDialogFeedList::SetRowFromEdit(int row) {
  if (row < 0 || row >= RowCount()) return;
  SetListRow(row, Editor()->RowForList());
}

// Fills the editor with the row's fields, number, whole row and mark, and then calls RowLoaded so
// the editor acts on values that are already complete.
void CDialogFeedList::LoadEditFromRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  const ShownFeeder& f = shown_[static_cast<size_t>(row)];
  Editor()->fields = FieldsFromRow(f.row);
  Editor()->loadedNumber = f.row.Number();
  Editor()->loadedRow = f.row;
  Editor()->loadedMark = f.mark;
  Editor()->RowLoaded();
}

// Pushes a package's values into every shown feeder using that package. Sizes, lights, delays,
// camera, nozzle, speed and feature are always copied. The fields in pass[0..10] are copied only
// where their flag is set.
void CDialogFeedList::UpdateRowsFromPackage(const smt::library::PackEditFields& v, const std::array<bool, 11>& pass) {
  using smt::platform::FormatDouble;
  FeederPartList& partList = *FeederPartListPort(machine_);
  for (int r = 0; r < RowCount(); ++r) {
    FeederListRow lr = ListRow(r);
    if (lr.text[kCellPackage] != v.name) continue;
    auto& t = lr.text;
    // Always: sizes, nozzle, camera and vision, lights, delays, speed and image feature.
    t[kCellLength] = FormatDouble(v.length, 2);
    t[kCellWidth] = FormatDouble(v.width, 2);
    t[kCellHeight] = FormatDouble(v.thickness, 2);
    t[kCellFly] = FormatInt(v.contrast) + "/" + FormatInt(v.brightness);
    t[kCellPickDelay] = FormatInt(v.pickDelay);
    t[kCellPlaceDelay] = FormatInt(v.placeDelay);
    t[kCellCamera] = v.camera;
    // Vision mode 1 lights the camera icon (1) and mode 2 lights the flying-centre icon (2). The
    // other column gets icon 4, and any other mode gives both columns icon 4.
    lr.icon[kCellCamera] = v.visionMode == 1 ? 1 : 4;
    lr.icon[kCellFly] = v.visionMode == 2 ? 2 : 4;
    t[kCellHead] = v.nozzle;
    t[kCellSpeed] = v.speedName;
    lr.icon[kCellSpeed] = v.ownSpeed ? 3 : 4;
    t[kCellFeature] = v.recognition;
    // The passed-on ones.
    if (pass[0]) t[kCellFeedMode] = v.feedMode;
    if (pass[1]) t[kCellFeedCount] = FormatInt(v.feedCount);
    if (pass[2]) t[kCellFeedTime] = FormatInt(v.feedTime);
    if (pass[3]) t[kCellSlack] = FormatInt(v.slackLength);
    if (pass[4]) t[kCellTension] = FormatInt(v.tensionLength);
    if (pass[5]) t[kCellPrecisionXY] = FormatInt(v.precisionXY);
    if (pass[6]) t[kCellPrecisionA] = FormatInt(v.precisionA);
    if (pass[7]) t[kCellCollectTime] = FormatInt(v.captureTime);
    if (pass[8]) t[kCellPickHeight] = FormatDouble(v.pickHeight, 4);
    if (pass[9]) t[kCellVacuum] = FormatInt(static_cast<long long>(v.vacuumTest));
    if (pass[10]) t[kCellEarlyVacuum] = FormatDouble(v.closeEarly, 4);
    // A shown feeder missing from the table stops the whole update here. Rows already updated stay
    // updated, and later rows are not touched.
    const int g = table_.FindCurrentRow(t[kCellNumber]);
    if (g < 0) {
      ShowMessage(texts_.Get("FeedList.c_Message_02"));
      return;
    }
    // A package value the feeder cannot hold (a tension past the feeder's
    // range) leaves that feeder as it was, named.
    const FeederRow row = RowFromListRow(lr, g + 1);
    if (const smt::platform::FileCellError* e = row.Problem()) {
      ShowMessage(smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_PackageDoesNotFit", "料架 \"%1\" 没有更新：元件封装的 \"%2\" 值 \"%3\" 不适用于该料架 !"), {t[kCellNumber], smt::feeder::FeederFieldText(e->field()), e->text()}));
      continue;
    }
    // The shown row, the table row and the placement list are updated only after the row has
    // parsed cleanly.
    SetListRow(r, lr);
    table_.StoreListRow(lr, g);
    // Turns the icons back into a vision code: 1 for camera, 2 for flying centre, 0 for neither.
    const int vision = lr.icon[kCellCamera] == 1 ? 1 : lr.icon[kCellFly] == 2 ? 2 : 0;
    partList.UpdateRowsForFeeder(t[kCellNumber], t[kCellNumber], vision, t[kCellValue], t[kCellHead]);
  }
}

// Shifts every pick point of the current group through the table, which either moves all of them
// or refuses. Each shown row then takes its point back from the table, so the two stay equal.
bool CDialogFeedList::ShiftFeederPositions(double dx, double dy) {
  if (const std::string refused = table_.ShiftCurrentPositions(dx, dy); !refused.empty()) {
    // Nothing moved: every feeder keeps its pick point.
    ShowMessage(smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_NotShifted", "料架坐标没有移动 !\r\n%1"), {refused}));
    return false;
  }
  for (int r = 0; r < RowCount(); ++r) {
    FeederRow& shown = shown_[static_cast<size_t>(r)].row;
    const int g = table_.FindCurrentRow(shown.Number());
    const auto row = g >= 0 ? table_.CurrentRow(g) : std::nullopt;
    // Rows missing from the table or unreadable there keep their shown point; the loop goes on
    // with the next row.
    if (!row || !row->Readable()) continue;
    shown.SetPickPoint(row->Record().x, row->Record().y);
    ShowRow(r);
  }
  return true;
}

// --- sorting ----------------------------------------------------------------------------

namespace {

// The side of a feeder number in the list's order: S, W, N, G, others first.
int SideRank(char side) {
  switch (side) {
    case 'S': return 1;
    case 'W': return 2;
    case 'N': return 3;
    case 'G': return 4;
    default: return 0;
  }
}

// Three-way compare using only operator<: -1, 1 or 0.
template <class T>
int Cmp(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Compares the texts by UTF-16 code units, not by any locale's collation.
int CmpText(const std::string& a, const std::string& b) {
  return Cmp(QString::fromStdString(a).toStdU16String(), QString::fromStdString(b).toStdU16String());
}

// Columns that hold text; the others hold numbers.
bool TextColumn(int column) {
  return column == kCellType || column == kCellPackage || column == kCellValue || column == kCellCamera ||
         column == kCellFeedMode || column == kCellSpeed || column == kCellFeature;
}

// Numeric three-way compare of one column's record values. Columns not listed compare equal.
// Flying centre compares light contrast first, then brightness.
int CompareValues(const FeederRecord& a, const FeederRecord& b, int column) {
  switch (column) {
    case kCellX: return Cmp(a.x, b.x);
    case kCellY: return Cmp(a.y, b.y);
    case kCellLength: return Cmp(a.length, b.length);
    case kCellWidth: return Cmp(a.width, b.width);
    case kCellHeight: return Cmp(a.height, b.height);
    case kCellAngle: return Cmp(a.angle, b.angle);
    case kCellHead: return Cmp(a.head, b.head);
    case kCellVacuum: return Cmp(a.vacuum, b.vacuum);
    case kCellFly: {
      const int c = Cmp(a.lightContrast, b.lightContrast);
      return c ? c : Cmp(a.lightBrightness, b.lightBrightness);
    }
    case kCellPickDelay: return Cmp(a.pickDelay, b.pickDelay);
    case kCellPlaceDelay: return Cmp(a.placeDelay, b.placeDelay);
    case kCellFeedCoord: return Cmp(a.feedCoordinate, b.feedCoordinate);
    case kCellFeedCount: return Cmp(a.feedCount, b.feedCount);
    case kCellFeedTime: return Cmp(a.feedTime, b.feedTime);
    case kCellSlack: return Cmp(a.slack, b.slack);
    case kCellTension: return Cmp(a.tension, b.tension);
    case kCellPickHeight: return Cmp(a.pickHeight, b.pickHeight);
    case kCellEarlyVacuum: return Cmp(a.earlyVacuumOff, b.earlyVacuumOff);
    case kCellQuantity: return Cmp(a.quantity, b.quantity);
    case kCellPrecisionXY: return Cmp(a.precisionXY, b.precisionXY);
    case kCellPrecisionA: return Cmp(a.precisionA, b.precisionA);
    case kCellCollectTime: return Cmp(a.collectTime, b.collectTime);
    default: return 0;
  }
}

// Field behind a text column. Any column not listed returns the feature text, which TextColumn
// limits to kCellFeature.
const std::string& TextOf(const FeederRecord& r, int column) {
  switch (column) {
    case kCellType: return r.partType;
    case kCellPackage: return r.package;
    case kCellValue: return r.value;
    case kCellCamera: return r.camera;
    case kCellFeedMode: return r.feedMode;
    case kCellSpeed: return r.speedTemplate;
    default: return r.feature;
  }
}

}  // namespace

// Three-way compare of two feeders for the given column, used by SortByColumn.
int CDialogFeedList::CompareFeeders(const FeederRow& x, const FeederRow& y, int column) {
  const FeederRecord& a = x.Record();
  const FeederRecord& b = y.Record();
  // Numbers sort by side rank and then by index. Equal indices answer -1 both ways, so this column
  // never reports equal: W3 against W3 gives -1, and so does its swap.
  if (column == kCellNumber) {
    const int ca = SideRank(a.side), cb = SideRank(b.side);
    if (ca != cb) return ca < cb ? -1 : 1;
    return a.index > b.index ? 1 : -1;
  }
  if (TextColumn(column)) {
    // Feature sorts by recognition type first, when both rows were readable, and then by its text.
    // Other text columns compare their texts even for unreadable rows.
    if (column == kCellFeature && x.Readable() && y.Readable())
      if (const int c = Cmp(a.recognitionType, b.recognitionType)) return c;
    return CmpText(TextOf(a, column), TextOf(b, column));
  }
  // A feeder whose numbers could not be read has no values to sort by: it
  // goes after those that have.
  if (x.Readable() != y.Readable()) return x.Readable() ? -1 : 1;
  if (!x.Readable()) return 0;
  return CompareValues(a, b, column);
}

// Sorts shown_ and then rewrites every widget row in the new order. Nothing is moved inside the
// widget itself, so items stay in place with new texts.
void CDialogFeedList::SortByColumn(int column) {
  const int n = RowCount();
  if (n == 0 || column < 0 || column >= kFeederCells) return;
  // The sort needs a strict order: equal numbers of one side compare equal
  // here (CompareFeeders never answers "equal" for column 0).
  auto less = [column](const ShownFeeder& x, const ShownFeeder& y) {
    if (column == 0) {
      const int ca = CompareFeeders(x.row, y.row, 0), cb = CompareFeeders(y.row, x.row, 0);
      // x counts as less only when x < y and also y > x. Two W3 rows give -1 and -1, which means
      // not less either way, so they count as equal.
      return ca < 0 && cb > 0;
    }
    return CompareFeeders(x.row, y.row, column) < 0;
  };
  // A stable sort keeps equal rows in their earlier order. Repeated clicks on one column give the
  // same result.
  std::stable_sort(shown_.begin(), shown_.end(), less);
  for (int r = 0; r < n; ++r) ShowRow(r);
}

// --- operator commands -------------------------------------------------------------------

void CDialogFeedList::OnClickRow() {
  m_nSelectedRow = FirstSelectedRow();
  if (m_nSelectedRow < 0) {
    ShowMessage(texts_.Get("FeedList.c_Message_08"));
    return;
  }
  int& mark = shown_[static_cast<size_t>(m_nSelectedRow)].mark;
  if (mark == 7) return;
  mark = mark == 6 ? 0 : 6;
  ShowRow(m_nSelectedRow);
}

// The group is copied into the table's buffer before editing. A cancelled add clears that buffer.
void CDialogFeedList::OnAddFeeder() {
  m_nSelectedRow = -1;
  table_.CopyGroupToBuffer();
  // The new feeder is offered the next free number on its side.
  CDialogFeedEdit& editor = *Editor();
  // An editor with no side letter starts on side W.
  if (SideLetter(editor.fields.side) == 0) editor.fields.side = kSideW;
  const char side = SideLetter(editor.fields.side);
  // Proposes one past the highest index shown on that side, capped at 10000. Shown W1 and W5 give
  // W6; with none on the side the number is 1.
  int highest = 0;
  for (const ShownFeeder& f : shown_)
    if (f.row.Record().side == side) highest = std::max(highest, f.row.Record().index);
  editor.fields.number = std::min(highest + 1, 10000);
  editor.loadedNumber.clear();
  editor.loadedRow.reset();
  editor.RowLoaded();
  // runEditor, when set, stands in for the modal editor run and supplies its answer.
  const bool ok = runEditor ? runEditor() : Editor()->Run();
  if (ok) {
    const int at = RowCount();
    // An empty row is appended first, so SetRowFromEdit has a row in range to fill. The filled row
    // is then appended to the table and the count refreshed.
    InsertListRow(at, FeederListRow{});
    SetRowFromEdit(at);
    table_.AppendRowFromList(ListRow(at));
    RefreshGroupFields();
  } else {
    table_.ClearBufferGroup();
  }
  m_bCopied = false;
}

// Opens the editor on the selected row together with its tray grid. On success it writes the row
// and tray back to the table. fromMenu records the group row as the one being edited.
void CDialogFeedList::OnEditFeeder(bool fromMenu) {
  m_nSelectedRow = FirstSelectedRow();
  if (m_nSelectedRow < 0) {
    ShowMessage(texts_.Get("FeedList.c_Message_08"));
    m_nSelectedRow = -1;
    return;
  }
  const int row = m_nSelectedRow;
  const int g = table_.FindCurrentRow(shown_[static_cast<size_t>(row)].row.Number());
  if (g < 0) {
    ShowMessage(texts_.Get("FeedList.c_Message_02"));
    return;
  }
  LoadEditFromRow(row);
  // Feeders without a tray record use the default tray's size. The grid is freed before it is
  // allocated again at that size.
  const auto tray = table_.CurrentTray(g).value_or(TrayRecord::Default());
  table_.FreeTrayGrid();
  table_.AllocTrayGrid(tray.rows, tray.cols);
  table_.LoadTray(g);
  if (fromMenu) {
    m_bEditInProgress = true;
    m_nEditGroupRow = g;
  }
  // With camera tracking set, the operator is warned once per way in (menu or double click) and
  // the camera-to-feeder test starts before the editor opens.
  if (smt::settings::SettingsStores::Of(machine_).machine.Basic()->m_bCameraTrackModify != 0) {
    bool& warned = fromMenu ? warnedMenuEdit_ : warnedDoubleClick_;
    if (!warned) {
      warned = true;
      ShowMessage(smt::platform::LanguageSection(appDir_, language_, "PartListConfig")
                      .Text("PartList.c_Message_44", "警告：修改元件或料架时将运行贴装头，不可以靠近贴装头 ! 提示1次。"));
    }
    StartTest(9);
  }
  const bool ok = runEditor ? runEditor() : Editor()->Run();
  // The row is checked again because the list may have shrunk while the editor was open.
  if (ok && row < RowCount()) {
    SetRowFromEdit(row);
    table_.StoreRow(shown_[static_cast<size_t>(row)].row, g);
    table_.FreeRowTray(g);
    table_.StoreTrayWithCells(g);
    table_.StoreTray(g);
  }
  if (fromMenu) m_bCopied = false;
}

// The question comes before the selection check. Any answer other than Yes, cancel included,
// leaves everything as it was.
void CDialogFeedList::OnDeleteFeeder() {
  const auto answer = smt::platform::ShowMessage(texts_.Get("FeedList.c_Message_09"),
                                                 smt::platform::MsgButtons::YesNoCancel,
                                                 smt::platform::MsgIcon::Question);
  if (answer != smt::platform::MsgAnswer::Yes) return;
  const int row = FirstSelectedRow();
  if (row < 0) {
    ShowMessage(texts_.Get("FeedList.c_Message_08"));
    return;
  }
  // The table entry goes first, while shown_ still holds the row's number. removeRow then drops
  // the shown_ entry through the rowsRemoved handler.
  table_.DeleteRowByNumber(shown_[static_cast<size_t>(row)].row.Number());
  list_->removeRow(row);  // the feeder goes with its row
  RefreshGroupFields();
  m_bCopied = false;
}

// Keeps a copy of the selected feeder together with its number and first letter, for
// OnPasteFeeder.
void CDialogFeedList::OnCopyFeeder() {
  m_nSelectedRow = FirstSelectedRow();
  if (m_nSelectedRow < 0) {
    ShowMessage(texts_.Get("FeedList.c_Message_08"));
    return;
  }
  const FeederRow& row = shown_[static_cast<size_t>(m_nSelectedRow)].row;
  m_strCopySource = row.Number();
  // The side is the number's first character, or empty for an empty row.
  m_strCopySide = row.Empty() ? std::string() : row.Number().substr(0, 1);
  m_CopyRow = row;
  m_bCopied = true;
}

// Inserts the copied feeder above the selected row, or at the end when nothing is selected. It
// takes the next free index on the copied side; in the table it goes after the source number.
void CDialogFeedList::OnPasteFeeder() {
  if (!m_CopyRow) {
    ShowMessage(texts_.Get("FeedList.c_Message_03"));
    return;
  }
  const int sel = FirstSelectedRow();
  const int at = sel >= 0 ? sel : RowCount();
  int highest = 0;
  for (const ShownFeeder& f : shown_) {
    const FeederRecord& r = f.row.Record();
    if (!f.row.Empty() && f.row.Number().substr(0, 1) == m_strCopySide) highest = std::max(highest, r.index);
  }
  // Copied S3 with S1 and S4 shown gives S5. With no row on that side, the pasted number is the
  // side letter followed by 1.
  const std::string number = m_strCopySide + FormatInt(highest + 1);
  FeederRow pasted = *m_CopyRow;
  pasted.SetText(kCellNumber, number);
  InsertShown(at, ShownFeeder{std::move(pasted), 0});
  table_.PasteRowAfter(m_strCopySource, number);
  RefreshGroupFields();
}

// Marks with 7 every shown feeder whose number the placement list uses, and sets all others to 0,
// clearing click marks too.
void CDialogFeedList::OnShowSelected() {
  const std::vector<std::string> used = FeederPartListPort(machine_)->PlacementFeederNumbers();
  for (int r = 0; r < RowCount(); ++r) {
    ShownFeeder& f = shown_[static_cast<size_t>(r)];
    f.mark = std::find(used.begin(), used.end(), f.row.Number()) != used.end() ? 7 : 0;
    ShowRow(r);
  }
}

void CDialogFeedList::OnRightClick() {
  // Without a chosen row the menu greys the row's entries: no message stands
  // between the operator and "add feeder".
  m_nSelectedRow = FirstSelectedRow();
}

// Builds the row menu. The caller runs and then frees it. Entries are greyed by machine type, by
// whether a row was chosen when the menu opened (m_nSelectedRow) and by whether a feeder is
// copied.
QMenu* CDialogFeedList::BuildPopupMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  const int type = machine_.machineType;
  const bool hasRow = m_nSelectedRow >= 0 && m_nSelectedRow < RowCount();
  // Each action's object name is its language key, so an entry can be found by key.
  auto add = [&](QMenu* m, const std::string& key, std::function<void()> fn) {
    QAction* a = m->addAction(texts_.Q(key), this, std::move(fn));
    a->setObjectName(QString::fromStdString(key));
    return a;
  };
  QAction* addA = add(menu, "FeedList.c_FeedAdd", [this] { OnAddFeeder(); });
  (void)addA;
  QAction* edit = add(menu, "FeedList.c_FeedEdit", [this] { OnEditFeeder(true); });
  QAction* del = add(menu, "FeedList.c_FeedDelete", [this] { OnDeleteFeeder(); });
  QAction* copy = add(menu, "FeedList.c_FeedCopy", [this] { OnCopyFeeder(); });
  QAction* paste = add(menu, "FeedList.c_FeedPaste", [this] { OnPasteFeeder(); });
  menu->addSeparator();
  QAction* measure = add(menu, "FeedList.c_MeasurementToFeedTest", [this] { OnMeasureHeight(); });
  QMenu* nozzle = menu->addMenu(texts_.Q("FeedList.c_NozzleToFeedTest"));
  // Indexed by nozzle or head number 1..8; slot 0 stays null and is never read.
  std::array<QAction*, 9> nozzleA{}, cam1A{}, cam2A{};
  for (int n = 1; n <= 8; ++n)
    nozzleA[static_cast<size_t>(n)] =
        add(nozzle, "FeedList.c_Nozzle" + std::to_string(n) + "ToFeedTest", [this, n] { StartTest(n); });
  QAction* camFeed = add(menu, "FeedList.c_CameraToFeedTest", [this] { StartTest(9); });
  QAction* camHole = add(menu, "FeedList.c_CameraToFeedHoleTest", [this] { StartTest(10); });
  QAction* towbar = add(menu, "FeedList.c_TowbarToHoleTest", [this] { OnTowbarToHole(); });
  QAction* feed = add(menu, "FeedList.c_FeedTest", [this] { OnFeedTest(); });
  menu->addSeparator();
  QMenu* cam1 = menu->addMenu(texts_.Q("FeedList.c_NozzlePickToCamera1"));
  for (int n = 1; n <= 8; ++n)
    cam1A[static_cast<size_t>(n)] =
        add(cam1, "FeedList.c_Nozzle" + std::to_string(n) + "PickToCamera1", [this, n] { StartTest(12 + n); });
  QMenu* cam2 = menu->addMenu(texts_.Q("FeedList.c_NozzlePickToCamera2"));
  for (int n = 1; n <= 8; ++n)
    cam2A[static_cast<size_t>(n)] =
        add(cam2, "FeedList.c_Nozzle" + std::to_string(n) + "PickToCamera2", [this, n] { StartTest(20 + n); });
  add(menu, "FeedList.c_GetImageFeature", [this] { OnGetImageFeature(); });
  add(menu, "FeedList.c_GetTemplate", [this] { OnTemplate(3); });
  add(menu, "FeedList.c_FindTemplate", [this] { OnTemplate(4); });

  if (smt::settings::SettingsStores::Of(machine_).machine.Basic()->m_bMeasurementEffect == 0) measure->setEnabled(false);
  auto greyNozzles = [&](int from) {
    for (int n = from; n <= 8; ++n) nozzleA[static_cast<size_t>(n)]->setEnabled(false);
  };
  auto greyHeads = [&](int from) {
    for (int n = from; n <= 8; ++n) {
      cam1A[static_cast<size_t>(n)]->setEnabled(false);
      cam2A[static_cast<size_t>(n)]->setEnabled(false);
    }
  };
  // Each machine type greys the nozzles and heads it lacks from the given number up. Type 3, for
  // example, keeps nozzles 1..4 and heads 1..4.
  switch (type) {
    case 0: greyNozzles(3); greyHeads(2); break;
    case 1: greyNozzles(3); greyHeads(2); camHole->setEnabled(false); break;
    case 2: case 5: case 10: greyNozzles(3); camHole->setEnabled(false); greyHeads(3); break;
    case 3: case 6: greyNozzles(5); camHole->setEnabled(false); greyHeads(5); break;
    case 4:
      greyNozzles(5);
      camFeed->setEnabled(false);
      camHole->setEnabled(false);
      towbar->setEnabled(false);
      greyHeads(1);
      break;
    case 7: case 8: camHole->setEnabled(false); towbar->setEnabled(false); break;
    default: break;
  }
  if (!hasRow) {
    // With no row chosen, the row commands are greyed, together with nozzles 1 and 2, camera to
    // feeder, towbar and feed test.
    for (QAction* a : {edit, del, copy, paste, nozzleA[1], nozzleA[2], camFeed, towbar, feed}) a->setEnabled(false);
  }
  if (!m_bCopied) paste->setEnabled(false);
  return menu;
}

// --- tests ---------------------------------------------------------------------------------

bool CDialogFeedList::RowGuards() {
  if (!smt::link::CheckMachineGuards(machine_)) return false;
  if (m_nSelectedRow < 0 || m_nSelectedRow >= RowCount()) {
    ShowMessage(texts_.Get("FeedList.c_Message_04"));
    return false;
  }
  return true;
}

// Starts a feeder test worker for the chosen row. rowOverride replaces that row's contents in the
// request, and mode 30 also sends every shown feeder. Results return through callbacks posted to
// the window thread, each guarded by a QPointer in case the panel is gone.
void CDialogFeedList::StartWorker(int mode, bool pullHole, bool singleStep, const FeederRow* rowOverride) {
  m_nTestMode = mode;
  FeederTestRequest req;
  req.mode = mode;
  req.pullHole = pullHole;
  req.singleStep = singleStep;
  req.feedLimitMessage = texts_.Get("FeedList.c_Message_07");
  if (m_nSelectedRow >= 0 && m_nSelectedRow < RowCount()) {
    req.listRow = m_nSelectedRow;
    req.row = rowOverride ? *rowOverride : shown_[static_cast<size_t>(m_nSelectedRow)].row;
  }
  // Mode 30 is the automatic test of all feeders started by OnFeedTestAll.
  if (mode == 30)
    for (const ShownFeeder& f : shown_) req.allRows.push_back(f.row);
  FeederTestResults res;
  QPointer<CDialogFeedList> self(this);
  res.pickHeightMeasured = [self](int listRow, const std::string& number, double height) {
    smt::platform::PostToGui([self, listRow, number, height] {
      if (!self) return;
      // The list index was fixed when the test started. The shown row is updated only if that
      // index still exists; the table row is looked up again by number.
      if (listRow >= 0 && listRow < self->RowCount()) {
        self->shown_[static_cast<size_t>(listRow)].row.SetPickHeight(height);
        self->ShowRow(listRow);
      }
      const int g = self->table_.FindCurrentRow(number);
      if (g < 0) {
        ShowMessage(self->texts_.Get("FeedList.c_Message_02"));
        return;
      }
      self->m_nEditGroupRow = g;
      self->table_.SetCurrentPickHeight(g, height);
      if (self->editor_ && self->editor_->isVisible()) self->editor_->ShowPickHeight(height);
    });
  };
  res.selectRow = [self](int row, bool on) {
    smt::platform::PostToGui([self, row, on] {
      if (self) self->SelectRow(row, on);
    });
  };
  StartFeederTestWorker(machine_, std::move(req), std::move(res));
}

// Runs the guards and starts the given test mode on the chosen row; false means nothing started.
bool CDialogFeedList::StartTest(int mode) {
  if (!RowGuards()) return false;
  StartWorker(mode);
  return true;
}

// Same as StartTest, but with the given row's contents; they are copied into the request before
// this returns.
bool CDialogFeedList::StartTestWithRow(int mode, const FeederRow& row) {
  if (!RowGuards()) return false;
  StartWorker(mode, false, false, &row);
  return true;
}

// Refuses while any of the eight Z axes is away from zero. Otherwise it records the row under test
// and starts mode 0, whose height result StartWorker's callback stores.
void CDialogFeedList::OnMeasureHeight() {
  if (!RowGuards()) return;
  for (int i = 0; i < 8; ++i)
    if (machine_.curZ[i].load() != 0) {
      ShowMessage(smt::link::kErrorE3);
      return;
    }
  m_nTestRow = m_nSelectedRow;
  StartWorker(0);
}

// Takes one part off the feeder's quantity before the feed test, when it has at least one and the
// table accepts the new value. A quantity of 0 stays 0, and the test runs either way.
void CDialogFeedList::OnFeedTest(bool singleStep) {
  if (!RowGuards()) return;
  FeederRow& shown = shown_[static_cast<size_t>(m_nSelectedRow)].row;
  const int g = table_.FindCurrentRow(shown.Number());
  const auto row = g >= 0 ? table_.CurrentRow(g) : std::nullopt;
  const int q = row && row->Readable() ? row->Record().quantity : 0;
  if (q >= 1 && table_.SetCurrentQuantity(g, q - 1)) {
    shown.SetQuantity(q - 1);
    ShowRow(m_nSelectedRow);
  }
  StartWorker(12, false, singleStep);
}

// Integrated, 0402 and 48 feed modes use mode 11. Hand drag uses mode 2 with the pull hole. Any
// other feed mode starts nothing.
void CDialogFeedList::OnTowbarToHole() {
  if (!RowGuards()) return;
  const FeederNameTables n = NameTablesOf(machine_);
  const std::string& mode = shown_[static_cast<size_t>(m_nSelectedRow)].row.Record().feedMode;
  if (mode == n.Mode(kIntegrationFeed) || mode == n.Mode(k0402) || mode == n.Mode(k48)) StartWorker(11);
  else if (mode == n.Mode(kDragHand)) StartWorker(2, true);
}

// Pressed while the automatic test runs, it clears the running flag and starts nothing. Otherwise
// it starts mode 30, once the guards pass and the list has at least one feeder.
void CDialogFeedList::OnFeedTestAll() {
  if (machine_.feederAutoTestRunning) {
    machine_.feederAutoTestRunning = false;
    return;
  }
  if (!smt::link::CheckMachineGuards(machine_)) return;
  if (RowCount() < 1) return;
  StartWorker(30);
}

// Sends the chosen feeder's image feature to the camera panel. With no chosen row it does nothing
// and shows no message.
void CDialogFeedList::OnGetImageFeature() {
  if (m_nSelectedRow < 0 || m_nSelectedRow >= RowCount()) return;
  smt::link::CameraPanelPortOf(machine_)->SetImageFeature(shown_[static_cast<size_t>(m_nSelectedRow)].row.Record().feature);
}

// Mode 3 gets a template and mode 4 finds one, for the chosen feeder's number. The busy machine
// and a missing row are refused with messages.
void CDialogFeedList::OnTemplate(int mode) {
  if (machine_.machineBusy) {
    ShowMessage(smt::link::kRunning);
    return;
  }
  if (m_nSelectedRow < 0 || m_nSelectedRow >= RowCount()) {
    ShowMessage(texts_.Get("FeedList.c_Message_04"));
    return;
  }
  smt::link::CameraPanelPortOf(machine_)->TemplateCommand(mode, shown_[static_cast<size_t>(m_nSelectedRow)].row.Number());
}

// --- CSV ---------------------------------------------------------------------------------------

void CDialogFeedList::ExportFeedCsvTo(const std::string& path) { ExportFeederCsv(table_, ColumnTitles(), path); }

// The names of the high-speed tier's templates are passed to the import. The list is then rebuilt
// from the table's current group.
void CDialogFeedList::ImportFeedCsvFrom(const std::string& path) {
  std::vector<std::string> templates;
  for (const auto& row : smt::settings::SettingsStores::Of(machine_).speed.Get()->tiers.high) templates.push_back(row.Name());
  ImportFeederCsv(table_, path, NameTablesOf(machine_), templates);
  ShowCurrentGroup();
}

namespace {
std::string CsvFilter(const std::string& language) {
  return smt::platform::FileFilterForLanguage("文本文件(*.csv)", language);
}
}  // namespace

// chooseFile, when set, supplies the path instead of the save dialog. The dialog starts in
// <appDir>/FileFeed, created first; a failure there is ignored through the error_code.
void CDialogFeedList::ExportFeedCsv() {
  std::string path;
  if (chooseFile) {
    path = chooseFile(true);
  } else {
    const QString dir = QString::fromStdString(appDir_ + "/FileFeed");
    std::error_code ec;
    std::filesystem::create_directories(dir.toStdString(), ec);
    path = smt::platform::ChooseSaveFile(this, {}, (dir + "/feed-.csv").toStdString(), CsvFilter(language_));
  }
  if (path.empty()) return;
  // A name without an extension gets ".csv": "feed-1" is saved as "feed-1.csv".
  if (std::filesystem::path(path).extension().empty()) path += ".csv";
  ExportFeedCsvTo(path);
}

// An empty path, as from a cancelled dialog, imports nothing.
void CDialogFeedList::ImportFeedCsv() {
  const std::string path =
      chooseFile ? chooseFile(false) : smt::platform::ChooseOpenFile(this, {}, appDir_, CsvFilter(language_));
  if (path.empty()) return;
  ImportFeedCsvFrom(path);
}

// The manager is set up again before each modal run, so it shows the table's state at that moment.
void CDialogFeedList::OpenGroupManager() {
  GroupManager()->OnInitDialog();
  GroupManager()->exec();
}
