#include "job/WorkRecords.h"

#include <algorithm>
#include <bit>

#include <charconv>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "job/FixedDecimals.h"
#include "job/JobRows.h"
#include "platform/Archive.h"

namespace smt::job {

using platform::CellReader;

namespace {

// A cell's text: held in place when short, else in `store` (when given).
// With `RoomAfter`, eight bytes may be read from the text's first on (a
// line in a buffer with room after it).
template <bool RoomAfter = false>
[[gnu::always_inline]] inline void SetCellText(CellText& cell, std::string_view t, CellTextStore* store) {
  if (t.size() <= CellText::kInPlace) {
    if constexpr (RoomAfter) cell.SetInPlaceFromWord(t);
    else cell.SetInPlace(t);
  } else if (store) {
    cell.SetStored(store->Put(t));
  } else {
    cell.assign(t);
  }
}

bool Blank(std::string_view t) { return t.find_first_not_of(" \t") == std::string_view::npos; }

// A flag cell: stored "1/..." or list text "Yes".
bool FlagCell(std::string_view cell) {
  const size_t slash = cell.find('/');
  if (slash != std::string_view::npos) return cell.substr(0, slash) == "1";
  return cell == "Yes";
}

// A row with every one of these cells empty is a blank row (inserted and
// never filled in): its numbers read as 0. Otherwise each must be a number.
bool AllBlank(const CellReader& in, std::initializer_list<size_t> cells) {
  for (size_t c : cells)
    if (!Blank(in.Text(c))) return false;
  return true;
}

std::vector<std::string_view> ViewsOf(const std::vector<std::string>& cells) {
  return {cells.begin(), cells.end()};
}

// The word of a flag cell after its "1/" or "0/" (the whole text without one).
[[gnu::always_inline]] inline std::string_view FlagWord(std::string_view cell) {
  // The cell is short: looked at byte by byte, no call.
  for (size_t i = 0; i < cell.size(); ++i)
    if (cell[i] == '/') return cell.substr(i + 1);
  return cell;
}

bool PlainNumber(std::string_view t, bool integer, double lo, double hi, double& value, CellForm& form,
                 CellTextStore* store = nullptr);
// The same, built into its caller (the placement line's reader calls it
// for five cells of every line; with `RoomAfter` as SetCellText).
template <bool RoomAfter = false>
[[gnu::always_inline]] inline bool PlainNumberHere(std::string_view t, bool integer, double lo, double hi,
                                                   double& value, CellForm& form, CellTextStore* store);

// The number of a cell that may not be one (an editor's text): the value and
// its form, or 0 with the text kept. A plain serial beyond the serial range
// keeps its text too, so no integer conversion sees a value that does not fit.
double LenientNumber(std::string_view text, CellForm& form, bool integer, CellTextStore* store = nullptr) {
  double v = 0;
  const double lo = integer ? 0.0 : -std::numeric_limits<double>::max();
  const double hi = integer ? static_cast<double>(kMaxSerial) : std::numeric_limits<double>::max();
  if (PlainNumber(text, integer, lo, hi, v, form, store)) return v;
  form.decimals = CellForm::kAsRead;
  SetCellText(form.text, text, store);
  if (integer) {
    if (auto n = platform::ParseCellInteger(text, 0, kMaxSerial)) return static_cast<double>(*n);
    return 0;
  }
  if (auto n = platform::ParseCellNumber(text, -kMaxBoardMm * 10, kMaxBoardMm * 10)) return *n;
  return 0;
}

// A number cell in the plain decimal form (an integer: digits only) read in one pass: its value and
// form, true when the text is that form and the value lies in [lo, hi].
// At most 15 digits make the digits an exact integer, and one correctly
// rounded division by an exact power of ten gives the nearest double, the
// same value the general reader gives. Anything else goes to the general
// reader (blanks, signs, exponents, refusals).
bool PlainNumber(std::string_view t, bool integer, double lo, double hi, double& value, CellForm& form,
                 CellTextStore* store) {
  return PlainNumberHere(t, integer, lo, hi, value, form, store);
}

template <bool RoomAfter>
[[gnu::always_inline]] inline bool PlainNumberHere(std::string_view t, bool integer, double lo, double hi,
                                                   double& value, CellForm& form, CellTextStore* store) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // At most 15 digits, a sign and a point.
  const size_t n = t.size();
  if (n == 0 || n > 17) return false;
  const char* const p = t.data();
  const bool negative = !integer && p[0] == '-';
  const size_t intStart = negative ? 1 : 0;
  // One walk over the cell: the digits into one integer, the point's place.
  uint64_t m = 0;
  size_t point = n;
  for (size_t i = intStart; i < n; ++i) {
    const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0';
    if (d < 10u) {
      m = m * 10 + d;
      continue;
    }
    if (p[i] != '.' || integer || point != n) return false;
    point = i;
  }
  // Digits before the point (no leading zero but a lone one) and, when
  // there is a point, after it.
  const size_t intDigits = point - intStart;
  if (intDigits == 0 || (intDigits > 1 && p[intStart] == '0') || point == n - 1) return false;
  const int decimals = point == n ? 0 : static_cast<int>(n - 1 - point);
  if (intDigits + static_cast<size_t>(decimals) > 15) return false;
  double v = static_cast<double>(m);
  if (decimals > 0) v /= kPow10[decimals];
  if (negative) v = -v;
  if (!(v >= lo && v <= hi)) return false;
  value = v;
  form.decimals = static_cast<int8_t>(decimals);
  // The text is the value written with these decimals (at most 15 digits,
  // no leading zero): kept to be written again as long as the value is.
  SetCellText<RoomAfter>(form.text, t, store);
  form.readBits = std::bit_cast<uint64_t>(v);
  return true;
}

}  // namespace

CellForm FormOfCell(std::string_view t, bool allowSign) {
  CellForm f;
  size_t i = 0;
  const size_t n = t.size();
  if (allowSign && i < n && t[i] == '-') ++i;
  const size_t intStart = i;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
  size_t digits = i - intStart;
  // No empty integer part and no leading zero ("007" is written as it was).
  bool plain = digits > 0 && !(digits > 1 && t[intStart] == '0');
  int decimals = 0;
  if (plain && i < n && t[i] == '.') {
    ++i;
    const size_t fracStart = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    decimals = static_cast<int>(i - fracStart);
    digits += i - fracStart;
    plain = decimals > 0;
  }
  if (plain && i == n && digits <= 15) {
    f.decimals = static_cast<int8_t>(decimals);
    return f;
  }
  f.decimals = CellForm::kAsRead;
  f.text = t;
  return f;
}

void AppendCellNumber(std::string& out, double value, const CellForm& form) {
  if (const CellText* text = form.TextFor(value)) {
    out += text->view();
    return;
  }
  char buf[400];
  if (form.decimals >= 0) {
    static_assert(sizeof buf >= kFixedDecimalsRoom);
    out.append(buf, WriteFixedDecimals(value, form.decimals, buf));
    return;
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec == std::errc()) out.append(buf, r.ptr);
}

std::string CellNumberText(double value, const CellForm& form) {
  std::string s;
  AppendCellNumber(s, value, form);
  return s;
}

namespace {

// ReadFeederRef built into its caller (the placement line's reader).
[[gnu::always_inline]] inline FeederRef FeederRefHere(std::string_view t) {
  FeederRef ref;
  if (t.empty()) return ref;
  switch (t.front()) {
    case 'W': case 'N': case 'E': case 'S': case 'G': ref.side = t.front(); break;
    default: return ref;
  }
  std::string_view digits = t.substr(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 9) return ref;
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return ref;
    v = v * 10 + (c - '0');
  }
  ref.index = v;
  return ref;
}

}  // namespace

FeederRef ReadFeederRef(std::string_view t) { return FeederRefHere(t); }

FeederCell::FeederCell(FeederRef ref)
    : text_(ref.side ? std::string(1, ref.side) + std::to_string(ref.index) : std::string()), ref_(ref) {}

namespace {
// Visits the record's text cells and cell forms pairwise; a field added to
// the record is to be added here.
template <class From, class Op>
void EachTextField(PlacementRecord& to, From& from, Op op) {
  op(to.name, from.name);
  op(to.type, from.type);
  op(to.package, from.package);
  op(to.value, from.value);
  op(to.feederValue, from.feederValue);
  op(to.addTime, from.addTime);
  op(to.ownMark, from.ownMark);
  op(to.spare, from.spare);
  op(to.placeWord, from.placeWord);
  op(to.visionWord, from.visionWord);
  op(to.feeder, from.feeder);
  op(to.serialForm, from.serialForm);
  op(to.xForm, from.xForm);
  op(to.yForm, from.yForm);
  op(to.angleForm, from.angleForm);
  op(to.headForm, from.headForm);
}
}  // namespace

