/*
 * Chooses the head and nozzle that take a feeder's part and fills that slot's pick record, then
 * checks that the pick position lies within the travel. CalcFeederPickTarget finds the feeder row
 * in the current group and takes the feed side from the number's first letter. It applies the
 * machine type and head mode rules (FirstSlotRules for slots 1 and 10, LaterSlotRules for 2 to 8),
 * copies the feeder data and applies the run-select head limits. Later slots read earlier slots'
 * nozzle and head targets, so slots are filled from 1 upward. Results: 0 refused, 1 fits, 2
 * outside the travel.
 */
#include "run/FeederPickTarget.h"

#include <cstdlib>
#include <initializer_list>

#include "core/MachineState.h"
#include "job/BoardGeometry.h"
#include "library/NozzleSeats.h"
#include "link/MotionSettings.h"
#include "platform/MessageService.h"
#include "run/RunServices.h"
#include "run/RunState.h"
#include "run/StrategySettings.h"

namespace smt::run {

namespace {

using smt::platform::ShowMessage;

bool In(int v, std::initializer_list<int> set) {
  for (int x : set)
    if (x == v) return true;
  return false;
}

// Nozzle target of 1-based head `head`'s pick record.
int Nozzle(smt::Machine& m, int head) { return m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(head - 1)].nozzleTarget; }

// True when any head before k already has nozzle n; for example, heads 1 and 2 on nozzles 3 and 5
// make Duplicate(k = 3, n = 5) true. It is never true for k = 1.
bool Duplicate(smt::Machine& m, int k, int n) {
  for (int j = 1; j < k; ++j)
    if (Nozzle(m, j) == n) return true;
  return false;
}

// Head n when n is within 1..heads, otherwise head 1; for example, n = 6 with 4 heads gives head
// 1.
void Route(HeadPickState& r, int n, int heads) { r.headTarget = (n >= 1 && n <= heads) ? n : 1; }

// Head and nozzle of slot 1 (and the single-step slot).
bool FirstSlotRules(smt::Machine& m, HeadPickState& r, int n, int type, const SmtStrategy& st, bool autoOn) {
  // n is the feeder record's head field. changeRule: m_ChangeNozzleSelect 1 keeps head 1 only for
  // n = 1 and sends the rest to head 2; select 2 keeps head 2 only for n = 2 and sends the rest to
  // head 1.
  const int mode = st.m_HeaderSelect;
  auto changeRule = [&] {
    if (st.m_ChangeNozzleSelect == 1) r.headTarget = n == 1 ? 1 : 2;
    else if (st.m_ChangeNozzleSelect == 2) r.headTarget = n == 2 ? 2 : 1;
  };
  // The first branch that matches machine type and head mode wins. With no match, the caller's
  // head (requested or 1) and the record's old nozzle stay.
  if (In(type, {0, 1}) && mode == 0) r.nozzleTarget = autoOn ? n : 1;
  else if (In(type, {2, 5, 10}) && mode == 0) {
    r.nozzleTarget = n;
    if (!autoOn && n > 1) r.headTarget = 2;
  } else if (In(type, {2, 3, 5, 7, 8, 10}) && mode == 1) r.nozzleTarget = autoOn ? n : 1;
  else if (In(type, {2, 5, 10}) && mode == 2) {
    r.nozzleTarget = n;
    if (!autoOn && n > 1) r.headTarget = 2;
    if (autoOn) changeRule();
  } else if (type == 3 && In(mode, {0, 2, 4})) {
    r.nozzleTarget = n;
    if (!autoOn) Route(r, n, 4);
    else if (mode == 2) changeRule();
  } else if (In(type, {3, 7, 8}) && In(mode, {3, 6})) {
    if (mode == 6 && type == 3) return true;
    // With auto change on, the nozzle is the library seat found for head 1; otherwise nozzle 1.
    r.nozzleTarget = autoOn ? FindLibraryNozzleSlot(m, 1, n) : 1;
  } else if (In(type, {3, 6, 7, 8}) && mode == 5) {
    if (!autoOn) {
      // Head mode 5 without auto change: a feeder head of 4 uses head 4 and nozzle 4, and any
      // other uses head 1 and nozzle 1.
      r.headTarget = n == 4 ? 4 : 1;
      r.nozzleTarget = n == 4 ? 4 : 1;
    }
  } else if (type == 6 && !autoOn) {
    if (In(mode, {0, 2, 4})) {
      r.nozzleTarget = n;
      Route(r, n, 4);
    } else if (In(mode, {1, 3})) r.nozzleTarget = 1;
  } else if (type == 6 && mode == 4) r.nozzleTarget = n;
  else if (In(type, {7, 8}) && In(mode, {0, 4, 7})) {
    r.nozzleTarget = n;
    if (!autoOn) Route(r, n, 8);
  } else if (In(type, {7, 8}) && mode == 2) {
    r.nozzleTarget = n;
    if (!autoOn) Route(r, n, 4);
    else changeRule();
  } else if (In(type, {7, 8}) && mode == 8 && !autoOn) {
    // Head mode 8 without auto change: feeder heads at or above m_SpecialHead keep their own head
    // and nozzle, lower ones go to head 1 and nozzle 1. For example, with m_SpecialHead 5, n = 6
    // gives head 6 and n = 3 gives head 1.
    const bool own = n >= st.m_SpecialHead;
    r.headTarget = own ? n : 1;
    r.nozzleTarget = own ? n : 1;
  }
  return true;
}

// Head and nozzle of slots 2..8 (k); false refuses.
bool LaterSlotRules(smt::Machine& m, HeadPickState& r, int k, int n, int type, const SmtStrategy& st, bool autoOn) {
  const int mode = st.m_HeaderSelect;
  const int s = st.m_SpecialHead;
  // t1 is head 1's nozzle target, already set because slot 1 is filled first.
  const int t1 = Nozzle(m, 1);
  // Refuses when the library lookup finds no seat for this head.
  auto libSlot = [&]() -> bool {
    const int slot = FindLibraryNozzleSlot(m, k, n);
    if (slot == 0) return false;
    r.nozzleTarget = slot;
    return true;
  };
  // Refuses a nozzle an earlier head already uses; otherwise takes nozzle n and routes the head
  // over `route` heads when `route` is nonzero.
  auto dupThen = [&](int route) -> bool {
    if (Duplicate(m, k, n)) return false;
    r.nozzleTarget = n;
    if (route) Route(r, n, route);
    return true;
  };
  // For n ≥ s the head and nozzle are n unless an earlier head has n. For n < s the slot takes
  // nozzle k and is refused once s ≤ k. For example, s = 5 and n = 2 give nozzle 3 at k = 3 and a
  // refusal at k = 6.
  auto special = [&]() -> bool {  // head mode 8 with auto change off
    if (n >= s) {
      if (Duplicate(m, k, n)) return false;
      r.headTarget = n;
      r.nozzleTarget = n;
      return true;
    }
    if (s <= k) return false;
    r.nozzleTarget = k;
    return true;
  };
  if (k == 2) {
    if (In(type, {2, 10}) && mode == 0) {
      if (!autoOn) r.nozzleTarget = n;
    } else if (In(type, {2, 3, 5, 7, 8, 10}) && mode == 1) {
      if (!autoOn) r.nozzleTarget = 2;
      else {
        if (!libSlot()) return false;
        // Each head keeps the nozzle it holds when the two targets cross.
        const int held1 = m.Part<smt::run::HeadRecords>().place[0].nozzleTarget, held2 = m.Part<smt::run::HeadRecords>().place[1].nozzleTarget;
        // Example: head 1 holds nozzle 1 and head 2 holds 2. Slot 1 wants 2 and the library gives
        // slot 2 nozzle 1. The targets are swapped, so head 1 takes 1 and head 2 takes 2, and no
        // nozzle changes.
        if (t1 != held1 && t1 == held2 && r.nozzleTarget == held1) {
          m.Part<smt::run::HeadRecords>().pick[0].nozzleTarget = r.nozzleTarget;
          r.nozzleTarget = t1;
        }
      }
    } else if (In(type, {2, 3, 5, 6, 7, 8, 10}) && mode == 2 && (!autoOn || type != 6)) {
      if (!autoOn) {
        if (!dupThen(In(type, {3, 6, 7, 8}) ? 4 : 0)) return false;
        if (In(type, {2, 5, 10}) && n == 1) r.headTarget = 1;
      } else {
        // Select 0 only needs a nozzle no earlier head uses. Select 1 needs head 1 on nozzle 1 and
        // n ≠ 1. Select 2 needs head 1 on nozzle 2 and n ≠ 2, and moves this part onto head 1.
        const int c = st.m_ChangeNozzleSelect;
        if (c == 0) return dupThen(0);
        if (c == 1) {
          if (!(t1 == 1 && n != 1)) return false;
          r.nozzleTarget = n;
        } else if (c == 2) {
          if (!(t1 == 2 && n != 2)) return false;
          r.headTarget = 1;
          r.nozzleTarget = n;
        }
      }
    } else if (In(type, {3, 7, 8}) && mode == 3) {
      if (!autoOn) r.nozzleTarget = 2;
      else if (!libSlot()) return false;
    } else if (In(type, {3, 6}) && mode == 4) return dupThen(autoOn ? 0 : 4);
    else if (In(type, {3, 6, 7, 8}) && mode == 5) {
      if (!autoOn) {
        // Head mode 5 without auto change: refused once head 1 took nozzle 4. A feeder head of 4
        // uses head 4 and nozzle 4; any other takes nozzle 2.
        if (t1 == 4) return false;
        if (n == 4) r.headTarget = 4, r.nozzleTarget = 4;
        else r.nozzleTarget = 2;
      }
    } else if (type == 6 && In(mode, {1, 3})) {
      if (!autoOn) r.nozzleTarget = 2;
    } else if (In(type, {7, 8}) && In(mode, {4, 7})) return dupThen(autoOn ? 0 : 8);
    else if (In(type, {7, 8}) && mode == 6) {
      if (!autoOn) r.nozzleTarget = 2;
      else if (!libSlot()) return false;
    } else if (In(type, {7, 8}) && mode == 8 && !autoOn) return special();
    return true;
  }
  if (k <= 4) {
    if ((In(type, {3, 7, 8}) && mode == 3) || (In(type, {7, 8}) && mode == 6)) {
      if (!autoOn) r.nozzleTarget = k;
      else if (!libSlot()) return false;
    } else if (type == 6 && mode == 3) {
      if (!autoOn) r.nozzleTarget = k;
    } else if (In(type, {3, 6}) && mode == 4) return dupThen(autoOn ? 0 : 4);
    else if (In(type, {7, 8}) && In(mode, {4, 7})) return dupThen(autoOn ? 0 : 8);
    else if (In(type, {3, 6, 7, 8}) && mode == 5 && !autoOn) {
      // Slot 3 follows the slot 2 rule with nozzle 3. Slot 4 takes nozzle 4, and only for a feeder
      // head of 4 or machine type 6. Both are refused when an earlier slot already has nozzle 4.
      if (k == 3) {
        if (t1 == 4 || Nozzle(m, 2) == 4) return false;
        if (n == 4) r.headTarget = 4, r.nozzleTarget = 4;
        else r.nozzleTarget = 3;
      } else {
        if (t1 == 4 || Nozzle(m, 2) == 4 || Nozzle(m, 3) == 4) return false;
        if (type != 6 && n != 4) return false;
        r.nozzleTarget = 4;
      }
    } else if (In(type, {7, 8}) && mode == 8 && !autoOn) return special();
    return true;
  }
  // Slots 5 to 8 have rules only for machine types 7 and 8; others keep the head and nozzle the
  // caller set.
  if (!In(type, {7, 8})) return true;
  if (mode == 6) {
    if (!autoOn) r.nozzleTarget = k;
    else if (!libSlot()) return false;
  } else if (mode == 7) return dupThen(autoOn ? 0 : 8);
  else if (mode == 8 && !autoOn) return special();
  return true;
}

}  // namespace

