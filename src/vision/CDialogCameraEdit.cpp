/*
 * Edits one camera's record in a dialog: the name, the camera's X and Y position (each can be
 * taken from the machine's current axis position), sixteen correction values with an angle, and
 * the vision box, light and precision settings. OnInitDialog loads the texts, opens the matching
 * camera on the panel and fills the boxes from `values`. While the operator types, the zoom, box,
 * contrast and brightness boxes are passed on to the panel so its picture follows. OnOK parses
 * every box, checks the name and the box against the table, and only then stores the parsed
 * numbers in `values` and accepts.
 */
#include "vision/CDialogCameraEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <vector>

#include "core/MachineState.h"
#include "platform/MessageService.h"
#include "platform/TextFieldCheck.h"
#include "platform/NumberFieldReader.h"
#include "platform/RangeRefusal.h"
#include "platform/SettingsSection.h"
#include "settings/SettingsStores.h"
#include "vision/CDialogSetView.h"
#include "vision/VisionGlobals.h"

using namespace smt::vision;

namespace {
// A language key with its Chinese default text. kKeys both seeds m_texts in the constructor and
// lists the keys that LoadLanguage looks up again in the chosen language.
struct Key {
  const char* key;
  const char* chinese;
};
constexpr Key kKeys[] = {
    {"CameraEdit.c_CameraEdit", "摄像机编辑"},       {"CameraEdit.c_CameraName", "摄像机名称"},
    {"CameraEdit.c_CameraXCoordinates", "摄像机 X 坐标"}, {"CameraEdit.c_CameraYCoordinates", "摄像机 Y 坐标"},
    {"CameraEdit.c_VisionCorrection", "视觉修正补尝"}, {"CameraEdit.c_RectifyX", "校正 X"},
    {"CameraEdit.c_RectifyY", "校正 Y"},             {"CameraEdit.c_RectifyAngle", "校正角度"},
    {"CameraEdit.c_IDOK", "确  定"},                 {"CameraEdit.c_IDCANCEL", "取  消"},
    {"CameraEdit.c_VisualPreferencesSet", "视觉参数设置"}, {"CameraEdit.c_VisualZoom", "视觉比例"},
    {"CameraEdit.c_VisualSize", "视框尺寸"},         {"CameraEdit.c_Contrast", "对比度"},
    {"CameraEdit.c_Brightness", "光亮度"},           {"CameraEdit.c_CorrectionTimes", "视觉校正次数"},
    {"CameraEdit.c_Precision_XY", "X Y 校正精度"},    {"CameraEdit.c_Precision_A", "角度校正精度"},
    {"CameraEdit.c_CollectPictureTime", "采像时间"},  {"CameraEdit.c_Message_01", "请填入摄像机名称 !"},
    {"CameraEdit.c_Message_02", "摄像机名称已存在，请修改 !"}, {"CameraEdit.c_Message_03", "视觉宽度太大 !"},
    {"CameraEdit.c_Message_04", "视觉高度太大 !"},
};
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Puts the cursor in the box and selects its text, so the operator's next keystrokes replace it.
// Each refusal in OnOK and TakeValues ends here.
void FocusSelect(QLineEdit* e) {
  e->setFocus();
  e->selectAll();
}
}  // namespace

