/*
 * Runs the camera panel: a live picture with nine work-image squares, controls to pick a camera,
 * box size and light fields, and a right-click menu. Industrial cameras, used when highSpeedCamera
 * is 1, run through a CameraEngine. Its callbacks arrive off the window thread and are posted
 * back, guarded by a shared alive flag. Capture cameras, used when highSpeedCamera is 0 and where
 * the industrial set is incomplete, are read by a timer tick. The camera buttons load a camera's
 * record into the fields and send its light. Clicking the picture moves the table to bring the
 * clicked point to the middle. DefaultCameraSystem provides simulated cameras, either fed by a
 * simulator socket or drawn from a synthetic scene.
 */
#include "vision/CDialogSetView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/LogFile.h"
#include "core/MachineState.h"
#include "link/MachineCommands.h"
#include "link/MachineGuards.h"
#include "link/LinkRuntime.h"
#include "vision/VisionSlots.h"
#include <algorithm>
#include "platform/FileCell.h"
#include "platform/GuiDispatcher.h"
#include "platform/MessageService.h"
#include "platform/NumberFieldReader.h"
#include "platform/SettingsSection.h"
#include "settings/SettingsStores.h"
#include "vision/CameraDS.h"
#include "vision/CameraListSettings.h"
#include "vision/CameraCalib.h"
#include "vision/CvvMat.h"
#include "vision/FrameSocket.h"
#include "vision/RecognitionTypes.h"
#include "vision/SimulatedCamera.h"
#include "vision/VisionGlobals.h"

using smt::platform::ShowMessage;
using namespace smt::vision;