// First letter W, N, E or S gives sides 1 to 4 and G gives 13. Any other letter, or an empty
// number, gives 0, which callers refuse; for example, "E12" gives 3.
int FeedSideOfNumber(const std::string& number) {
  if (number.empty()) return 0;
  switch (number[0]) {
    case 'W': return 1;
    case 'N': return 2;
    case 'E': return 3;
    case 'S': return 4;
    case 'G': return 13;
    default: return 0;
  }
}

// Returns a 1-based library seat, or 0. fit is the requested nozzle's seat list of matching seats.
// Head 1 takes the first matching seat, else the requested nozzle. Other heads first take a
// matching seat no earlier head uses, scanning only up to the first empty matching seat; then any
// unused matching seat; then the requested nozzle if unused.
int FindLibraryNozzleSlot(smt::Machine& m, int head, int nozzle) {
  using smt::library::kSeatCount;
  if (head < 1 || head > 8 || nozzle < 1 || nozzle > kSeatCount) return 0;
  const auto fit = m.Part<smt::library::NozzleState>().seats.Get(nozzle - 1).bSameNote;
  if (head == 1) {
    for (int i = 1; i <= kSeatCount; ++i)
      if (fit[static_cast<size_t>(i - 1)]) return i;
    return nozzle;
  }
  for (int i = 1; i <= kSeatCount; ++i) {
    if (!fit[static_cast<size_t>(i - 1)]) continue;
    if (!m.Part<smt::library::NozzleState>().seats.HasNozzle(i - 1)) break;
    if (!Duplicate(m, head, i)) return i;
  }
  for (int i = 1; i <= kSeatCount; ++i)
    if (fit[static_cast<size_t>(i - 1)] && !Duplicate(m, head, i)) return i;
  return Duplicate(m, head, nozzle) ? 0 : nozzle;
}

