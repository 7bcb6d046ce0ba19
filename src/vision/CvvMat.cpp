/*
 * Holds one 8-bit picture of one, three or four channels for the Qt side. Pictures read from files
 * or copied in are stored with their rows upside down, and ToQImage turns them back before
 * MatToQImage hands Qt a copy that owns its pixels. DrawToPainter then draws that picture, scaled
 * to the rectangle asked for.
 */
#include "vision/CvvMat.h"
#include "vision/ImageFiles.h"

#include <QPainter>
#include <utility>
#include <opencv2/imgproc.hpp>

CvvMat::~CvvMat() { m_image.release(); }

bool CvvMat::Create(int width, int height, int bits, int origin) {
  // Bits per pixel map to channels: 8, 24 and 32 give one, three and four.
  if (bits != 8 && bits != 24 && bits != 32) return false;
  if (width <= 0 || height <= 0 || width >= 10000 || height >= 10000) return false;
  if (origin != 0 && origin != 1) return false;
  const int channels = bits / 8;
  // A picture already of this size and channel count is kept as it is, with its pixels not
  // cleared; any other is replaced by a zeroed one.
  if (!(m_image.channels() == channels && m_image.cols == width && m_image.rows == height && !m_image.empty()))
    m_image = cv::Mat::zeros(height, width, CV_8UC(channels));
  return !m_image.empty();
}

bool CvvMat::Load(const std::string& fileName, bool flip) {
  cv::Mat img = smt::vision::ReadImageFile(fileName, smt::vision::ImageRead::AnyColor);
  if (img.empty()) return false;
  CopyOf(img, flip);
  return true;
}

bool CvvMat::LoadRect(const std::string& fileName, bool flip, int left, int top, int right, int bottom, bool) {
  return LoadRect(fileName, flip, cv::Rect(left, top, right - left, bottom - top));
}

bool CvvMat::LoadRect(const std::string& fileName, bool flip, const cv::Rect& rectIn) {
  if (rectIn.width < 0 || rectIn.height < 0) return false;
  cv::Mat img = smt::vision::ReadImageFile(fileName, smt::vision::ImageRead::AnyColor);
  if (img.empty()) return false;
  cv::Rect r = rectIn;
  // A zero width or height stands for the whole file picture.
  if (r.width == 0 || r.height == 0) r = cv::Rect(0, 0, img.cols, img.rows);
  if (r.x > img.cols || r.y > img.rows || r.x + r.width < 0 || r.y + r.height < 0) return false;
  // Clipped to the picture: (-10, -10, 50, 50) on a 100 by 100 picture becomes (0, 0, 40, 40).
  r &= cv::Rect(0, 0, img.cols, img.rows);
  if (r.empty()) return false;
  CopyOf(img(r), flip);
  return true;
}

bool CvvMat::Save(const std::string& fileName) const {
  if (m_image.empty()) return false;
  try {
    return smt::vision::WriteImageFile(fileName, m_image);
  } catch (const cv::Exception&) {
    return false;
  }
}

void CvvMat::CopyOf(const cv::Mat& image, bool) {
  if (!image.empty()) m_image = image.clone();
  if (!m_image.empty()) cv::flip(m_image, m_image, 0);
}

void CvvMat::CopyOf(const CvvMat& other, bool flip) {
  if (!other.m_image.empty()) CopyOf(other.m_image, flip);
}

void CvvMat::Destroy() { m_image.release(); }

void CvvMat::Fill(unsigned int c) {
  // Byte 0 of `c` fills channel 0, byte 1 fills channel 1 and so on, so 0x00FF0000 sets channel 2
  // to 255.
  m_image.setTo(cv::Scalar(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, (c >> 24) & 0xFF));
}

QImage MatToQImage(const cv::Mat& image) {
  if (image.empty() || image.depth() != CV_8U) return {};
  // Colour pictures are converted straight into the new picture's rows: one
  // pass over the pixels, no picture in between.
  auto convertInto = [&image](QImage::Format format, int code) {
    QImage out(image.cols, image.rows, format);
    if (out.isNull()) return QImage{};
    // The Mat writes straight into the QImage's rows, whose bytesPerLine may be padded: a 5-pixel
    // RGB888 row takes 16 bytes, not 15.
    cv::Mat into(image.rows, image.cols, image.type(), out.bits(), static_cast<size_t>(out.bytesPerLine()));
    cv::cvtColor(image, into, code);
    return out;
  };
  switch (image.channels()) {
    case 1: {
      QImage q(image.data, image.cols, image.rows, static_cast<int>(image.step), QImage::Format_Grayscale8);
      // The wrapping QImage shares the Mat's pixels; copy() gives one that owns them, so it
      // outlives `image`.
      return q.copy();
    }
    case 3:
      return convertInto(QImage::Format_RGB888, cv::COLOR_BGR2RGB);
    case 4:
      return convertInto(QImage::Format_RGBA8888, cv::COLOR_BGRA2RGBA);
    default:
      return {};
  }
}

QImage CvvMat::ToQImage() const {
  if (m_image.empty()) return {};
  cv::Mat topDown;
  // Flipped back, undoing the turn CopyOf gives each picture copied in.
  cv::flip(m_image, topDown, 0);
  return MatToQImage(topDown);
}

void CvvMat::DrawToPainter(QPainter& painter, QRect rect) const {
  if (m_image.empty() || m_image.depth() != CV_8U || !m_image.data) return;
  // Normalised by its edges (x and x + width), as a window rectangle given
  // right-to-left or bottom-to-top describes the same area.
  int l = rect.x(), r = rect.x() + rect.width(), t = rect.y(), b = rect.y() + rect.height();
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  rect = QRect(l, t, r - l, b - t);
  if (rect.isEmpty()) return;
  const QImage img = ToQImage();
  if (img.isNull()) return;
  if (rect.width() == img.width() && rect.height() == img.height()) {
    painter.drawImage(rect.topLeft(), img);
    return;
  }
  const bool shrinking = img.width() > rect.width();
  painter.save();
  // Smoothing is on only when shrinking, so enlarging keeps pixels sharp; save and restore leave
  // the painter's hints as they were.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, shrinking);
  painter.drawImage(rect, img);
  painter.restore();
}