namespace {

// A language key with its Chinese default text. The defaults are used until LoadLanguage reads the
// language file.
struct TextKey {
  const char* key;
  const char* chinese;
};
// The texts that go on controls (first 14), then those used in code.
constexpr TextKey kTexts[] = {
    {"SetView.c_SelectCamera", "选择相机"},
    {"SetView.c_Feature", "图像特征"},
    {"SetView.c_BinaryImg", "二值图像"},
    {"SetView.c_VisualSize", "视框尺寸"},
    {"SetView.c_LightContrast", "对比度"},
    {"SetView.c_LightBrightness", "光亮度"},
    {"SetView.c_OpenOrCloseCamera", "打开相机"},
    {"SetView.c_ExternShow", "拓展显示"},
    {"SetView.c_VisionTest", "视觉测试"},
    {"SetView.c_QRCode", "二维识别"},
    {"SetView.c_OpenMarkCamera", "Mark 相机"},
    {"SetView.c_OpenVisualCamera_1", "视觉相机 1"},
    {"SetView.c_OpenVisualCamera_2", "视觉相机 2"},
    {"SetView.c_OpenVisualCamera_B", "视觉相机 B"},
    {"SetView.c_VideoNo", "视频编号"},
    {"SetView.c_OpenCamera", "打开相机"},
    {"SetView.c_CloseCamera", "关闭相机"},
    {"SetView.c_Message_01", "无法打开摄像头 !\r\n请检查是否有摄像头 !"},
    {"SetView.c_Message_02", "无法打开摄像头 !\r\n请检查是否掉线了 !"},
    {"SetView.c_IdentifyError", "识别失败"},
    {"SetView.c_Message_03", "视觉相机 1 不存在 !"},
    {"SetView.c_Message_04", "视觉相机 2 不存在 !"},
    {"SetView.c_Message_05", "视框宽度与高度超过范围 !"},
    // A template without contrast is refused when taken and when searched.
    {"SetView.c_TemplateNoContrast", "模板没有对比度（画面平坦），无法匹配，请把视框对准有特征的位置 !"},
    // The status line until a camera reports; the same words in Chinese.
    {"SetView.c_CameraDescribe", "Camera describe"},
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The status line's camera name for vision mode 0..2; any other mode gives an empty name.
const char* RoleTitle(int mode) {
  switch (mode) {
    case 0: return "Mark_Camera";
    case 1: return "Visual_Camera_1";
    case 2: return "Visual_Camera_2";
    default: return "";
  }
}

// Whether the machine state marks the industrial camera of this role (0 mark, 1 visual 1, 2 visual
// 2) as fitted; any other role counts as not fitted.
bool RoleFitted(const smt::Machine& machine, int role) {
  switch (role) {
    case 0: return machine.camera.highSpeedMarkCamera.load();
    case 1: return machine.camera.highSpeedVisualCamera1.load();
    case 2: return machine.camera.highSpeedVisualCamera2.load();
    default: return false;
  }
}

// Parses an edit the operator types into: the whole text must be a number.
bool ParseInt(const QString& text, int& out) {
  // `out` is written only when the text parses, so a failed parse leaves the caller's value as it
  // was. ParseDouble below follows the same rule.
  const auto v = smt::platform::ParseOperatorInteger(text.toStdString());
  if (v) out = static_cast<int>(*v);
  return v.has_value();
}

bool ParseDouble(const QString& text, double& out) {
  const auto v = smt::platform::ParseOperatorNumber(text.toStdString());
  if (v) out = *v;
  return v.has_value();
}


}  // namespace

// An unset variable (null) means no simulated camera. A set value must be a whole number from 0 to
// 3; anything else, such as "5" or "two", is logged and counts as 0.
int SimulatedCameraCount(const char* text) {
  if (!text) return 0;
  if (const auto n = smt::platform::ParseCellInteger(text, 0, 3)) return static_cast<int>(*n);
  CLogFile::Instance().Write(true, "SMT_SIMULATED_CAMERAS=\"%s\" is no count in 0..3: no simulated camera", text);
  return 0;
}

// Builds one simulated camera per role, up to the count from SMT_SIMULATED_CAMERAS. Each is 1280 x
// 1024. With a non-empty SMT_SIM_CAMERA_SOCKET, frames come from the board simulator over that
// socket; otherwise each camera draws its own synthetic scene.
std::shared_ptr<ICameraSystem> DefaultCameraSystem() {
  auto system = std::make_shared<SimulatedCameraSystem>();
  const int count = SimulatedCameraCount(std::getenv("SMT_SIMULATED_CAMERAS"));
  const char* socket = std::getenv("SMT_SIM_CAMERA_SOCKET");
  for (int role = 0; role < count; ++role) {
    auto cam = std::make_shared<SimulatedCamera>(CameraRoleName(role), CameraCapability{1280, 1024, false});
    if (socket && *socket) {
      // What the board simulator's cameras see, one frame per request.
      auto client = std::make_shared<FrameSocketClient>(socket, CameraRoleName(role));
      // The role number is also the camera number the simulator is asked for.
      const auto camera = static_cast<uint32_t>(role);
      // An ask gets the whole frame wait, however little of the caller's own
      // wait is left (a camera that was paused has used most of it): one
      // given up early loses its frame, which the next ask drops as older
      // than itself. The cameras closing (the stop) end it at once.
      cam->SetTimedFrameSource([client, camera](std::chrono::milliseconds, std::stop_token stop) {
        // The wait the caller passes in is ignored; every ask waits up to kSimulatorFrameTimeout
        // or until stopped. No frame becomes an empty Mat.
        const auto frame = client->Fetch({camera, kFrameKindLive}, kSimulatorFrameTimeout, stop);
        return frame ? *frame : cv::Mat();
      });
      if (role == 1) {
        // Vision camera 1 is the fly camera: in trigger mode its frames are
        // the fly-pass views the simulator took at its trigger pulses, asked
        // for in turn on a connection of their own.
        auto fly = std::make_shared<FrameSocketClient>(socket, std::string(CameraRoleName(role)) + " fly");
        // When the current trigger mode began: a view shot before it is a
        // pulse of an earlier pass (left in the simulator's queue, or the
        // late reply to an ask that ran out of time) and belongs to no frame
        // of this pass.
        auto since = std::make_shared<std::atomic<uint64_t>>(FrameClockNowNs());
        // A fly view that comes late stays owed and answers the next ask, so
        // an ask takes only the caller's time; older views are dropped within
        // that time and the ask goes on for the next.
        auto take = [fly, since](std::chrono::milliseconds left, std::stop_token stop) {
          using Clock = std::chrono::steady_clock;
          // An ask never runs past the frame timeout, even when the caller allows more time.
          const auto end = Clock::now() + std::min(left, kSimulatorFrameTimeout);
          for (;;) {
            // At least 1 ms, so a fetch issued just after the deadline still gets a positive wait
            // instead of zero or a negative one.
            const auto rest = std::max(std::chrono::milliseconds(1),
                                       std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
            uint64_t shotAt = 0;
            const auto frame = fly->Fetch({1, kFrameKindFly}, rest, stop, &shotAt);
            // No view arrived within the time left, so the ask gives up.
            if (!frame || frame->empty()) return cv::Mat();
            // Only a view shot at or after the current trigger mode's start counts; `since` is
            // moved forward by `forget`.
            if (shotAt >= since->load()) return *frame;
            CLogFile::Instance().Write(true, "Fly camera: a view from before this trigger mode dropped");
            // After dropping an older view, the loop asks again only while time remains and no
            // stop has been asked for.
            if (Clock::now() >= end || stop.stop_requested()) return cv::Mat();
          }
        };
        // A mode change notes its time only: nothing is asked of the
        // simulator, so the caller (the window thread when the cameras start)
        // never waits for it.
        auto forget = [since] { since->store(FrameClockNowNs()); };
        // take answers each frame request of the trigger mode, and forget is run when the mode
        // changes.
        cam->SetPolledTriggerSource(take, forget);
      }
      system->Add(cam);
      continue;
    }
    // Without a simulator each camera gets its own scene with noise. Role 0, the mark camera,
    // shows a mark and the other roles show a chip.
    auto scene = std::make_shared<SimulatedScene>(1280, 1024, 20.0);
    scene->SetNoise(2.0, 7 + role);
    if (role == 0)
      scene->AddMark({0.3, -0.2}, 1.0);
    else
      scene->AddChip({0.1, 0.1}, 3.2, 1.6, 0.5, 5.0);
    cam->SetScene(scene);
    system->Add(cam);
  }
  return system;
}

// Both timers run the same tick. In industrial mode it refreshes the status line; in capture mode
// it reads and paints a capture frame. m_timer0 is started at 1 s only by OnInitDialog. m_timer1
// runs the live refresh at 40 or 100 ms and is started and stopped by the camera buttons.
CDialogSetView::CDialogSetView(smt::Machine& machine, QWidget* parent)
    : QWidget(parent),
      machine_(machine),
      m_engine(std::make_unique<CameraEngine>(machine)),
      m_alive(std::make_shared<std::atomic<bool>>(true)) {
  setObjectName("CDialogSetView");
  m_VisualSize = 0.1;
  BuildControls();
  m_timer0 = new QTimer(this);
  m_timer1 = new QTimer(this);
  auto tick = [this] {
    if (machine_.camera.highSpeedCamera.load() == 1)
      ShowCameraStatus();
    else if (machine_.camera.highSpeedCamera.load() == 0)
      ShowDirectShowFrame();
  };
  connect(m_timer0, &QTimer::timeout, this, tick);
  connect(m_timer1, &QTimer::timeout, this, tick);
}

// The alive flag is cleared first, so any GUI post still queued from an engine callback does
// nothing once the widget is gone.
CDialogSetView::~CDialogSetView() {
  *m_alive = false;
  CloseCameras();
}

void CDialogSetView::SetCameraSystem(std::shared_ptr<ICameraSystem> system) { m_system = std::move(system); }

// Only labels, push buttons and check boxes take a text; any other widget is left as it is.
void CDialogSetView::SetTextOf(QWidget* w, const std::string& text) {
  if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(Q(text));
  else if (auto* b = qobject_cast<QPushButton*>(w))
    b->setText(Q(text));
  else if (auto* c = qobject_cast<QCheckBox*>(w))
    c->setText(Q(text));
}

namespace {
// A camera without a new picture for this long is told as silent.
constexpr std::chrono::seconds kCameraSilentAfter{3};
// The live area sits below and to the right of these squares.
constexpr int kWorkImageSide = 80;  // the work images' squares at full size (pixels)

// The live picture with the work images: images 1..4 along the top, 5..8
// down the left, 0 in the corner. At full size the squares are 80 pixels
// and the picture 408 x 306 at least; on a short screen all of it shrinks
// together, keeping its proportions, so that the jog panel below stays in
// sight.
class CameraPictureArea : public QWidget {
 public:
  explicit CameraPictureArea(QWidget* parent) : QWidget(parent) {
    setObjectName("cameraPicture");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  }
  // Must be called before the first resize; until then Place does nothing.
  void Set(QLabel* live, const std::array<QLabel*, 9>& work) {
    live_ = live;
    work_ = work;
  }
  // 80 + 1 + 4 x 80 + 2 gives a height of 403: one row of squares, a gap, and the four squares
  // running down the left.
  QSize sizeHint() const override { return {520, kWorkImageSide + 1 + 4 * kWorkImageSide + 2}; }
  QSize minimumSizeHint() const override { return {520, kMinimumHeight}; }
  static constexpr int kMinimumHeight = 150;

 protected:
  void resizeEvent(QResizeEvent*) override { Place(); }

 private:
  // Example at 520 x 403: side = min(402/5, 519*4/22) = min(80, 94) = 80. pictureH = 322 and
  // pictureW = min(439, 429) = 429. Squares 1..4 are centred in cells of 107, the first at x = 94,
  // and squares 5..8 sit at y = 81, 161, 241 and 321. At a height of 200, side = 39 and pictureW =
  // 213, and pictureH is cut to 159 so the picture keeps 4:3.
  void Place() {
    if (!live_) return;
    // The side of a square: the picture is four squares high and about
    // five and a half wide, one row of squares above it.
    const int side = std::clamp(std::min((height() - 1) / 5, (width() - 1) * 4 / 22), 16, kWorkImageSide);
    // The picture keeps the camera's 4:3 where the room is narrower or
    // shorter than that.
    int pictureH = height() - side - 1;
    int pictureW = std::min(width() - side - 1, pictureH * 4 / 3);
    if (height() < sizeHint().height()) pictureH = std::min(pictureH, pictureW * 3 / 4);
    work_[0]->setGeometry(0, 0, side, side);
    const int cell = pictureW / 4;
    for (int k = 1; k <= 4; ++k)
      work_[static_cast<size_t>(k)]->setGeometry(side + 1 + (k - 1) * cell + (cell - side) / 2, 0, side, side);
    for (int k = 5; k <= 8; ++k) work_[static_cast<size_t>(k)]->setGeometry(0, side + 1 + (k - 5) * side, side, side);
    live_->setGeometry(side + 1, side + 1, pictureW, pictureH);
  }
  QLabel* live_ = nullptr;
  std::array<QLabel*, 9> work_{};
};
}  // namespace

// Lays out the picture area and then the control rows. It connects the handlers and adds the
// right-click menu. Work image 0 stays hidden until a capture camera is opened. The live picture
// reports its mouse clicks through eventFilter, and labels are registered under their language
// keys so ApplyLanguageTexts can write them.
void CDialogSetView::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);
  auto* picture = new CameraPictureArea(this);
  for (int k = 0; k < 9; ++k) {
    auto* l = new QLabel(picture);
    l->setObjectName(QString("workImage%1").arg(k));
    l->setFrameShape(QFrame::Box);
    l->setScaledContents(true);
    m_work[k] = l;
  }
  m_live = new QLabel(picture);
  m_live->setObjectName("liveView");
  m_live->setAlignment(Qt::AlignCenter);
  m_live->setStyleSheet("background: black");
  m_live->installEventFilter(this);
  picture->Set(m_live, m_work);
  m_work[0]->hide();
  outer->addWidget(picture, 1);

  // A placeholder until ApplyLanguageTexts, and after that until the first status report.
  m_status = new QLabel("Camera describe", this);
  m_status->setObjectName("status");
  outer->addWidget(m_status);