void PlacementRecord::CopyNumbers(const PlacementRecord& o) {
  serial = o.serial;
  head = o.head;
  x = o.x;
  y = o.y;
  angle = o.angle;
  place = o.place;
  vision = o.vision;
}

// Each field once, straight from `o` (no default first): a board's records
// are copied in one go when it is shown.
PlacementRecord::PlacementRecord(const PlacementRecord& o, CellTextHold&& hold)
    : x(o.x),
      y(o.y),
      angle(o.angle),
      name(CellText::Shared{}, o.name),
      type(CellText::Shared{}, o.type),
      package(CellText::Shared{}, o.package),
      value(CellText::Shared{}, o.value),
      feeder(CellText::Shared{}, o.feeder),
      feederValue(CellText::Shared{}, o.feederValue),
      addTime(CellText::Shared{}, o.addTime),
      ownMark(CellText::Shared{}, o.ownMark),
      spare(CellText::Shared{}, o.spare),
      placeWord(CellText::Shared{}, o.placeWord),
      visionWord(CellText::Shared{}, o.visionWord),
      serialForm(CellText::Shared{}, o.serialForm),
      serial(o.serial),
      headForm(CellText::Shared{}, o.headForm),
      head(o.head),
      xForm(CellText::Shared{}, o.xForm),
      place(o.place),
      vision(o.vision),
      yForm(CellText::Shared{}, o.yForm),
      angleForm(CellText::Shared{}, o.angleForm),
      texts(std::move(hold)) {}

void PlacementRecord::ShareFrom(const PlacementRecord& o) {
  texts = o.texts;
  CopyNumbers(o);
  EachTextField(*this, o, [](auto& to, const auto& from) { to.ShareFrom(from); });
}

void PlacementRecord::ShareMove(PlacementRecord& o) noexcept {
  texts = std::move(o.texts);
  CopyNumbers(o);
  EachTextField(*this, o, [](auto& to, auto& from) { to.ShareMove(from); });
}

// Every field is copied above (the copy constructor, CopyNumbers, EachTextField): a field added to the record is to
// be added there.
// The record has no hole: serial, head and the two flags lie in the last
// bytes of the forms before them.
static_assert(sizeof(PlacementRecord) == 24 + 10 * sizeof(CellText) + sizeof(FeederCell) + 5 * sizeof(CellForm) +
                                             sizeof(CellTextHold));
static_assert(offsetof(PlacementRecord, serial) < offsetof(PlacementRecord, serialForm) + sizeof(CellForm) &&
              offsetof(PlacementRecord, head) < offsetof(PlacementRecord, headForm) + sizeof(CellForm) &&
              offsetof(PlacementRecord, vision) < offsetof(PlacementRecord, xForm) + sizeof(CellForm));

namespace {

const CellText& TextField(const PlacementRecord& r, int k) {
  static const CellText none;
  switch (k) {
    case kSmtName: return r.name;
    case 5: return r.type;
    case 6: return r.package;
    case 8: return r.value;
    case kSmtFeeder: return r.feeder.Text();
    case 11: return r.feederValue;
    case kSmtTime: return r.addTime;
    case kSmtOwnMark: return r.ownMark;
    case 15: return r.spare;
    default: return none;
  }
}

// Not the feeder cell, whose reference is read when it is set.
CellText* TextField(PlacementRecord& r, int k) {
  return const_cast<CellText*>(&TextField(static_cast<const PlacementRecord&>(r), k));
}

void AppendListCell(std::string& out, const PlacementRecord& r, int k) {
  switch (k) {
    case kSmtSerial: AppendCellNumber(out, r.serial, r.serialForm); return;
    case kSmtX: AppendCellNumber(out, r.x, r.xForm); return;
    case kSmtY: AppendCellNumber(out, r.y, r.yForm); return;
    case kSmtAngle: AppendCellNumber(out, r.angle, r.angleForm); return;
    case kSmtHead: AppendCellNumber(out, r.head, r.headForm); return;
    case kSmtPlace: out += r.placeWord.view(); return;
    case kSmtVision: out += r.visionWord.view(); return;
    default: out += TextField(r, k).view(); return;
  }
}

}  // namespace

std::string ListPlacementCell(const PlacementRecord& r, int k) {
  std::string s;
  if (k >= 0 && k < kPlacementCells) AppendListCell(s, r, k);
  return s;
}

std::string StoredPlacementCell(const PlacementRecord& r, int k) {
  std::string s;
  if (k == kSmtPlace) s = r.place ? "1/" : "0/";
  if (k == kSmtVision) s = r.vision ? "1/" : "0/";
  if (k >= 0 && k < kPlacementCells) AppendListCell(s, r, k);
  return s;
}

void AppendStoredPlacement(std::string& out, const PlacementRecord& r) {
  for (int k = 0; k < kPlacementCells; ++k) {
    if (k == kSmtPlace) out += r.place ? "1/" : "0/";
    if (k == kSmtVision) out += r.vision ? "1/" : "0/";
    AppendListCell(out, r, k);
    out += '\t';
  }
}

namespace {

size_t NumberBound(double v, const CellForm& f) {
  if (f.decimals == CellForm::kAsRead) return f.text.size();
  // Fixed notation: the integer digits (up to 309), the sign, the point and
  // the decimals.
  // The shortest form of a tiny or huge value runs to some 330 characters.
  if (f.decimals < 0) return 400;
  return (std::fabs(v) < 1e15 ? 16 : 312) + 2 + static_cast<size_t>(f.decimals);
}

}  // namespace

size_t PlacementLineBound(const PlacementRecord& r) {
  return kPlacementCells + 4 + NumberBound(r.serial, r.serialForm) + NumberBound(r.x, r.xForm) +
         NumberBound(r.y, r.yForm) + NumberBound(r.angle, r.angleForm) + r.name.size() + r.type.size() +
         r.package.size() + r.placeWord.size() + r.value.size() + r.feeder.size() + r.visionWord.size() +
         r.feederValue.size() + NumberBound(r.head, r.headForm) + r.addTime.size() + r.ownMark.size() + r.spare.size();
}

namespace {

// Widens the `n` bytes at `b` to UTF-16LE units at `o` (2 * n bytes), each
// byte as it is; returns the bytes OR-ed together (0x80 set: not all plain).
// Nothing before `b` or from b + n on is read, nothing outside the units
// written (the last sixteen or eight bytes are loaded ending at the end, and
// the units they overlap are written again with the same values).
inline unsigned WidenPlain(const char* b, size_t n, uint8_t* o) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  if (n >= 8) {
    __m128i high = zero;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      high = _mm_or_si128(high, v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i + 16), _mm_unpackhi_epi8(v, zero));
    }
    if (i < n && n >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 16));
      high = _mm_or_si128(high, v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * (n - 16)), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * (n - 16) + 16), _mm_unpackhi_epi8(v, zero));
    } else if (i < n) {
      const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
      const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + n - 8));
      high = _mm_or_si128(lo, hi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * (n - 8)), _mm_unpacklo_epi8(hi, zero));
    }
    return _mm_movemask_epi8(high) != 0 ? 0x80u : 0u;
  }
#endif
  unsigned high = 0;
  for (size_t i = 0; i < n; ++i) {
    high |= static_cast<uint8_t>(b[i]);
    o[2 * i] = static_cast<uint8_t>(b[i]);
    o[2 * i + 1] = 0;
  }
  return high;
}

// A placement line is put together in its UTF-8 form in a block of this
// many bytes on the stack (each cell checked against what is left); a
// longer one is formatted as a string.
constexpr size_t kLineRoom = 1024;
static_assert(kShortPlacementRoom == 10 + 2 * kLineRoom, "an archive string of a line of kLineRoom bytes at most");

// The line being put together: each cell's text and its TAB go at `p`.
// False, having written nothing past `end`, when the cell does not fit.
struct LineBytes {
  char* p;
  const char* end;

