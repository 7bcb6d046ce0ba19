/*
 * Edits one package record in a modal dialog that covers size, delays, feeding, vision alignment,
 * vacuum test and speed. The constructor loads the texts and the saved pass-on switches, raises
 * zero sizes to 0.1, builds the form, fills the combo boxes from env_ lists, then shows fields_.
 * While the form is open, typing and selection handlers update dependent widgets: the precision
 * displays, the nozzle note and which feed edits are enabled. OK runs TryAccept. It copies the
 * controls into fields_ once they parse, then checks the name and the required selections, and
 * saves the switches only when everything passes.
 */
#include "library/CDialogPackEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "library/FieldReader.h"
#include "library/PackEditChoices.h"
#include "platform/MessageService.h"
#include "platform/TextFieldCheck.h"
#include "platform/OperatorNumber.h"
#include "platform/SettingsSection.h"

using smt::library::PackEditFields;
using smt::platform::FormatDouble;
using smt::platform::FormatInt;
using smt::platform::ShowMessage;

namespace {

// Ranges of the precision boxes (steps; -1: the camera's own value).
constexpr long long kPrecisionXYMin = -1, kPrecisionXYMax = 10;
// These bounds are shared by the live displays and ReadFields, so a value the display accepts is
// also one that OK accepts.
constexpr long long kPrecisionAMin = -1, kPrecisionAMax = 30;

// Pairs a language-file key with the text used when the language file lacks that key.
struct TextKey {
  const char* key;
  const char* def;
};
// Every window text the dialog shows; a key missing here makes Text return an empty string.
const TextKey kTexts[] = {
    {"c_PackEdit", "封装编辑"},         {"c_PartPack", "元件封装"},         {"c_PackLength", "元度长度"},
    {"c_PackWidth", "元件宽度"},        {"c_PackThick", "元件厚度"},        {"c_VisualContrast", "视觉对比度"},
    {"c_VisualBright", "视觉亮度"},     {"c_PickDelay", "取料延时"},        {"c_SmtDelay", "贴装延时"},
    {"c_SelectCamera", "选择相机"},     {"c_SelectNozzle", "选择吸嘴"},     {"c_NoVisual", "无视觉"},
    {"c_VisualAlign", "视觉对中"},      {"c_RunAlign", "飞行对中"},         {"c_ImageFeature", "图像特征"},
    {"c_GetData", "获得"},              {"c_SpecialSpeed", "是否独立速度"}, {"c_SynchronousModify", "同步修改料架表单"},
    {"c_IDOK", "确  定"},               {"c_IDCANCEL", "取  消"},           {"c_FeedSet", "送料设置"},
    {"c_VisualAlignSet", "视觉对中设置"}, {"c_VacuumTestSet", "吸嘴真空检测设置"},
    {"c_SelectFeedMode", "选择送料方式"}, {"c_FeedTimes", "送料次数"},      {"c_FeedTime", "送料时间"},
    {"c_OpenLength", "松皮长度"},       {"c_CloseLength", "紧皮长度"},      {"c_Precision_XY", "X Y 校正精度"},
    {"c_Precision_A", "角度校正精度"},  {"c_CollectPictureTime", "采像时间"}, {"c_NozzleHeight", "吸嘴取料高度"},
    {"c_smtBeforeCloseVacuum", "提前关闭真空"}, {"c_VacuumTestValue", "真空检测值"},
    {"c_PickBeforeOpenValve", "取料提前打开阀"},
    {"c_Message_01", "元件封装已存在，请修改 !"}, {"c_Message_02", "请选择相机 !"},
    {"c_Message_03", "请选择吸嘴 !"},   {"c_Message_04", "请选择速度 !"},   {"c_Message_05", "请选择送料方式 !"},
};

// The eleven pass-on switches: check-box key, language key, member.
struct SwitchBox {
  // key names the check box in checks_; member points into PackEditSwitches, which lets ReadFields
  // store every box in a single loop.
  const char* key;
  int smt::library::PackEditSwitches::*member;
};
// Each key must match a check() call in Build, because ShowFields and ReadFields index checks_ by
// these keys.
const SwitchBox kFieldSwitches[] = {
    {"m_SelectFeedMode", &smt::library::PackEditSwitches::m_SelectFeedMode},
    {"m_FeedTimes", &smt::library::PackEditSwitches::m_FeedTimes},
    {"m_FeedTime", &smt::library::PackEditSwitches::m_FeedTime},
    {"m_OpenLength", &smt::library::PackEditSwitches::m_OpenLength},
    {"m_CloseLength", &smt::library::PackEditSwitches::m_CloseLength},
    {"m_Precision_XY", &smt::library::PackEditSwitches::m_Precision_XY},
    {"m_Precision_A", &smt::library::PackEditSwitches::m_Precision_A},
    {"m_CollectPictureTime", &smt::library::PackEditSwitches::m_CollectPictureTime},
    {"m_NozzleHeight", &smt::library::PackEditSwitches::m_NozzleHeight},
    {"m_VacuumTestValue", &smt::library::PackEditSwitches::m_VacuumTestValue},
    {"m_smtBeforeCloseVacuum", &smt::library::PackEditSwitches::m_smtBeforeCloseVacuum},
};

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Returns all item texts in combo order, which is the index space MatchEntry's result is used in.
std::vector<std::string> Items(const QComboBox* c) {
  std::vector<std::string> v;
  for (int i = 0; i < c->count(); ++i) v.push_back(c->itemText(i).toStdString());
  return v;
}

// Returns an empty string when nothing is selected; FillLists leaves every combo at index -1, so
// an untouched combo reads as empty.
std::string Chosen(const QComboBox* c) { return c->currentIndex() < 0 ? std::string() : c->currentText().toStdString(); }

}  // namespace