  auto* row1 = new QHBoxLayout;
  auto label = [this](const char* key, QLayout* lay) {
    auto* l = new QLabel(this);
    l->setObjectName(key);
    m_labels[key] = l;
    lay->addWidget(l);
    return l;
  };
  auto button = [this](const char* name, QLayout* lay) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    lay->addWidget(b);
    return b;
  };
  label("SetView.c_SelectCamera", row1);
  m_comboDirectShow = new QComboBox(this);
  m_comboDirectShow->setObjectName("directShowCameras");
  row1->addWidget(m_comboDirectShow);
  m_btnOpenCamera = button("openCamera", row1);
  outer->addLayout(row1);
  // The camera buttons have a row of their own, so that their texts fit in
  // every language.
  auto* cameraRow = new QHBoxLayout;
  m_btnMark = button("markCamera", cameraRow);
  m_btnVisual1 = button("visualCamera1", cameraRow);
  m_btnVisual2 = button("visualCamera2", cameraRow);
  m_btnVisualB = button("visualCameraB", cameraRow);
  // Shown only on machine type 5 when the panel is expanded; see SetupImageWindows and
  // OnBnClickedExpand.
  m_btnVisualB->hide();
  outer->addLayout(cameraRow);

  auto* row2 = new QHBoxLayout;
  label("SetView.c_VisualSize", row2);
  m_editVisualSize = new QLineEdit(this);
  m_editVisualSize->setObjectName("visualSize");
  row2->addWidget(m_editVisualSize);
  row2->addWidget(new QLabel("mm", this));
  label("SetView.c_LightContrast", row2);
  m_editContrast = new QLineEdit(this);
  m_editContrast->setObjectName("lightContrast");
  row2->addWidget(m_editContrast);
  m_sliderContrast = new QSlider(Qt::Horizontal, this);
  m_sliderContrast->setObjectName("contrastSlider");
  // The same 0..255 range that the contrast and brightness boxes accept.
  m_sliderContrast->setRange(0, 255);
  row2->addWidget(m_sliderContrast);
  label("SetView.c_LightBrightness", row2);
  m_editBrightness = new QLineEdit(this);
  m_editBrightness->setObjectName("lightBrightness");
  row2->addWidget(m_editBrightness);
  m_sliderBrightness = new QSlider(Qt::Horizontal, this);
  m_sliderBrightness->setObjectName("brightnessSlider");
  m_sliderBrightness->setRange(0, 255);
  row2->addWidget(m_sliderBrightness);
  outer->addLayout(row2);

  auto* row3 = new QHBoxLayout;
  label("SetView.c_Feature", row3);
  m_comboFeature = new QComboBox(this);
  m_comboFeature->setObjectName("featureType");
  row3->addWidget(m_comboFeature);
  m_checkBinary = new QCheckBox(this);
  m_checkBinary->setObjectName("binaryImage");
  row3->addWidget(m_checkBinary);
  m_btnVisionTest = button("visionTest", row3);
  outer->addLayout(row3);
  auto* toolRow = new QHBoxLayout;
  m_btnQr = button("qrCode", toolRow);
  m_btnExtended = button("extendedDisplay", toolRow);
  m_btnZoomIn = button("zoomIn", toolRow);
  m_btnZoomIn->setText("+");
  m_btnZoomOut = button("zoomOut", toolRow);
  m_btnZoomOut->setText("-");
  m_btnExpand = button("expand", toolRow);
  m_btnExpand->setText("∨");
  outer->addLayout(toolRow);

  connect(m_btnOpenCamera, &QPushButton::clicked, this, [this] { OnBnClickedOpenCamera(); });
  connect(m_btnMark, &QPushButton::clicked, this, [this] { OnBnClickedOpenMarkCamera(); });
  connect(m_btnVisual1, &QPushButton::clicked, this, [this] { OnBnClickedOpenVisualCamera1(); });
  connect(m_btnVisual2, &QPushButton::clicked, this, [this] { OnBnClickedOpenVisualCamera2(); });
  connect(m_btnVisualB, &QPushButton::clicked, this, [this] { OnBnClickedOpenVisualCameraB(); });
  connect(m_btnVisionTest, &QPushButton::clicked, this, [this] { OnBnClickedVisionTest(); });
  connect(m_btnQr, &QPushButton::clicked, this, [this] { OnQrCodeRecognition(); });
  connect(m_btnExtended, &QPushButton::clicked, this, [this] { OnBnClickedExtendedDisplay(); });
  connect(m_btnZoomIn, &QPushButton::clicked, this, [this] { OnBnClickedZoomIn(); });
  connect(m_btnZoomOut, &QPushButton::clicked, this, [this] { OnBnClickedZoomOut(); });
  connect(m_btnExpand, &QPushButton::clicked, this, [this] { OnBnClickedExpand(); });
  connect(m_checkBinary, &QCheckBox::toggled, this, [this] { OnBnClickedBinaryImg(); });
  connect(m_editVisualSize, &QLineEdit::textEdited, this, [this] { OnEnChangeVisualSize(); });
  // While typing, a text that is no value yet is left as typed; leaving the
  // box with one names the field and its range.
  connect(m_editVisualSize, &QLineEdit::editingFinished, this, [this] {
    // The limit follows the picture height and the current scale, so it is read when the box is
    // left and not fixed in advance.
    double v = 0;
    const double hi = VisualSizeLimit();
    if (!ParseDouble(m_editVisualSize->text(), v) || v < 0 || v > hi)
      smt::platform::RefuseOperatorNumber(m_editVisualSize, 0, hi);
  });
  // Either light box holding anything other than a whole number in 0..255 is refused when the
  // operator leaves it.
  for (QLineEdit* e : {m_editContrast, m_editBrightness})
    connect(e, &QLineEdit::editingFinished, this, [e] {
      if (!smt::platform::OperatorNumberInRange(e->text().toStdString(), 0, 255, true))
        smt::platform::RefuseOperatorNumber(e, 0, 255);
    });
  connect(m_editContrast, &QLineEdit::textEdited, this, [this] { OnEnChangeLightContrast(); });
  connect(m_editBrightness, &QLineEdit::textEdited, this, [this] { OnEnChangeLightBrightness(); });
  // setText does not emit textEdited, so moving the contrast slider updates the box and the value
  // without running OnEnChangeLightContrast.
  connect(m_sliderContrast, &QSlider::valueChanged, this, [this](int v) {
    m_Light_Contrast = v;
    m_editContrast->setText(QString::number(v));
  });
  // As with contrast, dragging only updates the box and the value; the light is sent when the
  // slider is released.
  connect(m_sliderBrightness, &QSlider::valueChanged, this, [this](int v) {
    m_Light_Brightness = v;
    m_editBrightness->setText(QString::number(v));
  });
  // Releasing the brightness slider sends the light like the edit does.
  connect(m_sliderBrightness, &QSlider::sliderReleased, this, [this] { OnEnChangeLightBrightness(); });
  // The widget's own actions make up its right-click menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // The object name is the language key of the item's text. Bar code and
  // text recognition have no handler here, so they are not offered.
  auto addMenu = [this](const char* key, const char* text, std::function<void()> fn) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString::fromUtf8(key));
    connect(a, &QAction::triggered, this, std::move(fn));
    addAction(a);
  };
  addMenu("SetView.c_QRCode", "二维码识别", [this] { OnQrCodeRecognition(); });
  addMenu("FeedList.c_GetTemplate", "获取模板", [this] { OnGetTemplate(); });
  addMenu("FeedList.c_FindTemplate", "查找模板", [this] { OnFindTemplate(); });
}

// The combo's signals are blocked while it is cleared and refilled, so no change of selection
// reaches its handlers. An index outside the list falls back to 0.
void CDialogSetView::FillFeatureTypes() {
  // The feature names follow the window's language; the chosen type stays.
  const int keep = m_comboFeature->currentIndex();
  const QSignalBlocker block(m_comboFeature);
  m_comboFeature->clear();
  for (int t = 0; t < kRecognitionTypeCount; ++t) m_comboFeature->addItem(FeatureName(t));
  m_comboFeature->setCurrentIndex(keep >= 0 && keep < kRecognitionTypeCount ? keep : 0);
}