  // A text is copied as a whole word when short (see CellText::CopyTo).
  [[gnu::always_inline]] bool Text(const CellText& t) {
    if (static_cast<size_t>(end - p) < t.size() + 9) return false;
    p += t.CopyTo(p);
    *p++ = '\t';
    return true;
  }
  // A text held elsewhere.
  [[gnu::always_inline]] bool Plain(std::string_view t) {
    if (static_cast<size_t>(end - p) < t.size() + 1) return false;
    std::memcpy(p, t.data(), t.size());
    p += t.size();
    *p++ = '\t';
    return true;
  }
  // A flag cell: "1/" or "0/", then its word.
  [[gnu::always_inline]] bool Flag(bool on, const CellText& word) {
    if (end - p < 2) return false;
    p[0] = on ? '1' : '0';
    p[1] = '/';
    p += 2;
    return Text(word);
  }
  // A number cell in its form (AppendCellNumber).
  [[gnu::always_inline]] bool Number(double value, const CellForm& form) {
    if (const CellText* text = form.TextFor(value)) return Text(*text);
    if (static_cast<size_t>(end - p) < kFixedDecimalsRoom + 1) return false;
    if (form.decimals >= 0) {
      p = WriteFixedDecimals(value, form.decimals, p);
    } else {
      const auto r = std::to_chars(p, p + kFixedDecimalsRoom, value, std::chars_format::fixed);
      if (r.ec == std::errc()) p = r.ptr;
    }
    *p++ = '\t';
    return true;
  }
};

}  // namespace

size_t PutShortPlacement(const PlacementRecord& r, uint8_t* out) {
  // The line's UTF-8 bytes first (the cells as AppendStoredPlacement
  // appends them), then widened at once: plain characters sixteen at a
  // time, a line with others converted as a whole, as PutArchiveString
  // converts it.
  char line[kLineRoom];
  LineBytes b{line, line + kLineRoom};
  const bool fits = b.Number(r.serial, r.serialForm) && b.Number(r.x, r.xForm) && b.Number(r.y, r.yForm) &&
                    b.Number(r.angle, r.angleForm) && b.Text(r.name) && b.Text(r.type) && b.Text(r.package) &&
                    b.Flag(r.place, r.placeWord) && b.Text(r.value) && b.Text(r.feeder.Text()) &&
                    b.Flag(r.vision, r.visionWord) && b.Text(r.feederValue) && b.Number(r.head, r.headForm) &&
                    b.Text(r.addTime) && b.Text(r.ownMark) && b.Text(r.spare);
  if (!fits) return 0;
  const auto n = static_cast<size_t>(b.p - line);
  const size_t header = platform::UnicodeHeaderSize(n);
  if (WidenPlain(line, n, out + header) >= 0x80) return platform::PutArchiveString(std::string_view(line, n), out);
  platform::PutUnicodeHeader(out, n);
  return header + 2 * n;
}

size_t PutStoredPlacement(const PlacementRecord& r, uint8_t* out) {
  if (const size_t n = PutShortPlacement(r, out)) return n;
  std::string whole;
  AppendStoredPlacement(whole, r);
  return platform::PutArchiveString(whole, out);
}

void SetStoredPlacementCell(PlacementRecord& r, int k, std::string_view text) {
  switch (k) {
    case kSmtSerial: r.serial = static_cast<int>(LenientNumber(text, r.serialForm, true)); return;
    case kSmtX: r.x = LenientNumber(text, r.xForm, false); return;
    case kSmtY: r.y = LenientNumber(text, r.yForm, false); return;
    case kSmtAngle: r.angle = LenientNumber(text, r.angleForm, false); return;
    case kSmtHead: r.head = static_cast<int>(LenientNumber(text, r.headForm, true)); return;
    case kSmtPlace:
    case kSmtVision: {
      const auto p = SplitPrefix(text);
      const bool on = p.hasSlash && p.prefix == "1";
      (k == kSmtPlace ? r.place : r.vision) = on;
      (k == kSmtPlace ? r.placeWord : r.visionWord) = p.text;
      return;
    }
    case kSmtFeeder: r.feeder = text; return;
    default:
      if (k > 0 && k < kPlacementCells) TextField(r, k)->assign(text);
  }
}

PlacementRecord PlacementFromStoredCells(const std::vector<std::string>& cells) {
  PlacementRecord r;
  for (int k = 0; k < kPlacementCells; ++k)
    SetStoredPlacementCell(r, k, static_cast<size_t>(k) < cells.size() ? std::string_view(cells[static_cast<size_t>(k)])
                                                                         : std::string_view());
  return r;
}

ListRow PlacementListRow(const PlacementRecord& r) {
  ListRow row(kPlacementCells);
  for (int k = 0; k < kPlacementCells; ++k) AppendListCell(row.cells[static_cast<size_t>(k)], r, k);
  row.SetImage(kSmtPlace, r.place ? kImgYes : kImgNo);
  row.SetImage(kSmtVision, r.vision ? kImgVisionYes : kImgVisionNo);
  return row;
}

PlacementRecord PlacementFromListRow(const ListRow& row) {
  PlacementRecord r;
  PlacementFromListRowInto(row, r);
  return r;
}

void PlacementFromListRowInto(const ListRow& row, PlacementRecord& r) {
  // A number cell that is no plain decimal leaves the bits read untouched:
  // they start as a new record's.
  for (CellForm* f : {&r.serialForm, &r.xForm, &r.yForm, &r.angleForm, &r.headForm}) f->readBits = 0;
  for (int k = 0; k < kPlacementCells; ++k) {
    if (k == kSmtPlace || k == kSmtVision) continue;
    SetStoredPlacementCell(r, k, row.Cell(k));
  }
  r.place = row.Image(kSmtPlace) == kImgYes;
  r.placeWord = row.Cell(kSmtPlace);
  r.vision = row.Image(kSmtVision) == kImgVisionYes;
  r.visionWord = row.Cell(kSmtVision);
}

namespace {

// The number cell shows `value` as the plain decimal it was read from, so
// reading the cell again gives the same value, form and text.
bool ShowsPlainRead(std::string_view cell, double value, const CellForm& f) {
  return f.decimals >= 0 && !f.text.empty() && f.text == cell && std::bit_cast<uint64_t>(value) == f.readBits;
}

}  // namespace

bool ListRowHoldsPlacement(const ListRow& row, const PlacementRecord& r) {
  return ShowsPlainRead(row.Cell(kSmtSerial), r.serial, r.serialForm) && ShowsPlainRead(row.Cell(kSmtX), r.x, r.xForm) &&
         ShowsPlainRead(row.Cell(kSmtY), r.y, r.yForm) && ShowsPlainRead(row.Cell(kSmtAngle), r.angle, r.angleForm) &&
         ShowsPlainRead(row.Cell(kSmtHead), r.head, r.headForm) && r.name == row.Cell(kSmtName) &&
         r.type == row.Cell(kSmtType) && r.package == row.Cell(kSmtPackage) && r.value == row.Cell(kSmtValue) &&
         r.feeder.Text() == row.Cell(kSmtFeeder) && r.feeder.Ref() == ReadFeederRef(row.Cell(kSmtFeeder)) &&
         r.feederValue == row.Cell(kSmtFeederValue) && r.addTime == row.Cell(kSmtTime) &&
         r.ownMark == row.Cell(kSmtOwnMark) && r.spare == row.Cell(kSmtSpare) &&
         r.place == (row.Image(kSmtPlace) == kImgYes) && r.placeWord == row.Cell(kSmtPlace) &&
         r.vision == (row.Image(kSmtVision) == kImgVisionYes) && r.visionWord == row.Cell(kSmtVision);
}

bool PlacementCellReads(const ListRow& row, int k) {
  const std::vector<std::string_view> views(row.cells.begin(), row.cells.end());
  const CellReader in("placement list", 0, views);
  const auto& n = PlacementFieldNames();
  const size_t c = static_cast<size_t>(k);
  try {
    if (k == kSmtSerial) {
      in.IntegerOr(c, n[c], 0, kMaxSerial, 0);
    } else if (k == kSmtX || k == kSmtY) {
      if (!AllBlank(in, {kSmtX, kSmtY, kSmtAngle})) in.Number(c, n[c], -kMaxBoardMm, kMaxBoardMm);
    }
  } catch (const platform::FileCellError&) {
    return false;
  }
  return true;
}