// Builds the dialog's three parts: name and position at the top, the correction grid, and the
// vision settings. It then connects the buttons and the typing handlers. Every label is registered
// in m_labels under its language key, so ApplyTexts can write it again after LoadLanguage.
CDialogCameraEdit::CDialogCameraEdit(smt::Machine& machine, QWidget* parent) : QDialog(parent), machine_(machine) {
  setObjectName("CDialogCameraEdit");
  // Chinese defaults until LoadLanguage replaces them. Text returns an empty string for any key
  // that is not here.
  for (const auto& k : kKeys) m_texts[k.key] = k.chinese;
  // Before the first use the numbers are ones the dialog's own checks take:
  // a scale, a box and a collect time inside their ranges.
  values.visualZoom = 10;
  values.visualSize = 2;
  values.collectTime = 50;
  auto* outer = new QVBoxLayout(this);
  // Each edit gets an object name and a common minimum width; the object names identify the boxes.
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMinimumWidth(70);
    return e;
  };
  // The label is registered under its key so that ApplyTexts can give it the current language's
  // text later.
  auto label = [this](const char* key) {
    auto* l = new QLabel(Q(Text(key)), this);
    l->setObjectName(QString("label.") + key);
    m_labels[key] = l;
    return l;
  };
  auto* top = new QGridLayout;
  editName = edit("name");
  // The name box is shown but not editable here; OnOK still reads and checks its text.
  editName->setEnabled(false);
  top->addWidget(label("CameraEdit.c_CameraName"), 0, 0);
  top->addWidget(editName, 0, 1, 1, 2);
  editX = edit("cameraX");
  editY = edit("cameraY");
  auto* bx = new QPushButton("X", this);
  bx->setObjectName("captureX");
  auto* by = new QPushButton("Y", this);
  by->setObjectName("captureY");
  top->addWidget(label("CameraEdit.c_CameraXCoordinates"), 1, 0);
  top->addWidget(editX, 1, 1);
  top->addWidget(new QLabel("mm", this), 1, 2);
  top->addWidget(bx, 1, 3);
  top->addWidget(label("CameraEdit.c_CameraYCoordinates"), 2, 0);
  top->addWidget(editY, 2, 1);
  top->addWidget(new QLabel("mm", this), 2, 2);
  top->addWidget(by, 2, 3);
  outer->addLayout(top);

  correctionGroup_ = new QGroupBox(this);
  auto* cg = new QGridLayout(correctionGroup_);
  cg->addWidget(label("CameraEdit.c_RectifyX"), 1, 0);
  cg->addWidget(label("CameraEdit.c_RectifyY"), 2, 0);
  // Sixteen correction boxes in eight columns headed A1..A8: index 2k is column k+1's X and 2k+1
  // its Y. PutValues and TakeValues rely on this order when they pair the boxes with
  // values.corrections.
  for (int k = 0; k < 8; ++k) {
    auto* head = new QLabel(QString("A%1").arg(k + 1), correctionGroup_);
    head->setAlignment(Qt::AlignCenter);
    cg->addWidget(head, 0, 1 + k);
    editCorrection[2 * k] = edit(QString("correctionX%1").arg(k + 1).toLatin1().constData());
    editCorrection[2 * k + 1] = edit(QString("correctionY%1").arg(k + 1).toLatin1().constData());
    cg->addWidget(editCorrection[2 * k], 1, 1 + k);
    cg->addWidget(editCorrection[2 * k + 1], 2, 1 + k);
  }
  editAngle = edit("angle");
  cg->addWidget(label("CameraEdit.c_RectifyAngle"), 3, 0);
  cg->addWidget(editAngle, 3, 1);
  cg->addWidget(new QLabel("°", correctionGroup_), 3, 2);
  outer->addWidget(correctionGroup_);

  visionGroup_ = new QGroupBox(this);
  auto* vg = new QGridLayout(visionGroup_);
  editZoom = edit("visualZoom");
  editSize = edit("visualSize");
  editContrast = edit("contrast");
  editBrightness = edit("brightness");
  editTimes = edit("correctionTimes");
  editPrecisionXY = edit("precisionXY");
  editPrecisionA = edit("precisionA");
  editCollect = edit("collectTime");
  precisionXYMm = new QLabel(this);
  precisionXYMm->setObjectName("precisionXYMm");
  precisionADeg = new QLabel(this);
  precisionADeg->setObjectName("precisionADeg");
  // A settings row: its label key, its box, and an optional unit or converted-value label in the
  // third column.
  struct Row { const char* key; QLineEdit* e; QWidget* after; };
  const Row rows[] = {
      {"CameraEdit.c_VisualZoom", editZoom, new QLabel("px/mm", this)},
      {"CameraEdit.c_VisualSize", editSize, new QLabel("mm", this)},
      {"CameraEdit.c_Contrast", editContrast, nullptr},
      {"CameraEdit.c_Brightness", editBrightness, nullptr},
      {"CameraEdit.c_CorrectionTimes", editTimes, nullptr},
      {"CameraEdit.c_Precision_XY", editPrecisionXY, precisionXYMm},
      {"CameraEdit.c_Precision_A", editPrecisionA, precisionADeg},
      {"CameraEdit.c_CollectPictureTime", editCollect, new QLabel("ms", this)},
  };
  int r = 0;
  for (const Row& row : rows) {
    vg->addWidget(label(row.key), r, 0);
    vg->addWidget(row.e, r, 1);
    if (row.after) vg->addWidget(row.after, r, 2);
    ++r;
  }
  outer->addWidget(visionGroup_);

  auto* buttons = new QHBoxLayout;
  // The OK and Cancel buttons get their texts in ApplyTexts, which finds them by these object
  // names, so the names must stay as they are.
  auto* ok = new QPushButton(this);
  ok->setObjectName("ok");
  auto* cancel = new QPushButton(this);
  cancel->setObjectName("cancel");
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);
  ApplyTexts();
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(bx, &QPushButton::clicked, this, [this] { OnCaptureX(); });
  connect(by, &QPushButton::clicked, this, [this] { OnCaptureY(); });
  // textEdited fires only when the operator types, not on setText. PutValues therefore fills the
  // boxes without driving the panel.
  connect(editZoom, &QLineEdit::textEdited, this, [this] { OnZoomChange(); });
  connect(editSize, &QLineEdit::textEdited, this, [this] { OnVisualSizeChange(); });
  connect(editContrast, &QLineEdit::textEdited, this, [this] { OnContrastChange(); });
  connect(editBrightness, &QLineEdit::textEdited, this, [this] { OnBrightnessChange(); });
  connect(editPrecisionXY, &QLineEdit::textEdited, this, [this] { OnPrecisionXYChange(); });
  connect(editPrecisionA, &QLineEdit::textEdited, this, [this] { OnPrecisionAChange(); });
}