// Button B exists only on machine type 5 and only while the panel is expanded. Visual camera 2 is
// unavailable on type 4.
void CDialogSetView::SetupImageWindows() {
  m_btnVisualB->setVisible(machine_.machineType.load() == 5 && m_bExpanded);
  m_btnVisual2->setEnabled(machine_.machineType.load() != 4);
}

// Any language other than Chinese (0) and German (2) counts as 1. Each feature name is read under
// a key such as Common.c_ImageFeature_03, falling back to RecognitionTypeName's Chinese name.
void CDialogSetView::LoadLanguage(const std::string& appDir, const std::string& language) {
  smt::platform::LanguageSection lang(appDir, language, "SetViewConfig");
  for (const auto& t : kTexts) m_texts[t.key] = lang.Text(t.key, t.chinese);
  // The popup's template items use the feeder list's texts for the same commands.
  smt::platform::LanguageSection feed(appDir, language, "FeedListConfig");
  m_texts["FeedList.c_GetTemplate"] = feed.Text("FeedList.c_GetTemplate", "获取模板");
  m_texts["FeedList.c_FindTemplate"] = feed.Text("FeedList.c_FindTemplate", "查找模板");
  m_nLanguage = language == "Chinese" ? 0 : language == "German" ? 2 : 1;
  // The feature names the part and feeder editors show, from the common texts.
  smt::platform::LanguageSection common(appDir, language, "CommonConfig");
  m_featureNames.clear();
  for (int t = 0; t < kRecognitionTypeCount; ++t) {
    char key[40];
    std::snprintf(key, sizeof key, "Common.c_ImageFeature_%02d", t);
    m_featureNames.push_back(common.Text(key, RecognitionTypeName(t, true)));
  }
}

// Before LoadLanguage has filled the list, the name comes from RecognitionTypeName in the current
// language.
QString CDialogSetView::FeatureName(int type) const {
  if (type >= 0 && type < static_cast<int>(m_featureNames.size())) return Q(m_featureNames[static_cast<size_t>(type)]);
  return Q(RecognitionTypeName(type, m_nLanguage == 0));
}

// If no language has been loaded, the Chinese defaults are used. The status line is left alone
// once ShowCameraStatus has written it. The open button reads "close" while capture camera 0 is
// open.
void CDialogSetView::ApplyLanguageTexts() {
  if (m_texts.empty())
    for (const auto& t : kTexts) m_texts[t.key] = t.chinese;
  for (auto& [key, w] : m_labels) SetTextOf(w, m_texts[key]);
  if (!m_bStatusShown) SetTextOf(m_status, m_texts["SetView.c_CameraDescribe"]);
  SetTextOf(m_checkBinary, m_texts["SetView.c_BinaryImg"]);
  const bool open = m_pDirectShowCamera[0] != nullptr;
  SetTextOf(m_btnOpenCamera, m_texts[open ? "SetView.c_CloseCamera" : "SetView.c_OpenOrCloseCamera"]);
  SetTextOf(m_btnExtended, m_texts["SetView.c_ExternShow"]);
  SetTextOf(m_btnVisionTest, m_texts["SetView.c_VisionTest"]);
  SetTextOf(m_btnQr, m_texts["SetView.c_QRCode"]);
  SetTextOf(m_btnMark, m_texts["SetView.c_OpenMarkCamera"]);
  SetTextOf(m_btnVisual1, m_texts["SetView.c_OpenVisualCamera_1"]);
  SetTextOf(m_btnVisual2, m_texts["SetView.c_OpenVisualCamera_2"]);
  SetTextOf(m_btnVisualB, m_texts["SetView.c_OpenVisualCamera_B"]);
  for (QAction* a : actions())
    if (auto it = m_texts.find(a->objectName().toStdString()); it != m_texts.end()) a->setText(Q(it->second));
  if (m_comboFeature->count() > 0) FillFeatureTypes();
  for (int i = 0; i < m_comboDirectShow->count(); ++i)
    m_comboDirectShow->setItemText(i, Q(m_texts["SetView.c_VideoNo"]) + QString::number(i + 1));
}

// Also remembers the app directory for the first show. Visual size is bounded to 0..10000 and the
// lights to 0..255, each defaulting to 0. The camera switches go into the shared machine state. An
// unknown language name leaves m_nLanguage unchanged. Signals are blocked so that setting the
// check box and the sliders runs no handler.
void CDialogSetView::LoadConfig(const std::string& appDir) {
  m_strAppDir = appDir;
  smt::platform::SettingsSection s(smt::platform::ConfigPath(appDir), "SetViewConfig");
  m_BinaryImg = s.ReadInt("m_BinaryImg");
  m_bBinaryImg = m_BinaryImg != 0;
  // The box side is a size in mm (the box edit's check bounds it by the
  // image later); the light values fit their byte.
  m_VisualSize = s.ReadNumber("m_VisualSize", 0, 10000, 0);
  m_Light_Contrast = static_cast<int>(s.ReadInteger("m_Light_Contrast", 0, 255, 0));
  m_Light_Brightness = static_cast<int>(s.ReadInteger("m_Light_Brightness", 0, 255, 0));
  const smt::vision::CameraSwitches w = smt::vision::LoadCameraSwitches(appDir);
  machine_.camera.highSpeedCamera = w.highSpeed;
  machine_.camera.highSpeedMarkCamera = w.mark;
  machine_.camera.highSpeedVisualCamera1 = w.visual1;
  machine_.camera.flyCamera = w.fly;
  machine_.camera.highSpeedVisualCamera2 = w.visual2;
  const std::string lang =
      smt::platform::SettingsSection(smt::platform::ConfigPath(appDir), "LanguageSetConfig").ReadText("LanguageSet", "Chinese");
  if (lang == "Chinese")
    m_nLanguage = 0;
  else if (lang == "English")
    m_nLanguage = 1;
  else if (lang == "German")
    m_nLanguage = 2;
  m_checkBinary->blockSignals(true);
  m_checkBinary->setChecked(m_bBinaryImg);
  m_checkBinary->blockSignals(false);
  m_editVisualSize->setText(Q(smt::platform::FormatDouble(m_VisualSize, 2)));
  m_editContrast->setText(QString::number(m_Light_Contrast));
  m_editBrightness->setText(QString::number(m_Light_Brightness));
  m_sliderContrast->blockSignals(true);
  m_sliderBrightness->blockSignals(true);
  m_sliderContrast->setValue(std::clamp(m_Light_Contrast, 0, 255));
  m_sliderBrightness->setValue(std::clamp(m_Light_Brightness, 0, 255));
  m_sliderContrast->blockSignals(false);
  m_sliderBrightness->blockSignals(false);
}

// Writes the same four keys that LoadConfig reads, with the visual size at 2 decimals.
void CDialogSetView::SaveViewConfig(const std::string& appDir) const {
  smt::platform::SettingsSection s(smt::platform::ConfigPath(appDir), "SetViewConfig");
  s.WriteInt("m_BinaryImg", m_BinaryImg);
  s.WriteDouble("m_VisualSize", m_VisualSize, 2);
  s.WriteInt("m_Light_Contrast", m_Light_Contrast);
  s.WriteInt("m_Light_Brightness", m_Light_Brightness);
}

// The first show initialises with the directory that LoadConfig stored.
void CDialogSetView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!m_bInitialized) OnInitDialog(m_strAppDir);
}