// Zero sizes are raised to 0.1, the lower bound ReadFields checks, so a new record opens valid;
// other out-of-range sizes are left as they are. FillLists must run before ShowFields, which
// selects entries among the filled items.
CDialogPackEdit::CDialogPackEdit(PackEditFields& fields, Environment env, QWidget* parent)
    : QDialog(parent), fields_(fields), env_(std::move(env)) {
  LoadLanguage();
  switches_ = smt::library::LoadPackEditSwitches(env_.appDir);
  if (fields_.length == 0) fields_.length = 0.1;
  if (fields_.width == 0) fields_.width = 0.1;
  if (fields_.thickness == 0) fields_.thickness = 0.1;
  Build();
  FillLists();
  ShowFields();
}

// Each text is looked up as "PackEdit." plus the key in the "PackEditConfig" section, with the
// kTexts default as fallback.
void CDialogPackEdit::LoadLanguage() {
  const smt::platform::LanguageSection lang(env_.appDir, env_.language, "PackEditConfig");
  for (const auto& t : kTexts) texts_[t.key] = lang.Text(std::string("PackEdit.") + t.key, t.def);
}

std::string CDialogPackEdit::Text(const std::string& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}

// Shorthand for a window text as a QString.
QString CDialogPackEdit::T(const char* key) const { return Q(Text(key)); }