// Writes the current language's texts on the title, on each registered label, on both group titles
// and on the two buttons. It can run again after LoadLanguage.
void CDialogCameraEdit::ApplyTexts() {
  setWindowTitle(Q(Text("CameraEdit.c_CameraEdit")));
  for (auto& [key, l] : m_labels) l->setText(Q(Text(key)));
  correctionGroup_->setTitle(Q(Text("CameraEdit.c_VisionCorrection")));
  visionGroup_->setTitle(Q(Text("CameraEdit.c_VisualPreferencesSet")));
  if (auto* ok = findChild<QPushButton*>("ok")) ok->setText(Q(Text("CameraEdit.c_IDOK")));
  if (auto* c = findChild<QPushButton*>("cancel")) c->setText(Q(Text("CameraEdit.c_IDCANCEL")));
}

// Reads each key from the language file's CameraEditConfig section, keeping the Chinese text as
// the fallback for a key the file lacks.
void CDialogCameraEdit::LoadLanguage(const std::string& dir, const std::string& lang) {
  smt::platform::LanguageSection s(dir, lang, "CameraEditConfig");
  for (const auto& k : kKeys) m_texts[k.key] = s.Text(k.key, k.chinese);
}

std::string CDialogCameraEdit::Text(const std::string& key) const {
  auto it = m_texts.find(key);
  return it == m_texts.end() ? std::string() : it->second;
}

// Copies `values` into the boxes. Positions, corrections and the angle use 4 decimals; scale and
// box size use 2. The two precision labels are converted with the table's X and angle pulse
// factors from the machine geometry.
void CDialogCameraEdit::PutValues() {
  using smt::platform::FormatDouble;
  editName->setText(Q(values.name));
  editX->setText(Q(FormatDouble(values.x, 4)));
  editY->setText(Q(FormatDouble(values.y, 4)));
  for (int i = 0; i < 16; ++i) editCorrection[i]->setText(Q(FormatDouble(values.corrections[i], 4)));
  editAngle->setText(Q(FormatDouble(values.angle, 4)));
  editZoom->setText(Q(FormatDouble(values.visualZoom, 2)));
  editSize->setText(Q(FormatDouble(values.visualSize, 2)));
  editContrast->setText(QString::number(values.contrast));
  editBrightness->setText(QString::number(values.brightness));
  editTimes->setText(QString::number(values.correctionTimes));
  editPrecisionXY->setText(QString::number(values.precisionXY));
  editPrecisionA->setText(QString::number(values.precisionA));
  editCollect->setText(QString::number(values.collectTime));
  const auto t = smt::settings::SettingsStores::Of(machine_).machine.Geometry()->table;
  precisionXYMm->setText(Q(PrecisionText(values.precisionXY, t.dXPulse)));
  precisionADeg->setText(Q(PrecisionText(values.precisionA, t.dAPulse)));
}