// Runs once. It installs the engine callbacks, starts the industrial cameras where highSpeedCamera
// is 1, and lists the capture devices where those are used. It then starts the engine's display
// worker and fills the feature list. The callbacks can run off the window thread, so anything that
// touches widgets is posted to it and checks both the alive flag and the QPointer first.
void CDialogSetView::OnInitDialog(const std::string& appDir) {
  if (m_bInitialized) return;
  m_bInitialized = true;
  m_strAppDir = appDir;
  ApplyLanguageTexts();
  SetupImageWindows();
  auto alive = m_alive;
  QPointer<CDialogSetView> self(this);
  CameraEngine::Callbacks cb;
  cb.runJob = [this](int role, int job, const cv::Mat& frame, int workImage) {
    (void)role;
    RunJobOnFrame(job, frame, workImage);
  };
  // Only the camera of the current vision mode is shown, except on machine type 4. Only the newest
  // frame is kept, under m_liveM.
  cb.showLive = [this, alive, self](int role, const cv::Mat& view) {
    if (role != machine_.camera.visionMode.load() && machine_.machineType.load() != 4) return;
    QImage img = MatToQImage(view);
    {
      std::lock_guard lk(m_liveM);
      m_pendingLive = img;
    }
    // One paint queued at a time; a slow window drops frames, never queues them.
    if (m_livePaintQueued.exchange(true)) return;
    smt::platform::PostToGui([this, alive, self] {
      if (!*alive || !self) return;
      // The flag is cleared before the frame is read, so a frame that arrives during this paint
      // posts a paint of its own rather than being lost.
      m_livePaintQueued = false;
      QImage img;
      {
        std::lock_guard lk(m_liveM);
        img = m_pendingLive;
      }
      PaintLive(img);
    });
  };
  cb.sizeChanged = [this, alive, self](int, int, int) {
    smt::platform::PostToGui([this, alive, self] {
      if (*alive && self) update();
    });
  };
  cb.flyFrame = [this](int head, const cv::Mat& frame) {
    if (m_engine->m_bFlyVisionTest.load())
      RunVisionTest(head, frame, false);
    else
      recognizeLiveFrame(head, frame);
  };
  cb.showWorkImage = [this, alive, self](int slot, const cv::Mat& picture) {
    QImage img = MatToQImage(picture);
    smt::platform::PostToGui([this, alive, self, slot, img] {
      if (*alive && self) PaintWorkImage(slot, img);
    });
  };
  m_engine->SetCallbacks(cb);
  UpdateViewParameters();
  // In industrial mode a camera system is created if none was set. A non-zero result from
  // StartCameras starts the 1 s status timer. With all three industrial roles fitted the capture
  // camera is not needed and its button is disabled; otherwise capture devices are listed as well.
  const int mode = machine_.camera.highSpeedCamera.load();
  bool listCaptureDevices = mode == 0;
  if (mode == 1) {
    if (!m_system) m_system = DefaultCameraSystem();
    if (m_engine->StartCameras(*m_system, machine_.machineType.load()) != 0) m_timer0->start(1000);
    if (machine_.camera.highSpeedMarkCamera && machine_.camera.highSpeedVisualCamera1 && machine_.camera.highSpeedVisualCamera2)
      m_btnOpenCamera->setEnabled(false);
    else
      listCaptureDevices = true;
  }
  if (listCaptureDevices) {
    const auto devices = ListCaptureDevices();
    m_comboDirectShow->clear();
    for (size_t i = 0; i < devices.size(); ++i)
      m_comboDirectShow->addItem(Q(m_texts["SetView.c_VideoNo"]) + QString::number(i + 1));
    const int count = m_comboDirectShow->count();
    // m_nDirectShowCamera is 1-based: 3 selects the third item. Zero or a number past the list
    // selects the first.
    if (count > 0)
      m_comboDirectShow->setCurrentIndex(m_nDirectShowCamera >= 1 && m_nDirectShowCamera <= count ? m_nDirectShowCamera - 1 : 0);
  }
  m_engine->StartDisplayWorker();
  m_comboFeature->clear();
  for (int t = 0; t < kRecognitionTypeCount; ++t) m_comboFeature->addItem(FeatureName(t));
  m_comboFeature->setCurrentIndex(0);
}

// The timers stop first, so no tick reads a camera that is being closed. Then every capture camera
// is closed and the engine is shut down.
void CDialogSetView::CloseCameras() {
  if (m_timer1) m_timer1->stop();
  if (m_timer0) m_timer0->stop();
  for (auto& c : m_pDirectShowCamera)
    if (c) {
      c->CloseCamera();
      c.reset();
    }
  m_engine->Shutdown();
}

// ---------------------------------------------------------------------------
// Painting and status