// The edit, combo and check helpers register each widget in edits_, combos_ or checks_ under its
// key; every other method finds its widgets only through those keys.
void CDialogPackEdit::Build() {
  setWindowTitle(T("c_PackEdit"));
  auto edit = [this](const char* key) {
    auto* e = new QLineEdit(this);
    e->setObjectName(key);
    edits_[key] = e;
    return e;
  };
  auto combo = [this](const char* key) {
    auto* c = new QComboBox(this);
    c->setObjectName(key);
    combos_[key] = c;
    return c;
  };
  auto check = [this](const char* key, const QString& label) {
    auto* c = new QCheckBox(label, this);
    checks_[key] = c;
    return c;
  };

  // Left column: size and delays, the feed group, the synchronous modify.
  auto* left = new QGridLayout;
  int r = 0;
  // Puts the label, the widget and an optional third widget on row rr, then advances rr.
  auto row = [&](QGridLayout* g, int& rr, const QString& label, QWidget* w, QWidget* extra = nullptr) {
    g->addWidget(new QLabel(label, this), rr, 0);
    g->addWidget(w, rr, 1);
    if (extra) g->addWidget(extra, rr, 2);
    ++rr;
  };
  row(left, r, T("c_PartPack"), edit("name"));
  row(left, r, T("c_PackLength"), edit("length"));
  row(left, r, T("c_PackWidth"), edit("width"));
  row(left, r, T("c_PackThick"), edit("thickness"));
  row(left, r, T("c_PickDelay"), edit("pickDelay"));
  row(left, r, T("c_SmtDelay"), edit("placeDelay"));

  auto* feedBox = new QGroupBox(T("c_FeedSet"), this);
  auto* feed = new QGridLayout(feedBox);
  int f = 0;
  // Like row, but a pass-on check box from check() takes column 0 in place of the label.
  auto checkRow = [&](QGridLayout* g, int& rr, const char* key, const char* textKey, QWidget* w, QWidget* extra) {
    g->addWidget(check(key, T(textKey)), rr, 0);
    g->addWidget(w, rr, 1);
    if (extra) g->addWidget(extra, rr, 2);
    ++rr;
  };
  // The feed-mode combo is created before checkRow because that call takes it back out of combos_.
  combo("feedMode")->setMinimumWidth(130);
  checkRow(feed, f, "m_SelectFeedMode", "c_SelectFeedMode", combos_["feedMode"], nullptr);
  // Kept as a member because OnSelchangeFeedMode shows or hides it.
  countMm_ = new QLabel("mm", this);
  checkRow(feed, f, "m_FeedTimes", "c_FeedTimes", edit("feedCount"), countMm_);
  checkRow(feed, f, "m_FeedTime", "c_FeedTime", edit("feedTime"), new QLabel("ms", this));
  checkRow(feed, f, "m_OpenLength", "c_OpenLength", edit("slack"), new QLabel("mm", this));
  checkRow(feed, f, "m_CloseLength", "c_CloseLength", edit("tension"), new QLabel("mm", this));
  left->addWidget(feedBox, r++, 0, 1, 3);
  left->addWidget(check("m_SynchronousModify", T("c_SynchronousModify")), r++, 0, 1, 3);

  // Right column: the vision group over the vacuum group.
  auto* visionBox = new QGroupBox(T("c_VisualAlignSet"), this);
  auto* vision = new QGridLayout(visionBox);
  int v = 0;
  row(vision, v, T("c_SelectCamera"), combo("camera"));
  // The button group makes the three radios exclusive with ids 0..2, the same numbers ReadFields
  // stores in visionMode.
  radios_[0] = new QRadioButton(T("c_NoVisual"), this);
  radios_[1] = new QRadioButton(T("c_VisualAlign"), this);
  radios_[2] = new QRadioButton(T("c_RunAlign"), this);
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) group->addButton(radios_[i], i);
  mmDisplay_ = new QLabel(this);
  degDisplay_ = new QLabel(this);
  vision->addWidget(radios_[0], v, 0);
  vision->addWidget(check("m_Precision_XY", T("c_Precision_XY")), v, 1);
  vision->addWidget(edit("precisionXY"), v, 2);
  vision->addWidget(mmDisplay_, v++, 3);
  vision->addWidget(radios_[1], v, 0);
  vision->addWidget(check("m_Precision_A", T("c_Precision_A")), v, 1);
  vision->addWidget(edit("precisionA"), v, 2);
  vision->addWidget(degDisplay_, v++, 3);
  vision->addWidget(radios_[2], v, 0);
  vision->addWidget(check("m_CollectPictureTime", T("c_CollectPictureTime")), v, 1);
  vision->addWidget(edit("captureTime"), v, 2);
  vision->addWidget(new QLabel("ms", this), v++, 3);
  row(vision, v, T("c_ImageFeature"), combo("recognition"));
  auto* light = new QPushButton(T("c_GetData"), this);
  light->setAutoDefault(false);
  connect(light, &QPushButton::clicked, this, &CDialogPackEdit::OnGetLight);
  row(vision, v, T("c_VisualContrast"), edit("contrast"), light);
  row(vision, v, T("c_VisualBright"), edit("brightness"));

  auto* vacuumBox = new QGroupBox(T("c_VacuumTestSet"), this);
  auto* vacuum = new QGridLayout(vacuumBox);
  int u = 0;
  noteDisplay_ = new QLabel(this);
  row(vacuum, u, T("c_SelectNozzle"), combo("nozzle"), noteDisplay_);
  checkRow(vacuum, u, "m_NozzleHeight", "c_NozzleHeight", edit("pickHeight"), new QLabel("mm", this));
  // For machine type 8 the vacuum-test row gets the c_PickBeforeOpenValve label instead of
  // c_VacuumTestValue.
  checkRow(vacuum, u, "m_VacuumTestValue", env_.machineType == 8 ? "c_PickBeforeOpenValve" : "c_VacuumTestValue",
           edit("vacuumTest"), new QLabel("-kPa", this));
  checkRow(vacuum, u, "m_smtBeforeCloseVacuum", "c_smtBeforeCloseVacuum", edit("closeEarly"), new QLabel("mm", this));

  auto* right = new QVBoxLayout;
  right->addWidget(visionBox);
  right->addWidget(vacuumBox);

  auto* bottom = new QHBoxLayout;
  auto* ok = new QPushButton(T("c_IDOK"), this);
  auto* cancel = new QPushButton(T("c_IDCANCEL"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDialogPackEdit::accept);
  connect(cancel, &QPushButton::clicked, this, &CDialogPackEdit::reject);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  bottom->addStretch();
  combo("speed")->setMinimumWidth(130);
  bottom->addWidget(combos_["speed"]);
  bottom->addWidget(check("ownSpeed", T("c_SpecialSpeed")));

  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  auto* all = new QVBoxLayout(this);
  all->addLayout(columns);
  all->addLayout(bottom);

  // Connected after all widgets exist. activated fires only on a user's choice, not on
  // setCurrentIndex, which is why ShowFields calls OnSelchangeNozzle itself.
  connect(edits_["precisionXY"], &QLineEdit::textChanged, this, &CDialogPackEdit::OnChangePrecisionXY);
  connect(edits_["precisionA"], &QLineEdit::textChanged, this, &CDialogPackEdit::OnChangePrecisionA);
  connect(combos_["nozzle"], &QComboBox::activated, this, &CDialogPackEdit::OnSelchangeNozzle);
  connect(combos_["feedMode"], &QComboBox::activated, this, &CDialogPackEdit::OnSelchangeFeedMode);
  // On machine type 4 the vision-align radio cannot be chosen.
  if (env_.machineType == 4) radios_[1]->setEnabled(false);
}