RowPoint ReadRowPoint(RowKind kind, const ListRow& row, int line) {
  const std::vector<std::string_view> views(row.cells.begin(), row.cells.end());
  const char* list = kind == RowKind::Placement ? "placement list"
                     : kind == RowKind::Dispense ? "dispensing list"
                                                 : "drill list";
  const CellReader in(list, line, views);
  const auto& names = kind == RowKind::Placement ? PlacementFieldNames()
                      : kind == RowKind::Dispense ? DispenseFieldNames()
                                                  : DrillFieldNames();
  static_assert(kSmtX == kDisX && kSmtY == kDisY);
  const size_t cx = static_cast<size_t>(kind == RowKind::Drill ? kDrillX : kSmtX);
  const size_t cy = static_cast<size_t>(kind == RowKind::Drill ? kDrillY : kSmtY);
  RowPoint p;
  if (AllBlank(in, {cx, cy})) return p;
  p.x = in.Number(cx, names[cx], -kMaxBoardMm, kMaxBoardMm);
  p.y = in.Number(cy, names[cy], -kMaxBoardMm, kMaxBoardMm);
  return p;
}

const std::vector<std::string>& PlacementFieldNames() {
  static const std::vector<std::string> names = {"serial", "X",       "Y",          "angle", "name",   "type",
                                                 "package", "place",  "value",      "feeder", "vision", "feeder value",
                                                 "head",    "time",   "own mark",   "spare"};
  return names;
}

const std::vector<std::string>& DispenseFieldNames() {
  static const std::vector<std::string> names = {
      "serial",           "X",                 "Y",           "Z",          "dispense", "valve-open timing",
      "valve-close timing", "valve-close delay", "bottom delay", "suck-back time", "note", "spare", "spare", "spare",
      "spare"};
  return names;
}

const std::vector<std::string>& DrillFieldNames() {
  static const std::vector<std::string> names = {
      "serial", "name",           "diameter",      "X",                "Y",                 "Z",
      "depth",  "feed per step",  "lift height",   "lift to top",      "feed start speed",  "feed run speed",
      "lift start speed", "lift run speed", "spare"};
  return names;
}

PlacementRecord ReadPlacement(const CellReader& in) {
  PlacementRecord r;
  ReadPlacementInto(in, r);
  return r;
}

void ReadPlacementInto(const CellReader& in, PlacementRecord& r) {
  const auto& n = PlacementFieldNames();
  double serial = 0;
  if (PlainNumber(in.Text(kSmtSerial), true, 0, kMaxSerial, serial, r.serialForm)) {
    r.serial = static_cast<int>(serial);
  } else {
    r.serial = static_cast<int>(in.IntegerOr(kSmtSerial, n[0], 0, kMaxSerial, 0));
    r.serialForm = FormOfCell(in.Text(kSmtSerial), false);
  }
  // The common case first: three plain decimals in range.
  if (!(PlainNumber(in.Text(kSmtX), false, -kMaxBoardMm, kMaxBoardMm, r.x, r.xForm) &&
        PlainNumber(in.Text(kSmtY), false, -kMaxBoardMm, kMaxBoardMm, r.y, r.yForm) &&
        PlainNumber(in.Text(kSmtAngle), false, -kMaxAngle, kMaxAngle, r.angle, r.angleForm))) {
    r.x = r.y = r.angle = 0;
    if (!AllBlank(in, {kSmtX, kSmtY, kSmtAngle})) {
      r.x = in.Number(kSmtX, n[1], -kMaxBoardMm, kMaxBoardMm);
      r.y = in.Number(kSmtY, n[2], -kMaxBoardMm, kMaxBoardMm);
      r.angle = in.Number(kSmtAngle, n[3], -kMaxAngle, kMaxAngle);
    }
    r.xForm = FormOfCell(in.Text(kSmtX));
    r.yForm = FormOfCell(in.Text(kSmtY));
    r.angleForm = FormOfCell(in.Text(kSmtAngle));
  }
  r.name = in.Text(kSmtName);
  r.type = in.Text(5);
  r.package = in.Text(6);
  r.place = FlagCell(in.Text(kSmtPlace));
  r.placeWord = FlagWord(in.Text(kSmtPlace));
  r.value = in.Text(8);
  r.feeder = in.Text(kSmtFeeder);
  r.vision = FlagCell(in.Text(kSmtVision));
  r.visionWord = FlagWord(in.Text(kSmtVision));
  r.feederValue = in.Text(11);
  // A head cell is written back as it was read; one that holds no head
  // number reads as 0 (any head) and refuses nothing.
  r.head = static_cast<int>(LenientNumber(in.Text(kSmtHead), r.headForm, true));
  r.addTime = in.Text(kSmtTime);
  r.ownMark = in.Text(kSmtOwnMark);
  r.spare = in.Text(15);
}

namespace {

// The places of the first `want` TABs of `line` (fewer when it holds fewer):
// how many were found.
int FindTabs(std::string_view line, uint32_t* tabs, int want) {
  const char* const p = line.data();
  const size_t n = line.size();
  size_t i = 0;
  int k = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: each TAB is a bit of the compare's mask.
  const __m128i tab = _mm_set1_epi8('\t');
  while (k < want && i + 16 <= n) {
    auto m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), tab)));
    while (m != 0 && k < want) {
      tabs[k++] = static_cast<uint32_t>(i + static_cast<size_t>(std::countr_zero(m)));
      m &= m - 1;
    }
    i += 16;
  }
#else
  // Eight bytes at a time: the TABs among them are the zero bytes of the
  // word XOR eight TABs (the lowest such byte is found exactly; a byte above
  // a zero one may be flagged wrongly, so each one found is looked at).
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  while (k < want && i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t x = w ^ (kOnes * '\t');
    uint64_t m = (x - kOnes) & ~x & kHigh;
    while (m != 0 && k < want) {
      const size_t at = i + static_cast<size_t>(std::countr_zero(m) >> 3);
      m &= m - 1;
      if (p[at] == '\t') tabs[k++] = static_cast<uint32_t>(at);
    }
    i += 8;
  }
#endif
  for (; k < want && i < n; ++i)
    if (p[i] == '\t') tabs[k++] = static_cast<uint32_t>(i);
  return k;
}

#if defined(__SSE2__)
// The TABs among the sixteen bytes from `at` on, one bit each.
[[gnu::always_inline]] inline uint64_t TabMarks16(const char* at) {
  const __m128i tab = _mm_set1_epi8('\t');
  return static_cast<uint64_t>(static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), tab))));
}

// The first 16 places marked in the two words of bits (`lo` the first 64
// bytes, `hi` the next 64), taken in order without a branch on where they
// lie; a place not there is found at 128.
[[gnu::always_inline]] inline void TakeTabPlaces(uint64_t lo, uint64_t hi, uint32_t* tabs) {
  for (int k = 0; k < kPlacementCells; ++k) {
    const bool inLo = lo != 0;
    const uint64_t m = inLo ? lo : hi;
    tabs[k] = (inLo ? 0u : 64u) + static_cast<uint32_t>(std::countr_zero(m));
    const uint64_t rest = m & (m - 1);
    lo = inLo ? rest : 0;
    hi = inLo ? hi : rest;
  }
}

// The first 16 TABs of a line when they lie within its first 128 bytes (a
// placement line's common case), else false. The line's TABs are marked in
// two words of bits first and the 16 taken from them in as many steps,
// without a branch on where they are.
bool FindPlacementTabs(std::string_view line, uint32_t* tabs) {
  const char* const p = line.data();
  const size_t n = std::min<size_t>(line.size(), 128);
  if (n < kPlacementCells) return false;
  auto block = [p](size_t at) { return TabMarks16(p + at); };
  uint64_t bits[2] = {0, 0};
  size_t i = 0;
  for (; i + 16 <= n; i += 16) bits[i / 64] |= block(i) << (i % 64);
  if (i < n) {
    // The last bytes: the sixteen that end the first n, of which those not
    // seen yet.
    const uint64_t last = block(n - 16) >> (16 - (n - i));
    bits[i / 64] |= last << (i % 64);
  }
  TakeTabPlaces(bits[0], bits[1], tabs);
  return tabs[kPlacementCells - 1] < n;
}

// The same for a line with sixteen bytes after it that may be read: its
// TABs marked in two words held in registers, not in memory (the blocks
// of sixteen bytes read whole: a mark past the line's end comes after
// every one in it, so the 16th place lies in the line only when the line
// holds 16 TABs).
bool FindPlacementTabsRoomAfter(std::string_view line, uint32_t* tabs) {
  const char* const p = line.data();
  const size_t n = std::min<size_t>(line.size(), 128);
  if (n < kPlacementCells) return false;
  auto block = [p](size_t at) { return TabMarks16(p + at); };
  uint64_t lo = block(0), hi = 0;
  if (n > 16) lo |= block(16) << 16;
  if (n > 32) lo |= block(32) << 32;
  if (n > 48) lo |= block(48) << 48;
  if (n > 64) {
    hi = block(64);
    if (n > 80) hi |= block(80) << 16;
    if (n > 96) hi |= block(96) << 32;
    if (n > 112) hi |= block(112) << 48;
  }
  TakeTabPlaces(lo, hi, tabs);
  return tabs[kPlacementCells - 1] < n;
}
#endif