// Missing feeder row, empty number, missing record or unknown side each show a message and return
// 0 before the pick record is touched.
int CalcFeederPickTarget(smt::Machine& m, int slot, int requestedHead, const std::string& feederNumber) {
  const smt::feeder::FeederTable& table = Feeders(m);
  const int rowIndex = table.FindCurrentRow(feederNumber);
  if (rowIndex < 0 || feederNumber.empty()) {
    ShowMessage(kFeedIndexNoFind);
    return 0;
  }
  const int group = table.CurrentIndex();
  const auto feeder = FeederRecordAt(m, group, rowIndex);
  if (!feeder) {
    ShowMessage(kFeedIndexNoFind);
    return 0;
  }
  const auto& c = *feeder;
  const int n = c.head;
  const int side = FeedSideOfNumber(feederNumber);
  if (side == 0) {
    ShowMessage(kFeedDirectionNoFind);
    return 0;
  }
  HeadPickState* rec = PickRecordOfSlot(m, slot);
  if (!rec) {
    ShowMessage(kWhichFeedNoFind);
    return 0;
  }
  const SmtStrategy st = Strategy(m);
  const int type = m.machineType;
  const bool autoOn = m.run.autoChangeNozzle;
  // Slot 10 uses the slot 1 rules but skips the position check and returns 1.
  const int k = slot == 10 ? 1 : slot;
  if (k == 1) {
    rec->headTarget = requestedHead == 0 ? 1 : requestedHead;
    if (!FirstSlotRules(m, *rec, n, type, st, autoOn)) return 0;
  } else if (k >= 2 && k <= 8) {
    // With auto change on, the previous slot must have kept its own head; for example, slot 3 is
    // refused when slot 2 was moved onto head 1.
    if (autoOn && m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 2)].headTarget != k - 1) return 0;
    rec->headTarget = k;
    if (!LaterSlotRules(m, *rec, k, n, type, st, autoOn)) return 0;
  }
  // The camera comes from the feeder only when named there. With m_Camera set, each slot must use
  // the previous slot's camera or is refused.
  if (c.cameraNamed) rec->camera = c.camera;
  if (k >= 2 && k <= 8 && st.m_Camera && rec->camera != m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 2)].camera) return 0;
  if (auto d = Display(m); d && d->InfoShown()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "feed_headerTarget = %d，feed_nozzleTarget = %d", rec->headTarget, rec->nozzleTarget);
    d->Info(buf);
  }
  rec->groupIndex = group;
  rec->rowIndex = rowIndex;
  rec->feederNumber = feederNumber;
  rec->feedSide = side;
  rec->feederIndex = c.index;
  rec->feedModeText = c.feedMode;
  // The feed mode is the index (0 to 8) of the matching name. An unknown name sets mode 0, shows a
  // message and refuses.
  const auto& names = FeedModeNames(m);
  rec->feedMode = -1;
  for (int i = 0; i < 9; ++i)
    if (names[static_cast<size_t>(i)] == rec->feedModeText) {
      rec->feedMode = i;
      break;
    }
  if (rec->feedMode < 0) {
    rec->feedMode = 0;
    ShowMessage(kFeedModeNoFind);
    return 0;
  }
  rec->feedCoordinate = c.feedCoordinate;
  rec->feedCount = c.feedCount;
  rec->feedTime = c.feedTime;
  rec->loosenLength = c.slack;
  rec->tightenLength = c.tension;
  rec->pickHeight = c.pickHeight;
  // Under m_RunSelect 2: types 7 and 8 refuse head 8, type 3 refuses head 4, type 6 takes any
  // head, and every other type takes only head 1.
  if (st.m_RunSelect == 2) {
    if (type == 7 || type == 8) {
      if (rec->headTarget == 8) return 0;
    } else if (type == 3) {
      if (rec->headTarget == 4) return 0;
    } else if (type != 6 && rec->headTarget != 1) {
      return 0;
    }
  }
  if (slot == 10) return 1;
  return CheckFeederPosition(m, *rec, slot) ? 1 : 2;
}