// fill optionally sorts the items case-insensitively, replaces the combo contents and clears the
// selection.
void CDialogPackEdit::FillLists() {
  auto fill = [](QComboBox* c, std::vector<std::string> items, bool sorted) {
    if (sorted) std::sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
      });
    c->clear();
    for (const auto& i : items) c->addItem(Q(i));
    c->setCurrentIndex(-1);
  };
  fill(combos_["camera"], env_.cameraNames, true);
  fill(combos_["feedMode"], smt::library::FeedModesForMachine(env_.machineType, env_.feedModeNames), false);
  // Each recognition name is translated by its position, for example index 3 becomes
  // "Common.c_ImageFeature_03" and index 12 becomes "Common.c_ImageFeature_12". The sort then
  // happens on the translated names.
  std::vector<std::string> rec(smt::library::RecognitionNames(0).begin(), smt::library::RecognitionNames(0).end());
  {
    // The names in the window's language.
    const smt::platform::LanguageSection lang(env_.appDir, env_.language, "CommonConfig");
    for (size_t i = 0; i < rec.size(); ++i) {
      const std::string key = std::string("Common.c_ImageFeature_") + (i < 10 ? "0" : "") + std::to_string(i);
      rec[i] = lang.Text(key, rec[i]);
    }
  }
  fill(combos_["recognition"], rec, true);
  fill(combos_["nozzle"], smt::library::NozzleChoices(env_.machineType, env_.autoChangeNozzle, env_.nineteenSeat),
       false);
  fill(combos_["speed"], env_.speedNames, true);
}