template <bool RoomAfter>
bool ReadPlainLine(std::string_view line, PlacementRecord& r, CellTextStore* store) {
  // The cells: the text before each of the first 16 TABs (what follows the
  // 16th is not read, as by the cell reader). One walk over the line finds
  // them all (its cells are short: a search per cell costs more than the
  // bytes it looks at).
  if (line.size() > UINT32_MAX) return false;
  uint32_t tabs[kPlacementCells];
#if defined(__SSE2__)
  const bool found = RoomAfter ? FindPlacementTabsRoomAfter(line, tabs) : FindPlacementTabs(line, tabs);
  if (!found)
#endif
    if (FindTabs(line, tabs, kPlacementCells) < kPlacementCells) return false;
  const char* const begin = line.data();
  auto cell = [&](int k) {
    const uint32_t from = k == 0 ? 0 : tabs[k - 1] + 1;
    return std::string_view(begin + from, tabs[k] - from);
  };
  double serial = 0;
  if (!PlainNumberHere<RoomAfter>(cell(kSmtSerial), true, 0, kMaxSerial, serial, r.serialForm, store) ||
      !PlainNumberHere<RoomAfter>(cell(kSmtX), false, -kMaxBoardMm, kMaxBoardMm, r.x, r.xForm, store) ||
      !PlainNumberHere<RoomAfter>(cell(kSmtY), false, -kMaxBoardMm, kMaxBoardMm, r.y, r.yForm, store) ||
      !PlainNumberHere<RoomAfter>(cell(kSmtAngle), false, -kMaxAngle, kMaxAngle, r.angle, r.angleForm, store))
    return false;
  r.serial = static_cast<int>(serial);
  SetCellText<RoomAfter>(r.name, cell(kSmtName), store);
  SetCellText<RoomAfter>(r.type, cell(kSmtType), store);
  SetCellText<RoomAfter>(r.package, cell(kSmtPackage), store);
  auto on = [](std::string_view t) { return t.size() >= 2 && t[0] == '1' && t[1] == '/'; };
  r.place = on(cell(kSmtPlace));
  SetCellText<RoomAfter>(r.placeWord, FlagWord(cell(kSmtPlace)), store);
  SetCellText<RoomAfter>(r.value, cell(kSmtValue), store);
  SetCellText<RoomAfter>(r.feeder.TextToSet(FeederRefHere(cell(kSmtFeeder))), cell(kSmtFeeder), store);
  r.vision = on(cell(kSmtVision));
  SetCellText<RoomAfter>(r.visionWord, FlagWord(cell(kSmtVision)), store);
  SetCellText<RoomAfter>(r.feederValue, cell(kSmtFeederValue), store);
  // The head cell: a head number read here, any other text as LenientNumber
  // reads it.
  double head = 0;
  if (PlainNumberHere<RoomAfter>(cell(kSmtHead), true, 0, static_cast<double>(kMaxSerial), head, r.headForm, store))
    r.head = static_cast<int>(head);
  else
    r.head = static_cast<int>(LenientNumber(cell(kSmtHead), r.headForm, true, store));
  SetCellText<RoomAfter>(r.addTime, cell(kSmtTime), store);
  SetCellText<RoomAfter>(r.ownMark, cell(kSmtOwnMark), store);
  SetCellText<RoomAfter>(r.spare, cell(kSmtSpare), store);
  return true;
}

}  // namespace

bool ReadPlainStoredPlacementLine(std::string_view line, PlacementRecord& r) {
  return ReadPlainLine<false>(line, r, nullptr);
}

bool ReadPlainStoredPlacementLine(std::string_view line, PlacementRecord& r, CellTextStore& store, size_t readable) {
  // The record holds the store from its first text in it on (a line that
  // turns out not to be plain leaves the record to be made afresh).
  if (r.texts.store() != &store) {
    store.Hold();
    r.texts = CellTextHold::Counted(&store);
  }
#if defined(__SSE2__)
  if (readable >= line.size() && readable - line.size() >= kPlacementLineRoomAfter)
    return ReadPlainLine<true>(line, r, &store);
#else
  (void)readable;
#endif
  return ReadPlainLine<false>(line, r, &store);
}

PlacementRecord ReadStoredPlacement(const CellReader& in) {
  PlacementRecord r;
  ReadStoredPlacementInto(in, r);
  return r;
}

void ReadStoredPlacementInto(const CellReader& in, PlacementRecord& r) {
  ReadPlacementInto(in, r);
  auto on = [](std::string_view cell) {
    const size_t slash = cell.find('/');
    return slash != std::string_view::npos && cell.substr(0, slash) == "1";
  };
  r.place = on(in.Text(kSmtPlace));
  r.vision = on(in.Text(kSmtVision));
}

namespace {

// Reads a row's fields one by one. Without `unread` a field that does not
// read refuses the line (the file readers); with it, the field keeps its
// record's 0, is marked and the first refusal is kept (the editors).
template <size_t N>
class FieldReads {
 public:
  FieldReads(std::array<bool, N>* unread, std::string* problem) : unread_(unread), problem_(problem) {}
  template <class Read>
  void operator()(size_t cell, Read read) const {
    if (!unread_) {
      read();
      return;
    }
    try {
      read();
    } catch (const platform::FileCellError& e) {
      (*unread_)[cell] = true;
      if (problem_->empty()) *problem_ = e.what();
    }
  }

 private:
  std::array<bool, N>* unread_;
  std::string* problem_;
};

void ReadDispenseInto(const CellReader& in, DispensePoint& p, const FieldReads<kDispenseCells>& field) {
  const auto& n = DispenseFieldNames();
  field(0, [&] { p.serial = static_cast<int>(in.IntegerOr(0, n[0], 0, kMaxSerial, 0)); });
  // The dot's place must be there; its height may be empty (0, the top).
  if (!AllBlank(in, {kDisX, kDisY, kDisZ})) {
    field(kDisX, [&] { p.x = in.Number(kDisX, n[1], -kMaxBoardMm, kMaxBoardMm); });
    field(kDisY, [&] { p.y = in.Number(kDisY, n[2], -kMaxBoardMm, kMaxBoardMm); });
  }
  field(kDisZ, [&] { p.z = in.NumberOr(kDisZ, n[3], -255.0, 0.0, 0); });
  p.dispense = in.Text(kDisEnable) == "Yes";
  field(5, [&] { p.valveOpen = in.NumberOr(5, n[5], 0, 65535, 0); });
  field(6, [&] { p.valveClose = in.NumberOr(6, n[6], 0, 65535, 0); });
  field(7, [&] { p.closeDelay = static_cast<int>(in.IntegerOr(7, n[7], 0, 65535, 0)); });
  field(8, [&] { p.bottomDelay = static_cast<int>(in.IntegerOr(8, n[8], 0, 65535, 0)); });
  field(9, [&] { p.suckBack = static_cast<int>(in.IntegerOr(9, n[9], 0, 65535, 0)); });
  p.note = in.Text(kDisNote);
}

void ReadDrillInto(const CellReader& in, DrillRecord& d, const FieldReads<kDrillCells>& field) {
  const auto& n = DrillFieldNames();
  field(0, [&] { d.serial = static_cast<int>(in.IntegerOr(0, n[0], 0, kMaxSerial, 0)); });
  d.name = in.Text(1);
  // The hole's place must be there; the other cells may be empty (0).
  if (AllBlank(in, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})) return;
  field(2, [&] { d.diameter = in.NumberOr(2, n[2], 0, 32, 0); });
  field(3, [&] { d.x = in.Number(3, n[3], -kMaxBoardMm, kMaxBoardMm); });
  field(4, [&] { d.y = in.Number(4, n[4], -kMaxBoardMm, kMaxBoardMm); });
  field(5, [&] { d.z = in.NumberOr(5, n[5], -100, 0, 0); });
  field(6, [&] { d.depth = in.NumberOr(6, n[6], 0, 100, 0); });
  field(7, [&] { d.feed = in.NumberOr(7, n[7], 0, 100, 0); });
  field(8, [&] { d.lift = in.NumberOr(8, n[8], 0, 100, 0); });
  field(9, [&] { d.liftToTop = in.IntegerOr(9, n[9], 0, 1, 0) != 0; });
  field(10, [&] { d.feedStart = static_cast<int>(in.IntegerOr(10, n[10], 1, 255, 0)); });
  field(11, [&] { d.feedRun = static_cast<int>(in.IntegerOr(11, n[11], 1, 255, 0)); });
  field(12, [&] { d.liftStart = static_cast<int>(in.IntegerOr(12, n[12], 1, 255, 0)); });
  field(13, [&] { d.liftRun = static_cast<int>(in.IntegerOr(13, n[13], 1, 255, 0)); });
}

}  // namespace