// The result is set to Rejected first, so a dialog closed any way other than OK reads as rejected.
// Language loading comes before ApplyTexts and PutValues so that both use the loaded texts.
void CDialogCameraEdit::OnInitDialog() {
  setResult(QDialog::Rejected);
  LoadLanguage(appDir, language);
  // A record named like camera 1 or camera 2 switches the panel to that camera, so the operator
  // sees it while editing. Any other name leaves the panel as it is.
  if (panel) {
    if (values.name == kCameraName1)
      panel->OnBnClickedOpenVisualCamera1();
    else if (values.name == kCameraName2)
      panel->OnBnClickedOpenVisualCamera2();
  }
  ApplyTexts();
  PutValues();
}

// Takes the machine's current X position and converts it to millimetres with the table's X pulse
// factor; OnCaptureY does the same with Y.
void CDialogCameraEdit::OnCaptureX() {
  editX->setText(Q(CapturePositionText(machine_.curX.load(), smt::settings::SettingsStores::Of(machine_).machine.Geometry()->table.dXPulse)));
}

void CDialogCameraEdit::OnCaptureY() {
  editY->setText(Q(CapturePositionText(machine_.curY.load(), smt::settings::SettingsStores::Of(machine_).machine.Geometry()->table.dYPulse)));
}

// Handles typing in either the scale or the box edit. Nothing reaches the panel unless both boxes
// parse as numbers, and, where the box check applies while typing, the box fits the picture
// height. A scale edit only sets the panel's pixels per mm. A box edit also redraws the panel's
// view with its current lights.
void CDialogCameraEdit::BoxChanged(bool scaleEdit) {
  // While typing, the panel follows only a box that holds whole numbers and
  // fits the picture; the text is left as typed (a select-all here made the
  // next keystroke replace it), and the OK names what is wrong.
  const auto zoom = smt::platform::ParseOperatorNumber(editZoom->text().toStdString());
  const auto size = smt::platform::ParseOperatorNumber(editSize->text().toStdString());
  if (!zoom || !size) return;
  // Without a panel the picture height is taken as 480 pixels. With no panel the check can still
  // refuse, but nothing is sent.
  const int height = panel ? panel->m_nImageHeight : 480;
  const bool applies = BoxCheckAppliesWhileTyping(machine_.camera.highSpeedCamera.load(), machine_.camera.visionMode.load(),
                                                  machine_.camera.highSpeedMarkCamera.load(), machine_.camera.highSpeedVisualCamera1.load(),
                                                  machine_.camera.highSpeedVisualCamera2.load());
  if (applies && VisualBoxTooLarge(*zoom, *size, height)) return;
  if (!panel) return;
  if (scaleEdit) {
    panel->m_dPixelPerMm = *zoom;
  } else {
    panel->m_VisualSize = *size;
    // -1 as the feature type leaves the panel's feature choice unchanged.
    panel->ShowVisualParameters(panel->m_Light_Contrast, panel->m_Light_Brightness, -1, panel->m_dPixelPerMm, *size);
  }
}

void CDialogCameraEdit::OnZoomChange() { BoxChanged(true); }
void CDialogCameraEdit::OnVisualSizeChange() { BoxChanged(false); }

// Contrast goes to the panel only as a whole number in 0..255, as though typed into the panel's
// own box; brightness does the same below.
void CDialogCameraEdit::OnContrastChange() {
  const auto v = smt::platform::OperatorNumberInRange(editContrast->text().toStdString(), 0, 255, true);
  if (v && panel) panel->TypeContrast(static_cast<int>(*v));
}

void CDialogCameraEdit::OnBrightnessChange() {
  const auto v = smt::platform::OperatorNumberInRange(editBrightness->text().toStdString(), 0, 255, true);
  if (v && panel) panel->TypeBrightness(static_cast<int>(*v));
}