// select sets each combo to the index MatchEntry finds for the stored text among the combo's
// items.
void CDialogPackEdit::ShowFields() {
  const PackEditFields& f = fields_;
  auto select = [](QComboBox* c, const std::string& field) {
    c->setCurrentIndex(smt::library::MatchEntry(Items(c), field));
  };
  select(combos_["camera"], f.camera);
  select(combos_["feedMode"], f.feedMode);
  // An empty recognition leaves the combo unselected; otherwise the index comes from
  // RecognitionTypeOf, and -1 when it returns nothing.
  if (!f.recognition.empty()) {
    const auto type = smt::library::RecognitionTypeOf(f.recognition);
    combos_["recognition"]->setCurrentIndex(type ? *type : -1);
  }
  select(combos_["nozzle"], f.nozzle);
  // Called directly because the programmatic selection above does not emit activated.
  OnSelchangeNozzle();
  select(combos_["speed"], f.speedName);
  // The pass-on switches always open unchecked. Synchronous modify is restored from the saved
  // switches, and own speed from the record.
  for (const auto& s : kFieldSwitches) checks_[s.key]->setChecked(false);
  checks_["m_SynchronousModify"]->setChecked(switches_.m_SynchronousModify != 0);
  checks_["ownSpeed"]->setChecked(f.ownSpeed != 0);
  // Clamping keeps the radio index in range: 5 selects radio 2 and -1 selects radio 0.
  radios_[std::clamp(f.visionMode, 0, 2)]->setChecked(true);
  edits_["name"]->setText(Q(f.name));
  edits_["length"]->setText(Q(FormatDouble(f.length)));
  edits_["width"]->setText(Q(FormatDouble(f.width)));
  edits_["thickness"]->setText(Q(FormatDouble(f.thickness)));
  edits_["contrast"]->setText(Q(FormatInt(f.contrast)));
  edits_["brightness"]->setText(Q(FormatInt(f.brightness)));
  edits_["pickDelay"]->setText(Q(FormatInt(f.pickDelay)));
  edits_["placeDelay"]->setText(Q(FormatInt(f.placeDelay)));
  edits_["feedCount"]->setText(Q(FormatInt(f.feedCount)));
  edits_["feedTime"]->setText(Q(FormatInt(f.feedTime)));
  edits_["slack"]->setText(Q(FormatInt(f.slackLength)));
  edits_["tension"]->setText(Q(FormatInt(f.tensionLength)));
  edits_["precisionXY"]->setText(Q(FormatInt(f.precisionXY)));
  edits_["precisionA"]->setText(Q(FormatInt(f.precisionA)));
  edits_["captureTime"]->setText(Q(FormatInt(f.captureTime)));
  edits_["pickHeight"]->setText(Q(FormatDouble(f.pickHeight)));
  edits_["vacuumTest"]->setText(Q(FormatDouble(f.vacuumTest)));
  edits_["closeEarly"]->setText(Q(FormatDouble(f.closeEarly)));
  // At opening the displays stay empty for -1.
  mmDisplay_->setText(f.precisionXY != -1 && env_.xPulse != 0 ? Q(FormatDouble(f.precisionXY / env_.xPulse)) : "");
  degDisplay_->setText(f.precisionA != -1 && env_.aPulse != 0 ? Q(FormatDouble(f.precisionA / env_.aPulse)) : "");
  // Hidden until a feed-mode choice whose effect shows it.
  countMm_->setVisible(false);
}