DispensePoint ReadDispensePoint(const CellReader& in) {
  DispensePoint p;
  ReadDispenseInto(in, p, FieldReads<kDispenseCells>(nullptr, nullptr));
  return p;
}

DrillRecord ReadDrillRecord(const CellReader& in) {
  DrillRecord d;
  ReadDrillInto(in, d, FieldReads<kDrillCells>(nullptr, nullptr));
  return d;
}

namespace {

// A number cell of a dispensing point or drill row: an integer or not, and
// its field's range as the side file's reader reads it.
struct NumberSpec {
  bool integer = false;
  double lo = 0, hi = 0;
};
constexpr double kMaxSerialD = static_cast<double>(kMaxSerial);

NumberSpec DispenseSpec(int k) {
  switch (k) {
    case kDisSerial: return {true, 0, kMaxSerialD};
    case kDisX: case kDisY: return {false, -kMaxBoardMm, kMaxBoardMm};
    case kDisZ: return {false, -255, 0};
    case kDisValveOpen: case kDisValveClose: return {false, 0, 65535};
    default: return {true, 0, 65535};
  }
}

NumberSpec DrillSpec(int k) {
  switch (k) {
    case kDrillSerial: return {true, 0, kMaxSerialD};
    case kDrillDiameter: return {false, 0, 32};
    case kDrillX: case kDrillY: return {false, -kMaxBoardMm, kMaxBoardMm};
    case kDrillZ: return {false, -100, 0};
    case kDrillDepth: case kDrillFeed: case kDrillLift: return {false, 0, 100};
    case kDrillLiftToTop: return {true, 0, 1};
    default: return {true, 1, 255};
  }
}

bool IsDispenseNumber(int k) { return k >= 0 && k < kDisNote && k != kDisEnable; }
bool IsDrillNumber(int k) { return k >= 0 && k <= kDrillLiftRun && k != kDrillName; }

double DispenseValue(const DispensePoint& p, int k) {
  switch (k) {
    case kDisSerial: return p.serial;
    case kDisX: return p.x;
    case kDisY: return p.y;
    case kDisZ: return p.z;
    case kDisValveOpen: return p.valveOpen;
    case kDisValveClose: return p.valveClose;
    case kDisCloseDelay: return p.closeDelay;
    case kDisBottomDelay: return p.bottomDelay;
    default: return p.suckBack;
  }
}

void SetDispenseValue(DispensePoint& p, int k, double v) {
  switch (k) {
    case kDisSerial: p.serial = static_cast<int>(v); return;
    case kDisX: p.x = v; return;
    case kDisY: p.y = v; return;
    case kDisZ: p.z = v; return;
    case kDisValveOpen: p.valveOpen = v; return;
    case kDisValveClose: p.valveClose = v; return;
    case kDisCloseDelay: p.closeDelay = static_cast<int>(v); return;
    case kDisBottomDelay: p.bottomDelay = static_cast<int>(v); return;
    default: p.suckBack = static_cast<int>(v); return;
  }
}

double DrillValue(const DrillRecord& d, int k) {
  switch (k) {
    case kDrillSerial: return d.serial;
    case kDrillDiameter: return d.diameter;
    case kDrillX: return d.x;
    case kDrillY: return d.y;
    case kDrillZ: return d.z;
    case kDrillDepth: return d.depth;
    case kDrillFeed: return d.feed;
    case kDrillLift: return d.lift;
    case kDrillLiftToTop: return d.liftToTop ? 1 : 0;
    case kDrillFeedStart: return d.feedStart;
    case kDrillFeedRun: return d.feedRun;
    case kDrillLiftStart: return d.liftStart;
    default: return d.liftRun;
  }
}

void SetDrillValue(DrillRecord& d, int k, double v) {
  switch (k) {
    case kDrillSerial: d.serial = static_cast<int>(v); return;
    case kDrillDiameter: d.diameter = v; return;
    case kDrillX: d.x = v; return;
    case kDrillY: d.y = v; return;
    case kDrillZ: d.z = v; return;
    case kDrillDepth: d.depth = v; return;
    case kDrillFeed: d.feed = v; return;
    case kDrillLift: d.lift = v; return;
    case kDrillLiftToTop: d.liftToTop = v != 0; return;
    case kDrillFeedStart: d.feedStart = static_cast<int>(v); return;
    case kDrillFeedRun: d.feedRun = static_cast<int>(v); return;
    case kDrillLiftStart: d.liftStart = static_cast<int>(v); return;
    default: d.liftRun = static_cast<int>(v); return;
  }
}

// The value of a number cell set from `text`, its spelling in `form`: a
// plain decimal in range keeps its digits; any other text is kept as it is
// and reads as the number it is (in range), else as 0.
double SetNumberCell(CellForm& form, std::string_view text, const NumberSpec& s) {
  double v = 0;
  if (PlainNumber(text, s.integer, s.lo, s.hi, v, form)) return v;
  form.decimals = CellForm::kAsRead;
  form.text = text;
  form.readBits = 0;
  if (s.integer) {
    if (auto n = platform::ParseCellInteger(text, static_cast<long long>(s.lo), static_cast<long long>(s.hi)))
      return static_cast<double>(*n);
    return 0;
  }
  if (auto n = platform::ParseCellNumber(text, s.lo, s.hi)) return *n;
  return 0;
}

// A number cell still holding the plain decimal it was set from, whose
// value therefore is the one the reader gives its text, in its range.
bool PlainAsSet(const CellForm& f, double v) { return f.decimals >= 0 && f.TextFor(v) != nullptr; }

bool DispensePlain(const DispensePoint& p) {
  for (int k = 0; k < kDisNote; ++k)
    if (IsDispenseNumber(k) && !PlainAsSet(p.forms[static_cast<size_t>(k)], DispenseValue(p, k))) return false;
  return true;
}

bool DrillPlain(const DrillRecord& d) {
  for (int k = 0; k <= kDrillLiftRun; ++k)
    if (IsDrillNumber(k) && !PlainAsSet(d.forms[static_cast<size_t>(k)], DrillValue(d, k))) return false;
  return true;
}

void AppendDispenseCell(std::string& out, const DispensePoint& p, int k) {
  if (IsDispenseNumber(k)) AppendCellNumber(out, DispenseValue(p, k), p.forms[static_cast<size_t>(k)]);
  else if (k == kDisEnable) out += p.dispenseWord.view();
  else if (k == kDisNote) out += p.note;
  else if (k > kDisNote && k < kDispenseCells) out += p.spare[static_cast<size_t>(k - kDisNote - 1)].view();
}

void AppendDrillCell(std::string& out, const DrillRecord& d, int k) {
  if (IsDrillNumber(k)) AppendCellNumber(out, DrillValue(d, k), d.forms[static_cast<size_t>(k)]);
  else if (k == kDrillName) out += d.name;
  else if (k == kDrillLiftRun + 1) out += d.spare.view();
}

// The record's cells as the reader reads them.
template <int N, class Record, class Append>
struct CellsOf {
  std::array<std::string, N> texts;
  std::vector<std::string_view> views;
  CellsOf(const Record& r, Append append) : views(N) {
    for (int k = 0; k < N; ++k) {
      append(texts[static_cast<size_t>(k)], r, k);
      views[static_cast<size_t>(k)] = texts[static_cast<size_t>(k)];
    }
  }
};
using DispenseCells = CellsOf<kDispenseCells, DispensePoint, void (*)(std::string&, const DispensePoint&, int)>;
using DrillCells = CellsOf<kDrillCells, DrillRecord, void (*)(std::string&, const DrillRecord&, int)>;

}  // namespace

std::string DispenseCell(const DispensePoint& p, int k) {
  std::string s;
  AppendDispenseCell(s, p, k);
  return s;
}

std::string DrillCell(const DrillRecord& d, int k) {
  std::string s;
  AppendDrillCell(s, d, k);
  return s;
}