void CDialogSetView::PaintLive(const QImage& image) {
  // The image is kept even while the extended display covers the picture, so leaving that display
  // can repaint it.
  m_lastLive = image;
  if (m_bExtendedDisplay || image.isNull()) return;
  m_live->setPixmap(QPixmap::fromImage(image.scaled(m_live->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

// Slots outside 0..8 are ignored. In extended display the picture shows the work image of the
// current slot instead: slot 0 for the mark camera, otherwise m_nWorkImage.
void CDialogSetView::PaintWorkImage(int slot, const QImage& image) {
  if (slot < 0 || slot > 8 || image.isNull()) return;
  m_work[slot]->setPixmap(QPixmap::fromImage(image));
  if (m_bExtendedDisplay && slot == (machine_.camera.visionMode.load() == 0 ? 0 : m_nWorkImage.load()))
    m_live->setPixmap(QPixmap::fromImage(image.scaled(m_live->size())));
}

QImage CDialogSetView::LivePicture() const { return m_lastLive; }

QString CDialogSetView::StatusText() const { return m_status->text(); }

// Runs on the timer tick in industrial mode. Rates are counts over the time since the previous
// tick: 125 frames captured against 100 at the last tick, 1000 ms earlier, gives 25.00 FPS. A tick
// with no elapsed time returns before dividing. On the first tick the rates are shown as 0. After
// kCameraSilentAfter without a new frame, the silence is announced once and the status line shows
// the short form. When frames come back, that is written once to the information box.
void CDialogSetView::ShowCameraStatus() {
  m_bStatusShown = true;
  const int mode = machine_.camera.visionMode.load();
  const std::string name = RoleTitle(mode);
  if (mode < 0 || mode > 2) {
    m_status->setText(Q(name) + QString(" | Size:0*0 | Display FPS:0.00 | Capture FPS:0.00"));
    m_nImageWidth = m_nImageHeight = 0;
    return;
  }
  // A role that is not fitted is shown through the capture camera under the role's name.
  if (!RoleFitted(machine_, mode)) {
    m_status->setText(Q(name));
    ShowDirectShowFrame();
    return;
  }
  if (!m_engine->HasRole(mode)) {
    // No camera of that role: no picture of another camera under its name.
    const std::string none = mode == 1   ? m_texts["SetView.c_Message_03"]
                             : mode == 2 ? m_texts["SetView.c_Message_04"]
                                         : smt::platform::WindowText("VisionMessagesConfig", "VisionMessages.c_NoCameraFound", "没有找到相机 !");
    m_status->setText(Q(name + " | " + none));
    m_live->clear();
    m_lastLive = QImage();
    return;
  }
  const auto stats = m_engine->Stats(mode);
  const auto now = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastTick).count();
  if (elapsed <= 0) return;
  // A zero m_lastTick means no tick has run yet.
  const bool first = m_lastTick.time_since_epoch().count() == 0;
  m_lastTick = now;
  const float capture = first ? 0.f : static_cast<float>((stats.captured - m_lastCaptured[mode]) * 1000.0 / elapsed);
  const float display = first ? 0.f : static_cast<float>((stats.frameCount - m_lastCount[mode]) * 1000.0 / elapsed);
  char buf[160];
  std::snprintf(buf, sizeof buf, " | Size:%d*%d | Display FPS:%4.2f | Capture FPS:%4.2f", stats.width, stats.height,
                display, capture);
  // A camera that sends no new picture says so beside its figures, and once
  // in the information box in sight (the picture shown is an old one).
  if (first || stats.captured != m_lastCaptured[mode] || m_lastNewFrame[mode].time_since_epoch().count() == 0) {
    m_lastNewFrame[mode] = now;
    if (m_silenceTold[mode] && !first) {
      m_silenceTold[mode] = false;
      InfoLine(smt::platform::FillText(
          smt::platform::WindowText("VisionMessagesConfig", "VisionMessages.c_CameraSendsAgain", "%1 又送来图像了。"), {name}));
    }
  }
  // A camera the program paused (the run switched the channel to another
  // camera) sends nothing by design: no silence to warn of.
  const auto cam = m_engine->Camera(mode);
  if (!cam || !cam->IsPlaying()) m_lastNewFrame[mode] = now;
  if (const auto quiet = std::chrono::duration_cast<std::chrono::seconds>(now - m_lastNewFrame[mode]);
      quiet >= kCameraSilentAfter) {
    const std::string seconds = std::to_string(quiet.count());
    const std::string silence = smt::platform::FillText(
        smt::platform::WindowText("VisionMessagesConfig", "VisionMessages.c_CameraSilent",
                                  "%1 已有 %2 秒没有送来新图像：画面是旧的。请检查相机和连线。"),
        {name, seconds});
    // The notice is shown once for each stretch of silence; m_silenceTold is cleared when frames
    // come back.
    if (!m_silenceTold[mode]) {
      m_silenceTold[mode] = true;
      smt::link::RuntimeOf(machine_).Hooks().ShowNotice(silence);
    }
    // The status line is one line of the panel's width: the short form takes
    // the place of the frame rates (they stand still anyway), the whole
    // sentence is in the information box and the line's tip.
    m_status->setText(Q(name + " | Size:" + std::to_string(stats.width) + "*" + std::to_string(stats.height) + " | " +
                        smt::platform::FillText(smt::platform::WindowText("VisionMessagesConfig",
                                                                          "VisionMessages.c_CameraSilentShort",
                                                                          "已有 %1 秒没有新图像"),
                                                {seconds})));
    m_status->setToolTip(Q(silence));
  } else if (cam && !cam->IsPlaying()) {
    // Paused (the run took the channel for another camera): the picture
    // stands still by design, and the line says so instead of rates of 0.
    m_status->setText(Q(name + " | Size:" + std::to_string(stats.width) + "*" + std::to_string(stats.height) + " | " +
                        smt::platform::WindowText("VisionMessagesConfig", "VisionMessages.c_CameraPaused",
                                                  "已暂停：正在使用另一台相机")));
    m_status->setToolTip(QString());
  } else {
    m_status->setText(Q(name + buf));
    m_status->setToolTip(QString());
  }
  // These counts are the starting point for the next tick's rates.
  m_lastCaptured[mode] = stats.captured;
  m_lastCount[mode] = stats.frameCount;
  m_nImageWidth = stats.width;
  m_nImageHeight = stats.height;
}

// Reads the selected capture camera, index clamped to 0..7, waiting up to 200 ms for a frame. The
// centred cut depends on the display zoom. Lens correction applies only to vision mode 2 and is
// used only when undistortion succeeds. The cross is drawn box-mm times px/mm wide: 2 mm at 10
// px/mm is 20 px. During extended display nothing is painted, but the size is still recorded.
void CDialogSetView::ShowDirectShowFrame() {
  const int idx = std::clamp(m_iDirectShowCamera, 0, 7);
  CCameraDS* cam = m_pDirectShowCamera[idx].get();
  if (!cam) return;
  cv::Mat frame;
  if (!cam->QueryFrame(frame, std::chrono::milliseconds(200)) || frame.empty()) return;
  cv::Mat view = CutCentredView(frame, m_dDisplayZoom);
  if (!m_bExtendedDisplay) {
    cv::Mat shown = view.clone();
    if (machine_.camera.visionMode.load() == 2 && m_bLensCorrection) {
      cv::Mat corrected;
      if (machine_.Part<CCameraCalib>().Undistort(corrected, shown)) shown = corrected;
    }
    DrawCrossCursor(shown, static_cast<int>(m_VisualSize * m_dPixelPerMm));
    PaintLive(MatToQImage(shown));
  }
  m_nImageWidth = view.cols;
  m_nImageHeight = view.rows;
}

void CDialogSetView::StartLiveTimer(int ms) { m_timer1->start(ms); }
void CDialogSetView::StopLiveTimer() { m_timer1->stop(); }
bool CDialogSetView::LiveTimerActive() const { return m_timer1->isActive(); }

// The box is passed in whole pixels, truncated: 2.55 mm at 10 px/mm gives 25.
void CDialogSetView::UpdateViewParameters() {
  m_engine->SetViewParameters(m_dDisplayZoom, static_cast<int>(m_VisualSize * m_dPixelPerMm));
}

// ---------------------------------------------------------------------------
// Capture cameras

void CDialogSetView::OnBnClickedOpenCamera() {
  // With all three industrial cameras fitted the button does nothing. Otherwise the capture camera
  // opened in industrial mode pauses the industrial roles; in capture mode nothing is paused.
  const int mode = machine_.camera.highSpeedCamera.load();
  if (mode == 1) {
    if (!(machine_.camera.highSpeedMarkCamera && machine_.camera.highSpeedVisualCamera1 && machine_.camera.highSpeedVisualCamera2)) OpenOrCloseCamera(true);
  } else if (mode == 0) {
    OpenOrCloseCamera(false);
  }
}

// Whether to open or close is decided by the button's current text. Types 4 and 5 open every
// listed device up to 8 or 2, in order, and stop at the first failure. Other types open only the
// selected device and remember its 1-based number. An opened camera shows work image 0 and starts
// the 40 ms live timer. Closing stops the timer and closes every capture camera.
void CDialogSetView::OpenOrCloseCamera(bool pauseIndustrial) {
  const int type = machine_.machineType.load();
  const bool open = m_btnOpenCamera->text() == Q(m_texts["SetView.c_OpenCamera"]);
  if (open) {
    if (type == 4 || type == 5) {
      m_nDirectShowCount = m_comboDirectShow->count();
      if (m_nDirectShowCount == 0) {
        ShowMessage(m_texts["SetView.c_Message_01"]);
        return;
      }
      const int limit = std::min(m_nDirectShowCount, type == 4 ? 8 : 2);
      for (int i = 0; i < limit; ++i) {
        m_pDirectShowCamera[i] = OpenDirectShowCamera(i);
        if (!m_pDirectShowCamera[i]) {
          ShowMessage(m_texts["SetView.c_Message_02"]);
          return;
        }
      }
    } else {
      const int sel = m_comboDirectShow->currentIndex();
      if (sel < 0) {
        ShowMessage(m_texts["SetView.c_Message_01"]);
        return;
      }
      m_nDirectShowCamera = sel + 1;
      m_pDirectShowCamera[0] = OpenDirectShowCamera(sel);
      if (!m_pDirectShowCamera[0]) {
        ShowMessage(m_texts["SetView.c_Message_02"]);
        return;
      }
    }
    m_work[0]->show();
    m_bLensCorrection = neighbours->LensCorrection();
    m_timer1->start(40);
    m_btnOpenCamera->setText(Q(m_texts["SetView.c_CloseCamera"]));
    // Pausing applies only to the other machine types, and only if an industrial camera is fitted;
    // roles 0 to 2 are then paused.
    if (type != 4 && type != 5 && pauseIndustrial &&
        (machine_.camera.highSpeedMarkCamera || machine_.camera.highSpeedVisualCamera1 || machine_.camera.highSpeedVisualCamera2))
      for (int r = 0; r < 3; ++r) m_engine->Pause(r);
    return;
  }
  m_timer1->stop();
  for (auto& c : m_pDirectShowCamera)
    if (c) {
      c->CloseCamera();
      c.reset();
    }
  m_work[0]->hide();
  m_btnOpenCamera->setText(Q(m_texts["SetView.c_OpenCamera"]));
  m_live->clear();
}

// ---------------------------------------------------------------------------
// Camera buttons

bool CDialogSetView::SwitchCamera(int role, int triggerMode) { return m_engine->SwitchCamera(role, triggerMode); }

// Sets the vision mode and the channel mode together. A scale of 0 or less keeps the current one.
// The sliders are set with their signals blocked and clamped to 0..255, so no handler runs from
// here.
void CDialogSetView::ApplyCameraParameters(int mode, double pixelPerMm, double visualSize, int contrast,
                                           int brightness) {
  machine_.camera.visionMode = mode;
  machine_.camera.channelVisionMode = mode;
  m_dPixelPerMm = pixelPerMm > 0 ? pixelPerMm : m_dPixelPerMm;
  m_VisualSize = visualSize;
  m_Light_Contrast = contrast;
  m_Light_Brightness = brightness;
  m_editVisualSize->setText(Q(smt::platform::FormatDouble(m_VisualSize, 2)));
  m_editContrast->setText(QString::number(contrast));
  m_editBrightness->setText(QString::number(brightness));
  m_sliderContrast->blockSignals(true);
  m_sliderBrightness->blockSignals(true);
  m_sliderContrast->setValue(std::clamp(contrast, 0, 255));
  m_sliderBrightness->setValue(std::clamp(brightness, 0, 255));
  m_sliderContrast->blockSignals(false);
  m_sliderBrightness->blockSignals(false);
  UpdateViewParameters();
  // Writing the light boxes sends the light with the camera's channel; the
  // channel switch makes the chosen industrial camera the playing one. A
  // running task selects its own cameras and lights.
  if (machine_.camera.highSpeedCamera.load() == 1 && machine_.connected.load() && !machine_.machineBusy.load()) SendBrightness();
}

// The mark camera needs a connected machine, and also a completed reset unless the homing waiver
// is on.
void CDialogSetView::OnBnClickedOpenMarkCamera() {
  if (!machine_.connected.load()) {
    ShowMessage(smt::link::kNotConnected);
    return;
  }
  const bool waiver = neighbours->HomingWaiver();
  if (!waiver && !machine_.resetDone.load()) {
    ShowMessage(smt::link::kNotReset);
    return;
  }
  ShowMarkCamera();
}

// Industrial mode refreshes at 100 ms when the mark camera is fitted and at 40 ms otherwise. The
// display zoom is reset unless m_bKeepZoom is set, and that flag is cleared by this one use. An
// active second mark supplies the box and both lights. Otherwise the panel's own lights may stand
// in. A pending feeder brightness overrides the brightness once.
void CDialogSetView::ShowMarkCamera() {
  const int mode = machine_.camera.highSpeedCamera.load();
  if (mode == 1) m_timer1->start(machine_.camera.highSpeedMarkCamera ? 100 : 40);
  const bool needsCapture = mode == 0 || (mode == 1 && machine_.machineType.load() == 5);
  // A capture camera is needed in capture mode, and on type 5 in industrial mode; without one open
  // nothing changes.
  if (needsCapture && !m_pDirectShowCamera[0]) return;
  m_iDirectShowCamera = 0;
  const BoardMarkView b = neighbours->BoardMark();
  if (m_bKeepZoom)
    m_bKeepZoom = false;
  else
    m_dDisplayZoom = 1.0;
  double box = b.visualBox;
  int contrast = b.contrast, brightness = b.brightness;
  if (b.secondMarkActive) {
    box = b.secondMarkBox;
    contrast = b.secondMarkContrast;
    brightness = b.secondMarkBrightness;
  } else if (b.usePanelLight) {
    contrast = m_Light_Contrast;
    brightness = m_Light_Brightness;
  }
  if (m_bFeederLight) {
    brightness = m_FeedBrightness;
    m_bFeederLight = false;
  }
  ApplyCameraParameters(0, b.visualZoom, box, contrast, brightness);
}

// A CameraNumber of 0 in the record means camera 1 does not exist. Type 4 shows it through capture
// camera 1, every other type through capture camera 0.
void CDialogSetView::OnBnClickedOpenVisualCamera1() {
  if (!smt::link::CheckMachineGuards(machine_, true, false)) return;
  const CameraRecord r = neighbours->CameraRecordOf(1);
  if (r.CameraNumber == 0) {
    ShowMessage(m_texts["SetView.c_Message_03"]);
    return;
  }
  const int mode = machine_.camera.highSpeedCamera.load();
  if (mode == 1) m_timer1->start(machine_.camera.highSpeedVisualCamera1 ? 100 : 40);
  const int ds = machine_.machineType.load() == 4 ? 1 : 0;
  if (mode == 0 && !m_pDirectShowCamera[ds]) return;
  m_iDirectShowCamera = ds;
  m_dDisplayZoom = 1.0;
  ApplyCameraParameters(1, r.VisualZoom, r.VisualSize, r.Light_Contrast, r.Light_Brightness);
}

void CDialogSetView::OnBnClickedOpenVisualCamera2() {
  // Machine type 4 has no visual camera 2.
  if (machine_.machineType.load() == 4) return;
  if (!smt::link::CheckMachineGuards(machine_, true, false)) return;
  const CameraRecord r = neighbours->CameraRecordOf(2);
  if (r.CameraNumber == 0) {
    ShowMessage(m_texts["SetView.c_Message_04"]);
    return;
  }
  const int mode = machine_.camera.highSpeedCamera.load();
  if (mode == 1) m_timer1->start(machine_.camera.highSpeedVisualCamera2 ? 100 : 40);
  if (mode == 0 && !m_pDirectShowCamera[0]) return;
  m_iDirectShowCamera = 0;
  m_dDisplayZoom = 1.0;
  ApplyCameraParameters(2, r.VisualZoom, r.VisualSize, r.Light_Contrast, r.Light_Brightness);
}

// Camera B exists only on type 5 and needs capture camera 1 open. It uses camera 1's record and
// vision mode 1.
void CDialogSetView::OnBnClickedOpenVisualCameraB() {
  if (machine_.machineType.load() != 5) return;
  if (!smt::link::CheckMachineGuards(machine_, true, true)) return;
  if (!m_pDirectShowCamera[1]) return;
  const CameraRecord r = neighbours->CameraRecordOf(1);
  m_iDirectShowCamera = 1;
  m_dDisplayZoom = 1.0;
  ApplyCameraParameters(1, r.VisualZoom, r.VisualSize, r.Light_Contrast, r.Light_Brightness);
}

// Applies the values on the window thread through RunOnGui. A scale of 0 or less keeps the current
// one. A feature type of -1, or one outside the list, leaves the selection unchanged. The sliders
// are not moved here.
void CDialogSetView::ShowVisualParameters(int contrast, int brightness, int featureType, double pixelPerMm,
                                          double visualSize) {
  auto apply = [=, this] {
    m_dPixelPerMm = pixelPerMm > 0 ? pixelPerMm : m_dPixelPerMm;
    m_VisualSize = visualSize;
    m_Light_Contrast = contrast;
    m_Light_Brightness = brightness;
    m_editVisualSize->setText(Q(smt::platform::FormatDouble(visualSize, 2)));
    m_editContrast->setText(QString::number(contrast));
    m_editBrightness->setText(QString::number(brightness));
    if (featureType != -1 && featureType >= 0 && featureType < m_comboFeature->count())
      m_comboFeature->setCurrentIndex(featureType);
    UpdateViewParameters();
  };
  smt::platform::RunOnGui(apply);
}

// In industrial mode, a fitted role is usable when the engine has a camera for it. An unfitted
// role, and capture mode, depend on capture camera 0 being open.
bool CDialogSetView::CurrentCameraUsable() const {
  const int mode = machine_.camera.visionMode.load();
  if (machine_.camera.highSpeedCamera.load() == 1) {
    if (RoleFitted(machine_, mode)) return m_engine->HasRole(mode);
    return m_pDirectShowCamera[0] != nullptr;
  }
  return m_pDirectShowCamera[0] != nullptr;
}

// ---------------------------------------------------------------------------
// Edits, sliders, zoom, fold

double CDialogSetView::VisualSizeLimit() const {
  // The box fits the picture's height; shown with two decimals.
  if (m_dPixelPerMm <= 0) return 10000;
  // Example: 480 pixels high at 10 px/mm allows 48.00 mm; 1024 at 12.5 px/mm allows 81.92. Without
  // a scale the limit is 10000.
  return std::floor(m_nImageHeight / m_dPixelPerMm * 100) / 100;
}

void CDialogSetView::OnEnChangeVisualSize() {
  // Only a whole number that fits is taken; the text is left as typed (the
  // next keystroke must not replace it), and leaving the box names the field.
  double v = 0;
  // The box must fit the picture height: at 10 px/mm on 480 pixels, 48 is taken and 48.1 is not.
  if (!ParseDouble(m_editVisualSize->text(), v) || v < 0 || v * m_dPixelPerMm > m_nImageHeight) return;
  m_VisualSize = v;
  UpdateViewParameters();
}

void CDialogSetView::OnEnChangeLightContrast() {
  int v = 0;
  if (!ParseInt(m_editContrast->text(), v) || v < 0 || v > 255) return;  // named when the box is left
  m_Light_Contrast = v;
  m_sliderContrast->blockSignals(true);
  m_sliderContrast->setValue(v);
  m_sliderContrast->blockSignals(false);
}

// The brightness is kept and the slider is set even when the machine is not connected; only
// sending the light needs a connection.
void CDialogSetView::OnEnChangeLightBrightness() {
  int v = 0;
  if (!ParseInt(m_editBrightness->text(), v) || v < 0 || v > 255) return;  // named when the box is left
  m_Light_Brightness = v;
  m_sliderBrightness->blockSignals(true);
  m_sliderBrightness->setValue(v);
  m_sliderBrightness->blockSignals(false);
  if (!machine_.connected.load()) {
    ShowMessage(smt::link::kNotConnected);
    return;
  }
  SendBrightness();
}

// Goes through the same checks as typing the value into the box. TypeBrightness below also sends
// the light.
void CDialogSetView::TypeContrast(int value) {
  m_editContrast->setText(QString::number(value));
  OnEnChangeLightContrast();
}

void CDialogSetView::TypeBrightness(int value) {
  m_editBrightness->setText(QString::number(value));
  OnEnChangeLightBrightness();
}

// The channel is the vision mode plus one: 1 for mark, 2 and 3 for the visual cameras, 4 for mode
// 3. Mark sends nothing on type 4. Mode 2 also switches the engine's playing camera in industrial
// mode, except on type 4.
void CDialogSetView::SendBrightness() {
  const int v = m_Light_Brightness;
  switch (machine_.camera.visionMode.load()) {
    case 0:
      if (machine_.machineType.load() != 4) smt::link::SelectCamera(machine_, 1, v, -1);
      break;
    case 1:
      smt::link::SelectCamera(machine_, 2, v, -1);
      break;
    case 2:
      smt::link::SelectCamera(machine_, 3, v, -1);
      machine_.camera.visionMode = 2;
      if (machine_.camera.highSpeedCamera.load() == 1 && machine_.machineType.load() != 4) SwitchCamera(2, -1);
      break;
    case 3:
      smt::link::SelectCamera(machine_, 4, v, -1);
      break;
    default:
      break;
  }
}

void CDialogSetView::OnBnClickedZoomIn() {
  if (!CurrentCameraUsable()) return;
  // A smaller factor shows a smaller centred part of the frame. Each click takes 0.1 off while the
  // factor is above 0.2.
  if (m_dDisplayZoom > 0.2) m_dDisplayZoom -= 0.1;
  UpdateViewParameters();
}

void CDialogSetView::OnBnClickedZoomOut() {
  if (!CurrentCameraUsable()) return;
  // The factor grows by 0.1 at a time and never goes past 1.0, which shows the whole frame.
  if (m_dDisplayZoom < 1.0) m_dDisplayZoom = std::min(1.0, m_dDisplayZoom + 0.1);
  UpdateViewParameters();
}

// Scrolling up zooms in and scrolling down zooms out. The event is consumed either way.
void CDialogSetView::wheelEvent(QWheelEvent* e) {
  if (e->angleDelta().y() > 0)
    OnBnClickedZoomIn();
  else if (e->angleDelta().y() < 0)
    OnBnClickedZoomOut();
  e->accept();
}

// The expanded panel asks for a height of 524 and the folded one for 446. Button B's visibility
// follows the same rule as in SetupImageWindows.
void CDialogSetView::OnBnClickedExpand() {
  m_bExpanded = !m_bExpanded;
  const int left = machine_.machineType.load() == 4 ? 494 : 8;
  const int height = m_bExpanded ? 30 + 78 + 416 : 446;
  (void)left;
  m_btnVisualB->setVisible(machine_.machineType.load() == 5 && m_bExpanded);
  neighbours->HeightChanged(height);
}

// Swaps the live picture for the stored image of the current slot: slot 0 for the mark camera,
// otherwise m_nWorkImage. The camera is paused while the image is shown. It needs a usable camera
// and a non-empty image, and switching back resumes the camera and repaints the last live frame.
void CDialogSetView::OnBnClickedExtendedDisplay() {
  if (!CurrentCameraUsable()) return;
  const int mode = machine_.camera.visionMode.load();
  const int slot = (mode == 1 || mode == 2) ? m_nWorkImage.load() : 0;
  if (VisionSlotImage(machine_, slot).empty()) return;
  if (!m_bExtendedDisplay) {
    m_engine->Pause(mode);
    m_live->setPixmap(QPixmap::fromImage(MatToQImage(VisionSlotImage(machine_, slot)).scaled(m_live->size())));
    m_bExtendedDisplay = true;
  } else {
    m_engine->Play(mode);
    m_bExtendedDisplay = false;
    PaintLive(m_lastLive);
  }
}

void CDialogSetView::OnBnClickedBinaryImg() {
  m_bBinaryImg = m_checkBinary->isChecked();
  m_BinaryImg = m_bBinaryImg ? 1 : 0;
}

// Only left clicks on the live picture are handled here, and the event is still passed on.
bool CDialogSetView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_live && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton) ClickToCentre(me->position().toPoint());
  }
  return QWidget::eventFilter(watched, event);
}