// Fills pickExtra2 for a feeder of the current group only; any other group is reported as not
// found.
bool LookupFeedDirection(smt::Machine& m, int groupIndex, const std::string& feederNumber) {
  const smt::feeder::FeederTable& table = Feeders(m);
  const int rowIndex = groupIndex == table.CurrentIndex() ? table.FindCurrentRow(feederNumber) : -1;
  const auto feeder = rowIndex >= 0 ? FeederRecordAt(m, groupIndex, rowIndex) : std::nullopt;
  if (!feeder) {
    ShowMessage(kFeedIndexNoFind);
    return false;
  }
  const int side = FeedSideOfNumber(feederNumber);
  if (side == 0) {
    ShowMessage(kFeedDirectionNoFind);
    return false;
  }
  HeadPickState& r = m.Part<smt::run::HeadRecords>().pickExtra2;
  r.groupIndex = groupIndex;
  r.rowIndex = rowIndex;
  r.feederNumber = feederNumber;
  r.feedSide = side;
  r.feederIndex = feeder->index;
  r.pickHeight = feeder->pickHeight;
  return true;
}

// same counts pick records of slots 1..slot with this feeder number; the adjustments below depend
// on whether it is even. The adjusted mm position minus the head's nozzle offset must give x
// within 0..xLimit and y within yLimit..0 in pulses.
bool CheckFeederPosition(smt::Machine& m, const HeadPickState& rec, int slot) {
  const auto feeder = FeederRecordAt(m, rec.groupIndex, rec.rowIndex);
  if (!feeder) return false;
  double x = feeder->x;
  double y = feeder->y;
  int same = 0;
  if (slot >= 1 && slot <= 8)
    for (int j = 1; j <= slot; ++j)
      if (m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(j - 1)].feederNumber == rec.feederNumber) ++same;
  const bool even = same % 2 == 0;
  // Feed mode 4, even count, feed count 0: the pick moves 2 mm by side, for example x - 2 on side
  // 1.
  if (rec.feedMode == 4 && even && rec.feedCount == 0) {
    switch (rec.feedSide) {
      case 1: x -= 2.0; break;
      case 2: y += 2.0; break;
      case 3: x += 2.0; break;
      case 4: y -= 2.0; break;
    }
  } else if (rec.feedMode == 5 && m.headCount == 2 && m.Part<smt::run::HeadRecords>().pick[0].feederNumber == m.Part<smt::run::HeadRecords>().pick[1].feederNumber &&
             slot != 9 && even && rec.feedCount != 0) {
    switch (rec.feedSide) {
      case 1: x += 4.0; break;
      case 2: y -= 4.0; break;
      case 3: x -= 4.0; break;
      case 4: y += 4.0; break;
    }
  } else if (rec.feedMode == 3 || rec.feedMode == 8) {
    if (auto t = Feeders(m).CurrentTray(rec.rowIndex); t && t->cols > 0 && t->rows > 0) {
      int c = t->colSerial + same, r = t->rowSerial;
      while (c >= t->cols) {
        c -= t->cols;
        r = (r + 1 >= t->rows) ? 0 : r + 1;
      }
      x += std::max(c, 0) * t->colSpace;
      y += std::max(r, 0) * t->rowSpace;
    }
  }
  const int head = rec.headTarget;
  const int32_t px = static_cast<int32_t>(x * m.steps.xPulsePerMm) - smt::job::NozzleOffsetX(m, head);
  const int32_t py = static_cast<int32_t>(y * m.steps.yPulsePerMm) - smt::job::NozzleOffsetY(m, head);
  const auto lim = smt::link::GetMotionSettings(m);
  if (px >= 0 && px <= lim.xLimit && py <= 0 && py >= lim.yLimit) return true;
  if (auto d = Display(m)) d->Info(kFeedPosError);
  return false;
}

}  // namespace smt::run