// The millimetres (degrees) of a precision in steps, shown while it is typed:
// empty while the box holds no whole number in its range.
void CDialogPackEdit::OnChangePrecisionXY() {
  // A zero pulse setting also leaves the display empty, which avoids a division by zero.
  const auto v = smt::platform::OperatorNumberInRange(edits_["precisionXY"]->text().toStdString(), kPrecisionXYMin,
                                                      kPrecisionXYMax, true);
  mmDisplay_->setText(v && env_.xPulse != 0 ? Q(FormatDouble(*v / env_.xPulse)) : "");
}

void CDialogPackEdit::OnChangePrecisionA() {
  const auto v = smt::platform::OperatorNumberInRange(edits_["precisionA"]->text().toStdString(), kPrecisionAMin,
                                                      kPrecisionAMax, true);
  degDisplay_->setText(v && env_.aPulse != 0 ? Q(FormatDouble(*v / env_.aPulse)) : "");
}

// Acts only with automatic nozzle change. A selection past the end of nozzleNotes clears the
// label, while no selection leaves the label as it was.
void CDialogPackEdit::OnSelchangeNozzle() {
  const int i = combos_["nozzle"]->currentIndex();
  if (i < 0 || !env_.autoChangeNozzle) return;
  noteDisplay_->setText(i < static_cast<int>(env_.nozzleNotes.size()) ? Q(env_.nozzleNotes[i]) : QString());
}

// The callback supplies the contrast and brightness pair; without a callback the button does
// nothing.
void CDialogPackEdit::OnGetLight() {
  if (!env_.lightValues) return;
  const auto [contrast, brightness] = env_.lightValues();
  edits_["contrast"]->setText(Q(FormatInt(contrast)));
  edits_["brightness"]->setText(Q(FormatInt(brightness)));
}

// Maps the chosen text back to its position among the first nine feed-mode names; the last match
// wins, and no selection gives -1. When the mode's effect has change false, the edits keep their
// state.
void CDialogPackEdit::OnSelchangeFeedMode() {
  const std::string chosen = Chosen(combos_["feedMode"]);
  int mode = -1;
  for (int m = 0; m < 9; ++m)
    if (!chosen.empty() && env_.feedModeNames[m] == chosen) mode = m;
  const auto e = smt::library::EffectOfFeedMode(mode);
  if (!e.change) return;
  edits_["feedCount"]->setEnabled(e.countOn);
  edits_["feedTime"]->setEnabled(e.timeOn);
  edits_["slack"]->setEnabled(e.slackOn);
  edits_["tension"]->setEnabled(e.tensionOn);
  if (e.countText) edits_["feedCount"]->setText(Q(*e.countText));
  if (e.timeText) edits_["feedTime"]->setText(Q(*e.timeText));
  countMm_->setVisible(e.mmShown);
}

