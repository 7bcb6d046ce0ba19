/*
 * Keeps each put-off body's pixels and rectangle, so the edge-fitted turn is worked out once, on
 * its first read. A reason's text can carry marks that stand for turn figures, and FillFigures
 * replaces them. A number from Put must exist before TurnOf or FigureMark names it, and
 * FillFigures reads only figures made by the same object.
 */
#include "vision/PutOffBodyTurns.h"

#include "vision/BodyEdgesTurn.h"
#include "vision/PartCheck.h"
#include "vision/RecognizerGeometry.h"

namespace smt::vision {

namespace {

// A figure's mark: the unit separator, the figure's number, the separator
// (no text of the language files holds it).
constexpr char kMark = '\x1f';

// Pixel buffers handed from one object to the next on this thread; a second object alive at once
// on the same thread starts with none.
thread_local std::vector<cv::Mat> keptBodies;

}  // namespace

PutOffBodyTurns::PutOffBodyTurns() { m_bodies.swap(keptBodies); }

PutOffBodyTurns::~PutOffBodyTurns() { keptBodies.swap(m_bodies); }

int PutOffBodyTurns::Put(const cv::Mat& body, const cv::RotatedRect& r, const cv::Rect& within) {
  const size_t k = m_turns.size();
  if (m_bodies.size() <= k) m_bodies.resize(k + 1);
  cv::Mat& copy = m_bodies[k];
  // create reuses the buffer when size and type match, so pixels outside within may be left from
  // an earlier body.
  copy.create(body.size(), CV_8UC1);
  // Only the pixels within are read (the contours are traced there).
  body(within).copyTo(copy(within));
  m_turns.push_back({r, within});
  return static_cast<int>(k);
}

float PutOffBodyTurns::TurnOf(int k) {
  Turn& t = m_turns[static_cast<size_t>(k)];
  if (!t.done) {
    BodyTurnByJointEdges(m_bodies[static_cast<size_t>(k)], t.r, &t.within);
    t.done = true;
  }
  return t.r.angle;
}

std::string PutOffBodyTurns::TurnedFigure(double turned) { return DetailFigure(turned, 2); }

std::string PutOffBodyTurns::FigureMark(float angle, int turn, float baseAngle, int baseTurn) {
  const std::string mark = std::string(1, kMark) + std::to_string(m_figures.size()) + kMark;
  m_figures.push_back({angle, baseAngle, turn, baseTurn});
  return mark;
}

void PutOffBodyTurns::FillFigures(std::string& text) {
  if (m_figures.empty() || text.find(kMark) == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t end = text[i] == kMark ? text.find(kMark, i + 1) : std::string::npos;
    if (end == std::string::npos) {
      out += text[i];
      continue;
    }
    // The third figure's mark is the unit separator, 2 and the unit separator; setting i to end
    // then skips the closing mark.
    const Figure& f = m_figures[std::stoul(text.substr(i + 1, end - i - 1))];
    const float a = f.turn >= 0 ? TurnOf(f.turn) : f.angle;
    const float b = f.baseTurn >= 0 ? TurnOf(f.baseTurn) : f.baseAngle;
    out += TurnedFigure(QuarterTurnsApart(a, b));
    i = end;
  }
  text = std::move(out);
}

}  // namespace smt::vision