// What a precision box shows in millimetres or degrees while it is typed:
// nothing while it holds no whole number (its range is judged at OK).
void CDialogCameraEdit::OnPrecisionXYChange() {
  // A whole number is kept in `values` at once and shown converted. For example, with a
  // hypothetical factor of 100 pulses per mm, 5 would appear as the matching millimetres. Text
  // that is not a whole number clears the label.
  const auto n = smt::platform::ParseOperatorInteger(editPrecisionXY->text().toStdString());
  if (n) values.precisionXY = static_cast<int>(*n);
  precisionXYMm->setText(n ? Q(PrecisionText(values.precisionXY, smt::settings::SettingsStores::Of(machine_).machine.Geometry()->table.dXPulse))
                           : QString());
}

void CDialogCameraEdit::OnPrecisionAChange() {
  const auto n = smt::platform::ParseOperatorInteger(editPrecisionA->text().toStdString());
  if (n) values.precisionA = static_cast<int>(*n);
  precisionADeg->setText(n ? Q(PrecisionText(values.precisionA, smt::settings::SettingsStores::Of(machine_).machine.Geometry()->table.dAPulse))
                           : QString());
}

// The first pass parses every box against its range and stops at the first one that fails. The
// second pass builds a CameraEditValues from the parsed numbers and runs CheckEditRanges on it.
// `values` changes only when both passes succeed, so a refusal leaves the earlier values in place.
bool CDialogCameraEdit::TakeValues() {
  // Every number box holds a whole number first (a word or trailing letters
  // are refused naming the field, not read as 0); the ranges follow. Each
  // box is read once, here.
  std::map<const QLineEdit*, double> read;
  {
    const double any = smt::platform::kAnyNumber;
    struct Box {
      QLineEdit* e;
      const char* key;
      double lo, hi;
      bool integer;
    };
    std::vector<Box> boxes = {{editX, "CameraEdit.c_CameraXCoordinates", -any, any, false},
                              {editY, "CameraEdit.c_CameraYCoordinates", -any, any, false},
                              {editAngle, "CameraEdit.c_RectifyAngle", -any, any, false},
                              {editZoom, "CameraEdit.c_VisualZoom", 1.0, 200.0, false},
                              {editSize, "CameraEdit.c_VisualSize", 1.0, 640.0, false},
                              {editContrast, "CameraEdit.c_Contrast", 0, 255, true},
                              {editBrightness, "CameraEdit.c_Brightness", 0, 255, true},
                              {editTimes, "CameraEdit.c_CorrectionTimes", 0, 20, true},
                              {editPrecisionA, "CameraEdit.c_Precision_A", 0, 30, true},
                              {editPrecisionXY, "CameraEdit.c_Precision_XY", 0, 10, true},
                              {editCollect, "CameraEdit.c_CollectPictureTime", 20, 10000, true}};
    // The correction boxes have no label key and any real number is accepted in them.
    for (QLineEdit* c : editCorrection) boxes.push_back({c, "", -any, any, false});
    for (const Box& b : boxes) {
      // A box that does not exist is skipped; D then reads 0 for it.
      if (!b.e) continue;
      if (const auto n = smt::platform::OperatorNumberInRange(b.e->text().toStdString(), b.lo, b.hi, b.integer)) {
        read[b.e] = *n;
        continue;
      }
      smt::platform::NumberField spec;
      spec.lo = b.lo;
      spec.hi = b.hi;
      spec.integer = b.integer;
      // A correction box has no label of its own, so its refusal gets an empty fallback label.
      spec.fallbackLabel = *b.key ? Text(b.key) : std::string();
      spec.appDir = appDir;
      spec.language = language;
      smt::platform::ReadOperatorNumber(b.e, spec);
      // Only the first failing box is handed to ReadOperatorNumber with its range and label, and
      // the whole take fails there.
      return false;
    }
  }
  CameraEditValues v;
  v.name = editName->text().toStdString();
  // The number parsed for a box, or 0 for a box that was skipped above.
  auto D = [&read](const QLineEdit* e) {
    const auto it = read.find(e);
    return it == read.end() ? 0.0 : it->second;
  };
  // Whole numbers in their ranges, so the conversions are exact.
  auto I = [&D](const QLineEdit* e) { return static_cast<int>(D(e)); };
  v.x = D(editX);
  v.y = D(editY);
  for (int i = 0; i < 16; ++i) v.corrections[i] = D(editCorrection[i]);
  v.angle = D(editAngle);
  v.visualZoom = D(editZoom);
  v.visualSize = D(editSize);
  v.contrast = I(editContrast);
  v.brightness = I(editBrightness);
  v.correctionTimes = I(editTimes);
  v.precisionXY = I(editPrecisionXY);
  v.precisionA = I(editPrecisionA);
  v.collectTime = I(editCollect);
  // The second check runs on the assembled values. On failure, RangeFailure names the field and
  // its allowed minimum and maximum.
  RangeFailure f;
  if (!CheckEditRanges(v, &f)) {
    // The refusal names the field by its label and focuses it.
    struct Field { const char* field; const char* key; QLineEdit* e; };
    const Field fields[] = {
        {"visualZoom", "CameraEdit.c_VisualZoom", editZoom},
        {"visualSize", "CameraEdit.c_VisualSize", editSize},
        {"contrast", "CameraEdit.c_Contrast", editContrast},
        {"brightness", "CameraEdit.c_Brightness", editBrightness},
        {"correctionTimes", "CameraEdit.c_CorrectionTimes", editTimes},
        {"precisionA", "CameraEdit.c_Precision_A", editPrecisionA},
        {"precisionXY", "CameraEdit.c_Precision_XY", editPrecisionXY},
        {"collectTime", "CameraEdit.c_CollectPictureTime", editCollect},
    };
    // A field that is not in the table keeps its raw name as the label and gets no focus.
    std::string label = f.field;
    QLineEdit* at = nullptr;
    for (const Field& x : fields)
      if (f.field == x.field) {
        label = Text(x.key);
        at = x.e;
      }
    smt::platform::ShowMessage(smt::platform::RangeRefusalText(appDir, language, label, f.min, f.max));
    if (at) FocusSelect(at);
    return false;
  }
  values = v;
  return true;
}