// Numeric fields are read first. Combo choices and switches are taken only after all of them pass,
// so a failed read leaves switches_ untouched; the name is read in every case.
bool CDialogPackEdit::ReadFields(PackEditFields& f) {
  smt::library::FieldReader r(env_.appDir, env_.language);
  f.name = smt::library::CellText(edits_["name"]);
  f.length = r.Double(edits_["length"], 0.1, 50);
  f.width = r.Double(edits_["width"], 0.1, 50);
  f.thickness = r.Double(edits_["thickness"], 0.1, 12);
  f.contrast = r.Int(edits_["contrast"], 0, 255);
  f.brightness = r.Int(edits_["brightness"], 0, 255);
  f.pickDelay = r.Int(edits_["pickDelay"], 0, 10000);
  f.placeDelay = r.Int(edits_["placeDelay"], 0, 10000);
  f.feedCount = r.Int(edits_["feedCount"], 0, 10);
  f.feedTime = r.Int(edits_["feedTime"], 0, 10000);
  f.slackLength = r.Int(edits_["slack"], 0, 10000);
  f.tensionLength = r.Int(edits_["tension"]);
  f.precisionXY = r.Int(edits_["precisionXY"], kPrecisionXYMin, kPrecisionXYMax);
  f.precisionA = r.Int(edits_["precisionA"], kPrecisionAMin, kPrecisionAMax);
  f.captureTime = r.Int(edits_["captureTime"], -1, 3000);
  f.pickHeight = r.Double(edits_["pickHeight"], -1000, 0);
  f.vacuumTest = r.Double(edits_["vacuumTest"], 0, 100);
  f.closeEarly = r.Double(edits_["closeEarly"], 0, 100);
  if (!r.ok()) return false;
  f.camera = Chosen(combos_["camera"]);
  f.feedMode = Chosen(combos_["feedMode"]);
  f.recognition = Chosen(combos_["recognition"]);
  f.nozzle = Chosen(combos_["nozzle"]);
  f.speedName = Chosen(combos_["speed"]);
  f.ownSpeed = checks_["ownSpeed"]->isChecked() ? 1 : 0;
  f.visionMode = radios_[2]->isChecked() ? 2 : radios_[1]->isChecked() ? 1 : 0;
  switches_.m_SynchronousModify = checks_["m_SynchronousModify"]->isChecked() ? 1 : 0;
  // Writes each pass-on check box through its member pointer, 1 when checked and 0 when not.
  for (const auto& s : kFieldSwitches) switches_.*s.member = checks_[s.key]->isChecked() ? 1 : 0;
  return true;
}

// Step order: cell text, ranges, free name, then the required selections.
bool CDialogPackEdit::TryAccept() {
  // The name is a cell of the package list file and of the feeder rows that
  // name the package (the feeder CSV is comma-separated, no quoting).
  if (!smt::platform::CheckCellTextFields({edits_["name"]}, smt::platform::CellSeparators::TabAndComma)) return false;
  PackEditFields f;
  if (!ReadFields(f)) return false;
  fields_ = f;  // a refused OK keeps what was taken from the controls
  // This runs after fields_ has been written, so a taken name keeps the values read from the
  // controls.
  if (env_.nameTaken && env_.nameTaken(f.name)) {
    ShowMessage(Text("c_Message_01"));
    smt::library::FocusAndSelect(edits_["name"]);
    return false;
  }
  // The first failing check wins. The camera is required only when visionMode is not 0, and the
  // speed only when own speed is checked. For example, visionMode 0 with no camera passes on to
  // the nozzle check.
  const char* refusal = nullptr;
  if (f.feedMode.empty()) refusal = "c_Message_05";
  else if (f.visionMode != 0 && f.camera.empty()) refusal = "c_Message_02";
  else if (f.nozzle.empty()) refusal = "c_Message_03";
  else if (f.ownSpeed && f.speedName.empty()) refusal = "c_Message_04";
  if (refusal) {
    ShowMessage(Text(refusal));
    return false;
  }
  // The switches reach disk only on a successful OK; Cancel or a refusal leaves the saved file as
  // it was.
  smt::library::SavePackEditSwitches(env_.appDir, switches_);
  QDialog::accept();
  return true;
}

// Routes every accept through TryAccept; the dialog closes only through QDialog::accept inside
// TryAccept.
void CDialogPackEdit::accept() { TryAccept(); }
