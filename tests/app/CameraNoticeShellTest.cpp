// What the camera panel says in the information box, in the window's
// language: the QR button with nothing to read in view (and, without the
// reader's models, that it reads less well), and a camera that stops
// sending pictures.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "DemoMachineFixture.h"
#include "vision/QrCodeReader.h"

namespace {

struct Words {
  const char* noQr;
  const char* noModels;
  const char* silent;
  const char* silentShort;  // the status line's form
};

Words WordsOf(const std::string& language) {
  if (language == "Chinese") return {"没有读到二维码", "二维码识别模型没有加载", "秒没有送来新图像", "秒没有新图像"};
  if (language == "German") return {"Kein QR-Code gelesen", "QR-Code-Modelle sind nicht geladen", "kein neues Bild gesendet", "s kein neues Bild"};
  return {"QRCode Error", "QR code models are not loaded", "has sent no new picture", "no new picture for"};
}

class CameraNotice : public DemoMachineInLanguage {
 protected:
  std::string Shown() { return Jog().InfoText() + "\n" + Jog().InfoText2(); }
  CDialogSetView& Cameras() { return *app->frame()->view()->m_pSetView; }
};

TEST_P(CameraNotice, QrButtonWithNothingInViewSaysSoInTheWindowsLanguage) {
  StartInLanguage();
  ConnectAndHome();
  ASSERT_FALSE(HasFatalFailure());
  const Words w = WordsOf(GetParam().name);
  ASSERT_EQ(Shown().find(w.noQr), std::string::npos);
  auto* qr = Cameras().findChild<QPushButton*>("qrCode");
  ASSERT_NE(qr, nullptr);
  // Homed, the Mark camera sees the bare machine: no code to read.
  Click(qr);
  ASSERT_TRUE(PumpUntil([&] { return Shown().find(w.noQr) != std::string::npos; }, 15s)) << Shown() << Messages();
  if (CurrentQrReaderMode() == QrReaderMode::WithoutModels)
    EXPECT_NE(Shown().find(w.noModels), std::string::npos) << Shown();
  else
    EXPECT_EQ(Shown().find(w.noModels), std::string::npos) << Shown();
  // Said in the box, not in a message of another language.
  for (const std::string& m : messages.service.Texts()) EXPECT_EQ(m.find("QRCode"), std::string::npos) << m;
}

TEST_P(CameraNotice, CameraThatStopsSendingSaysSoInTheInformationBox) {
  StartInLanguage();
  const Words w = WordsOf(GetParam().name);
  auto* status = Cameras().findChild<QLabel*>("status");
  ASSERT_NE(status, nullptr);
  // The live picture runs: its capture figure leaves 0.00.
  ASSERT_TRUE(PumpUntil([&] { return status->text().contains("Capture FPS:") &&
                                     !status->text().contains("Capture FPS:0.00"); }, 15s))
      << status->text().toStdString();
  ASSERT_EQ(Shown().find(w.silent), std::string::npos);
  // The cameras stop sending: the picture freezes.
  cameraServer->Stop();
  ASSERT_TRUE(PumpUntil([&] { return Shown().find(w.silent) != std::string::npos; }, 20s))
      << Shown() << "\nstatus: " << status->text().toStdString();
  // The status line says it too, in a form that fits the panel's width; the
  // whole sentence is its tip.
  ASSERT_TRUE(PumpUntil([&] { return status->text().contains(QString::fromUtf8(w.silentShort)); }, 5s))
      << status->text().toStdString();
  EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width())
      << status->text().toStdString();
  EXPECT_NE(status->toolTip().toStdString().find(w.silent), std::string::npos) << status->toolTip().toStdString();
  // Told once, not at every tick of the status line.
  const std::string shown = Shown();
  EXPECT_EQ(shown.find(w.silent), shown.rfind(w.silent)) << shown;
}

SMT_OPERATOR_LANGUAGES(CameraNotice);

}  // namespace