// Example: live area 400 x 300, image 640 x 480, click at (300, 150). Then dx = (100 x 640)/400 =
// 160 px and dy = 0. At 10 px/mm that is a 16 mm offset; with zoom 1 and 100 pulses per mm the
// move is -1600 pulses in X. The offset is recorded even when the machine is busy, but the move
// starts only when the machine is idle and the guards pass.
void CDialogSetView::ClickToCentre(QPoint p) {
  if (!CurrentCameraUsable()) return;
  const int W = m_live->width(), H = m_live->height();
  if (p.x() < 0 || p.y() < 0 || p.x() >= W || p.y() >= H || W <= 0 || H <= 0) return;
  int iw = m_nImageWidth, ih = m_nImageHeight;
  // Type 4 in industrial mode converts by the mark camera's image size.
  if (machine_.machineType.load() == 4 && machine_.camera.highSpeedCamera.load() == 1) {
    const auto st = m_engine->Stats(0);
    iw = st.width;
    ih = st.height;
  }
  const int dx = ((p.x() - W / 2) * iw) / W;
  const int dy = ((p.y() - H / 2) * ih) / H;
  m_dClickOffsetX = dx / m_dPixelPerMm;
  m_dClickOffsetY = dy / m_dPixelPerMm;
  if (machine_.machineBusy.load()) return;
  const auto table = smt::settings::SettingsStores::Of(machine_).machine.Geometry()->table;
  m_nMoveX = -static_cast<int>(m_dClickOffsetX * m_dDisplayZoom * table.dXPulse);
  m_nMoveY = -static_cast<int>(m_dClickOffsetY * m_dDisplayZoom * table.dYPulse);
  m_nMoveZ = 0;
  if (!smt::link::CheckMachineGuards(machine_, true, false)) return;
  StartPanelMove(0);
}

// Writes the line to the information box through the runtime's hooks, with that call's second
// argument set to true.
void CDialogSetView::InfoLine(const std::string& text) const {
  smt::link::RuntimeOf(machine_).Hooks().AppendInfoLine(text, true);
}