void AppendDispenseLine(std::string& out, const DispensePoint& p) {
  // A line of the usual length put together on the stack and appended at once.
  char line[kLineRoom];
  LineBytes b{line, line + kLineRoom};
  const auto& f = p.forms;
  static_assert(kDispenseCells - kDisNote - 1 == 4, "four spare cells after the note");
  if (b.Number(p.serial, f[kDisSerial]) && b.Number(p.x, f[kDisX]) && b.Number(p.y, f[kDisY]) &&
      b.Number(p.z, f[kDisZ]) && b.Text(p.dispenseWord) && b.Number(p.valveOpen, f[kDisValveOpen]) &&
      b.Number(p.valveClose, f[kDisValveClose]) && b.Number(p.closeDelay, f[kDisCloseDelay]) &&
      b.Number(p.bottomDelay, f[kDisBottomDelay]) && b.Number(p.suckBack, f[kDisSuckBack]) && b.Plain(p.note) &&
      b.Text(p.spare[0]) && b.Text(p.spare[1]) && b.Text(p.spare[2]) && b.Text(p.spare[3])) {
    out.append(line, static_cast<size_t>(b.p - line));
    return;
  }
  for (int k = 0; k < kDispenseCells; ++k) {
    AppendDispenseCell(out, p, k);
    out += '\t';
  }
}

void AppendDrillLine(std::string& out, const DrillRecord& d) {
  for (int k = 0; k < kDrillCells; ++k) {
    AppendDrillCell(out, d, k);
    out += '\t';
  }
}

std::string DispenseLine(const DispensePoint& p) {
  std::string s;
  AppendDispenseLine(s, p);
  return s;
}

std::string DrillLine(const DrillRecord& d) {
  std::string s;
  AppendDrillLine(s, d);
  return s;
}

void SetDispenseCell(DispensePoint& p, int k, std::string_view text) {
  if (IsDispenseNumber(k)) {
    SetDispenseValue(p, k, SetNumberCell(p.forms[static_cast<size_t>(k)], text, DispenseSpec(k)));
  } else if (k == kDisEnable) {
    p.dispenseWord = text;
    p.dispense = text == "Yes";
  } else if (k == kDisNote) {
    p.note.assign(text);
  } else if (k > kDisNote && k < kDispenseCells) {
    p.spare[static_cast<size_t>(k - kDisNote - 1)] = text;
  }
}

void SetDrillCell(DrillRecord& d, int k, std::string_view text) {
  if (IsDrillNumber(k)) SetDrillValue(d, k, SetNumberCell(d.forms[static_cast<size_t>(k)], text, DrillSpec(k)));
  else if (k == kDrillName) d.name.assign(text);
  else if (k == kDrillLiftRun + 1) d.spare = text;
}

namespace {

// Calls `set(k, cell)` for the cells before each of the line's first
// `cells` TABs, then with "" for the cells the line does not reach.
template <class Set>
void EachLineCell(std::string_view line, int cells, Set set) {
  int k = 0;
  size_t start = 0;
  // The cells are short: looked at byte by byte (a search per cell costs
  // more than the bytes it looks at).
  const char* const p = line.data();
  for (size_t i = 0; i < line.size() && k < cells; ++i) {
    if (p[i] != '\t') continue;
    set(k++, line.substr(start, i - start));
    start = i + 1;
  }
  for (; k < cells; ++k) set(k, std::string_view());
}

}  // namespace

DispensePoint DispenseFromLine(std::string_view line) {
  DispensePoint p;
  SetDispenseCells(p, line);
  return p;
}

DrillRecord DrillFromLine(std::string_view line) {
  DrillRecord d;
  SetDrillCells(d, line);
  return d;
}

void SetDispenseCells(DispensePoint& p, std::string_view line) {
  EachLineCell(line, kDispenseCells, [&](int k, std::string_view t) { SetDispenseCell(p, k, t); });
}

void SetDrillCells(DrillRecord& d, std::string_view line) {
  EachLineCell(line, kDrillCells, [&](int k, std::string_view t) { SetDrillCell(d, k, t); });
}

bool ReadPlainDispenseLine(std::string_view line, DispensePoint& p) {
  // The cells before the first 15 TABs, found in one walk (text after the
  // 15th is no cell, as for SetDispenseCells).
  if (line.size() > UINT32_MAX) return false;
  uint32_t tabs[kDispenseCells];
  if (FindTabs(line, tabs, kDispenseCells) < kDispenseCells) return false;
  const char* const begin = line.data();
  auto cell = [&](int k) {
    const uint32_t from = k == 0 ? 0 : tabs[k - 1] + 1;
    return std::string_view(begin + from, tabs[k] - from);
  };
  for (int k = 0; k < kDisNote; ++k) {
    if (!IsDispenseNumber(k)) continue;
    const NumberSpec s = DispenseSpec(k);
    double v = 0;
    if (!PlainNumberHere(cell(k), s.integer, s.lo, s.hi, v, p.forms[static_cast<size_t>(k)], nullptr)) return false;
    SetDispenseValue(p, k, v);
  }
  const std::string_view word = cell(kDisEnable);
  p.dispenseWord = word;
  p.dispense = word == "Yes";
  p.note.assign(cell(kDisNote));
  for (int k = kDisNote + 1; k < kDispenseCells; ++k) p.spare[static_cast<size_t>(k - kDisNote - 1)] = cell(k);
  return true;
}

DispensePoint TakeDispensePoint(const DispensePoint& shown, int line) {
  DispensePoint r = shown;
  // The list's reader takes the flag from the word it shows.
  r.dispense = shown.dispenseWord == "Yes";
  if (DispensePlain(shown)) return r;
  const DispenseCells cells(shown, AppendDispenseCell);
  const DispensePoint read = ReadDispensePoint(CellReader("dispensing list", line, cells.views));
  for (int k = 0; k < kDisNote; ++k)
    if (IsDispenseNumber(k)) SetDispenseValue(r, k, DispenseValue(read, k));
  return r;
}

DrillRecord TakeDrillRecord(const DrillRecord& shown, int line) {
  if (DrillPlain(shown)) return shown;
  DrillRecord r = shown;
  const DrillCells cells(shown, AppendDrillCell);
  const DrillRecord read = ReadDrillRecord(CellReader("drill list", line, cells.views));
  for (int k = 0; k <= kDrillLiftRun; ++k)
    if (IsDrillNumber(k)) SetDrillValue(r, k, DrillValue(read, k));
  return r;
}

DispenseRowRecord ReadDispenseRow(const DispensePoint& shown, int line) {
  DispenseRowRecord r;
  if (DispensePlain(shown)) {
    r.point = shown;
    r.point.dispense = shown.dispenseWord == "Yes";
    return r;
  }
  const DispenseCells cells(shown, AppendDispenseCell);
  ReadDispenseInto(CellReader("dispensing list", line, cells.views), r.point, FieldReads(&r.unread, &r.problem));
  return r;
}

DrillRowRecord ReadDrillRow(const DrillRecord& shown, int line) {
  DrillRowRecord r;
  if (DrillPlain(shown)) {
    r.drill = shown;
    return r;
  }
  const DrillCells cells(shown, AppendDrillCell);
  ReadDrillInto(CellReader("drill list", line, cells.views), r.drill, FieldReads(&r.unread, &r.problem));
  return r;
}

RowPoint DispenseRowPoint(const DispensePoint& p, int line) {
  if (PlainAsSet(p.forms[kDisX], p.x) && PlainAsSet(p.forms[kDisY], p.y)) return {p.x, p.y};
  ListRow row(kDispenseCells);
  row.cells[kDisX] = DispenseCell(p, kDisX);
  row.cells[kDisY] = DispenseCell(p, kDisY);
  return ReadRowPoint(RowKind::Dispense, row, line);
}

RowPoint DrillRowPoint(const DrillRecord& d, int line) {
  if (PlainAsSet(d.forms[kDrillX], d.x) && PlainAsSet(d.forms[kDrillY], d.y)) return {d.x, d.y};
  ListRow row(kDrillCells);
  row.cells[kDrillX] = DrillCell(d, kDrillX);
  row.cells[kDrillY] = DrillCell(d, kDrillY);
  return ReadRowPoint(RowKind::Drill, row, line);
}

namespace {

// A field is written when the operator touched it, or when its cell read
// and the value is not the one it held.
template <size_t N, size_t Cells>
std::array<bool, N> FieldsToWrite(const std::array<bool, Cells>& unread, const std::array<bool, N>& touched,
                                  const std::array<bool, N>& differs) {
  std::array<bool, N> out{};
  for (size_t k = 0; k < N; ++k) out[k] = touched[k] || (!unread[k] && differs[k]);
  return out;
}

}  // namespace