// Parsing comes first, then the name cell check. The refusal check is then run on the values as
// they were before this OK, with only the name, scale and box size taken from the boxes. If any
// check fails, `values` is left as it was.
void CDialogCameraEdit::OnOK() {
  // Every number box first: a word or a value outside its range is named
  // before the checks that use the numbers.
  const CameraEditValues kept = values;
  if (!TakeValues()) return;
  // The name is a cell of the camera table's file and of the feeder rows
  // that name the camera (the feeder CSV is comma-separated, no quoting).
  if (!smt::platform::CheckCellTextFields({editName}, smt::platform::CellSeparators::TabAndComma)) return;
  // The parsed values are set aside and `values` is put back, so that a refusal below leaves the
  // dialog's values unchanged.
  const CameraEditValues taken = values;
  values = kept;
  CameraEditValues v = values;
  v.name = editName->text().toStdString();
  v.visualZoom = taken.visualZoom;
  v.visualSize = taken.visualSize;
  // As in BoxChanged, a missing panel means a picture height of 480 pixels.
  const int height = panel ? panel->m_nImageHeight : 480;
  // Return codes: 1 is an empty name, 2 is a name already used by another row, and 3 is a box too
  // large for the picture. Each code shows its message and focuses the box at fault; any other
  // code lets OK go on.
  switch (CameraEditRefusal(v, rowNames, selectedRow, BoxCheckAppliesAtOk(machine_.camera.highSpeedCamera.load(), machine_.camera.visionMode.load()), height)) {
    case 1:
      smt::platform::ShowMessage(Text("CameraEdit.c_Message_01"));
      FocusSelect(editName);
      return;
    case 2:
      smt::platform::ShowMessage(Text("CameraEdit.c_Message_02"));
      FocusSelect(editName);
      return;
    case 3:
      smt::platform::ShowMessage(Text("CameraEdit.c_Message_03"));
      FocusSelect(editSize);
      return;
    default:
      break;
  }
  // Everything has passed, so the boxes are parsed again and stored in `values` before the dialog
  // is accepted.
  if (!TakeValues()) return;
  accept();
}