std::array<bool, 11> DispenseFieldsToWrite(const DispenseRowRecord& held, const DispensePoint& e,
                                           const std::array<bool, 11>& touched) {
  const DispensePoint& p = held.point;
  const std::array<bool, 11> differs = {p.serial != e.serial,         p.x != e.x,
                                        p.y != e.y,                   p.z != e.z,
                                        p.dispense != e.dispense,     p.valveOpen != e.valveOpen,
                                        p.valveClose != e.valveClose, p.closeDelay != e.closeDelay,
                                        p.bottomDelay != e.bottomDelay, p.suckBack != e.suckBack,
                                        p.note != e.note};
  return FieldsToWrite(held.unread, touched, differs);
}

std::array<bool, 14> DrillFieldsToWrite(const DrillRowRecord& held, const DrillRecord& e,
                                        const std::array<bool, 14>& touched) {
  const DrillRecord& d = held.drill;
  const std::array<bool, 14> differs = {d.serial != e.serial,       d.name != e.name,
                                        d.diameter != e.diameter,   d.x != e.x,
                                        d.y != e.y,                 d.z != e.z,
                                        d.depth != e.depth,         d.feed != e.feed,
                                        d.lift != e.lift,           d.liftToTop != e.liftToTop,
                                        d.feedStart != e.feedStart, d.feedRun != e.feedRun,
                                        d.liftStart != e.liftStart, d.liftRun != e.liftRun};
  return FieldsToWrite(held.unread, touched, differs);
}

void WriteDispenseFields(DispensePoint& r, const DispensePoint& p, const std::array<bool, 11>& fl) {
  if (fl[0]) SetDispenseCell(r, kDisSerial, std::to_string(p.serial));
  if (fl[1]) SetDispenseCell(r, kDisX, FormatG(p.x));
  if (fl[2]) SetDispenseCell(r, kDisY, FormatG(p.y));
  if (fl[3]) SetDispenseCell(r, kDisZ, FormatG(p.z));
  if (fl[4]) SetDispenseCell(r, kDisEnable, p.dispense ? "Yes" : "No");
  if (fl[5]) SetDispenseCell(r, kDisValveOpen, FormatG(p.valveOpen));
  if (fl[6]) SetDispenseCell(r, kDisValveClose, FormatG(p.valveClose));
  if (fl[7]) SetDispenseCell(r, kDisCloseDelay, std::to_string(p.closeDelay));
  if (fl[8]) SetDispenseCell(r, kDisBottomDelay, std::to_string(p.bottomDelay));
  if (fl[9]) SetDispenseCell(r, kDisSuckBack, std::to_string(p.suckBack));
  if (fl[10]) SetDispenseCell(r, kDisNote, p.note);
}

void WriteDrillFields(DrillRecord& r, const DrillRecord& d, const std::array<bool, 14>& fl) {
  if (fl[0]) SetDrillCell(r, kDrillSerial, std::to_string(d.serial));
  if (fl[1]) SetDrillCell(r, kDrillName, d.name);
  const double v[7] = {d.diameter, d.x, d.y, d.z, d.depth, d.feed, d.lift};
  for (int i = 0; i < 7; ++i)
    if (fl[static_cast<size_t>(i + 2)]) SetDrillCell(r, i + 2, FormatG(v[i]));
  const int n[5] = {d.liftToTop ? 1 : 0, d.feedStart, d.feedRun, d.liftStart, d.liftRun};
  for (int i = 0; i < 5; ++i)
    if (fl[static_cast<size_t>(i + 9)]) SetDrillCell(r, i + 9, std::to_string(n[i]));
}

PlacementRecord PlacementFromCells(const std::vector<std::string>& cells, std::string_view file, int line) {
  const auto views = ViewsOf(cells);
  return ReadPlacement(CellReader(file, line, views));
}

namespace {

template <class Record, class Read>
std::vector<Record> RecordsOf(const std::vector<ListRow>& rows, std::string& refusal, std::string_view list, Read read) {
  refusal.clear();
  std::vector<Record> out;
  out.reserve(rows.size());
  std::vector<std::string_view> views;
  try {
    for (size_t i = 0; i < rows.size(); ++i) {
      views.assign(rows[i].cells.begin(), rows[i].cells.end());
      out.push_back(read(CellReader(list, static_cast<int>(i + 1), views)));
    }
  } catch (const platform::FileCellError& e) {
    refusal = e.what();
    out.clear();
  }
  return out;
}

}  // namespace

std::vector<PlacementRecord> PlacementRecordsOf(const std::vector<ListRow>& rows, std::string& refusal) {
  return RecordsOf<PlacementRecord>(rows, refusal, "placement list", ReadPlacement);
}

void CheckDispenseLines(const std::vector<std::string>& lines, std::string_view file) {
  std::vector<std::string_view> cells;
  for (size_t i = 0; i < lines.size(); ++i) {
    platform::SplitTabCellViews(lines[i], cells);
    ReadDispensePoint(CellReader(file, static_cast<int>(i + 1), cells));
  }
}

void CheckDrillLines(const std::vector<std::string>& lines, std::string_view file) {
  std::vector<std::string_view> cells;
  for (size_t i = 0; i < lines.size(); ++i) {
    platform::SplitTabCellViews(lines[i], cells);
    ReadDrillRecord(CellReader(file, static_cast<int>(i + 1), cells));
  }
}

void CheckDispenseLine(const DispensePoint& read, std::string_view line, std::string_view file, int lineNumber) {
  // Every number cell plain and in its field's range: the reader takes it.
  if (DispensePlain(read)) return;
  std::vector<std::string_view> cells;
  platform::SplitTabCellViews(line, cells);
  ReadDispensePoint(CellReader(file, lineNumber, cells));
}

void CheckDrillLine(const DrillRecord& read, std::string_view line, std::string_view file, int lineNumber) {
  if (DrillPlain(read)) return;
  std::vector<std::string_view> cells;
  platform::SplitTabCellViews(line, cells);
  ReadDrillRecord(CellReader(file, lineNumber, cells));
}

void CheckLampRows(const std::vector<std::string>& rows, std::string_view file) {
  std::vector<std::string_view> cells;
  for (size_t i = 0; i < rows.size(); ++i) {
    platform::SplitTabCellViews(rows[i], cells);
    const CellReader in(file, static_cast<int>(i + 1), cells);
    if (Blank(in.Text(1))) continue;
    bool valuesBlank = true;  // a row named but never filled in
    for (size_t c = 3; c <= 34 && valuesBlank; ++c) valuesBlank = Blank(in.Text(c));
    in.IntegerOr(2, "check", 0, 1000, 0);
    if (valuesBlank) continue;
    in.Number(3, "Mark X", -kMaxBoardMm, kMaxBoardMm);
    in.Number(4, "Mark Y", -kMaxBoardMm, kMaxBoardMm);
    in.Integer(5, "offset X", -2'000'000'000LL, 2'000'000'000LL);
    in.Integer(6, "offset Y", -2'000'000'000LL, 2'000'000'000LL);
    in.Number(7, "LED X", -kMaxBoardMm, kMaxBoardMm);
    in.Number(8, "LED Y", -kMaxBoardMm, kMaxBoardMm);
    in.Number(9, "camera X", -kMaxBoardMm, kMaxBoardMm);
    in.Number(10, "camera Y", -kMaxBoardMm, kMaxBoardMm);
    in.Number(11, "Z", -3, 3);
    in.Integer(12, "start speed", 1, 255);
    in.Integer(13, "run speed", 1, 255);
    static const char* dots[3] = {"red glue", "silver glue 1", "silver glue 2"};
    for (size_t g = 0; g < 3; ++g) {
      const size_t b = 14 + 7 * g;
      const std::string d = dots[g];
      in.Number(b, d + " X", -kMaxBoardMm, kMaxBoardMm);
      in.Number(b + 1, d + " Y", -kMaxBoardMm, kMaxBoardMm);
      in.Number(b + 2, d + " height", -100, 0);
      in.Number(b + 3, d + " valve open", -100, 0);
      in.Integer(b + 4, d + " bottom delay", 0, 10000);
      in.Number(b + 5, d + " valve close", 0, 100);
      in.Integer(b + 6, d + " close delay", 0, 10000);
    }
  }
}

}  // namespace smt::job
