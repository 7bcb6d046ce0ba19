#pragma once
// The text of one cell of a work record, in eight bytes: up to seven bytes
// held in place, a longer text in a block of its own or, for a record read
// from a job file, in the text store of its board (see CellTextStore). A
// cell compares with and converts to std::string_view and std::string and
// is assigned from any text; a cell copied or moved on its own always holds
// its text itself. Only a record, which keeps its board's store alive,
// copies its cells as they are (ShareFrom).
#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "job/CellTextRoom.h"
#include "platform/LargeBlock.h"

namespace smt::job {

static_assert(std::endian::native == std::endian::little, "cells keep short texts in the word's low bytes");

class CellText {
 public:
  CellText() noexcept = default;
  CellText(std::string_view t) { Set(t); }         // NOLINT: assigned from any text
  CellText(const std::string& t) { Set(t); }       // NOLINT
  CellText(const char* t) { Set(std::string_view(t)); }  // NOLINT
  CellText(const CellText& o) { Set(o.view()); }
  // A text of at most kInPlace bytes known when the program is built (a
  // record's default words): its cell made without a call.
  struct InPlaceText {
    uint64_t bits;
  };
  static consteval InPlaceText Short(std::string_view t) {
    if (t.size() > 7) throw "a text held in place has at most seven bytes";
    uint64_t b = 0;
    for (size_t i = 0; i < t.size(); ++i) b |= uint64_t{static_cast<unsigned char>(t[i])} << (8 * i);
    return {t.empty() ? 0 : b | (uint64_t{0x80} | t.size()) << 56};
  }
  constexpr CellText(InPlaceText t) noexcept : bits_(t.bits) {}  // NOLINT: a text known when built
  // A cell of a record copied as records copy theirs (see ShareFrom): a
  // text in a store is not copied.
  struct Shared {};
  CellText(Shared, const CellText& o) {
    if (o.Owned()) Set(o.view());
    else bits_ = o.bits_;
  }
  CellText(CellText&& o) { TakeFrom(o); }
  ~CellText() { Free(); }
  CellText& operator=(const CellText& o) {
    if (this != &o) assign(o.view());
    return *this;
  }
  CellText& operator=(CellText&& o) {
    if (this != &o) {
      Free();
      TakeFrom(o);
    }
    return *this;
  }
  CellText& operator=(std::string_view t) { return assign(t); }
  CellText& operator=(const std::string& t) { return assign(t); }
  CellText& operator=(const char* t) { return assign(std::string_view(t)); }
  CellText& assign(std::string_view t) {
    // The text may be this cell's own.
    CellText n(t);
    Free();
    bits_ = n.bits_;
    n.bits_ = 0;
    return *this;
  }
  void clear() noexcept {
    Free();
    bits_ = 0;
  }

  size_t size() const noexcept {
    if (bits_ >> 63) return static_cast<size_t>((bits_ >> 56) & 7);
    if (bits_ == 0) return 0;
    uint32_t n;
    std::memcpy(&n, Block(), 4);
    return n;
  }
  bool empty() const noexcept { return bits_ == 0; }
  const char* data() const noexcept {
    if (bits_ >> 63) return reinterpret_cast<const char*>(&bits_);
    if (bits_ == 0) return "";
    return Block() + 4;
  }
  std::string_view view() const noexcept { return std::string_view(data(), size()); }
  // Copies the text to `out`, which has room for at least eight bytes and
  // for size(); returns size(). A text held in place is copied as its whole
  // word (the bytes after the text are not part of it); a longer one in
  // loads that may overlap, nothing read outside its bytes.
  [[gnu::always_inline]] size_t CopyTo(char* out) const noexcept {
    if (bits_ >> 63) {
      std::memcpy(out, &bits_, 8);
      return static_cast<size_t>((bits_ >> 56) & 7);
    }
    if (bits_ == 0) return 0;
    const char* b = Block();
    uint32_t n;
    std::memcpy(&n, b, 4);
    b += 4;
    if (n < 8) {
      std::memcpy(out, b, n);
    } else if (n <= 16) {
      std::memcpy(out, b, 8);
      std::memcpy(out + n - 8, b + n - 8, 8);
    } else {
      size_t i = 0;
      for (; i + 16 <= n; i += 16) std::memcpy(out + i, b + i, 16);
      if (i < n) std::memcpy(out + n - 16, b + n - 16, 16);
    }
    return n;
  }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  operator std::string() const { return str(); }                 // NOLINT
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_t i) const noexcept { return data()[i]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }
  size_t find(std::string_view s, size_t from = 0) const noexcept { return view().find(s, from); }
  size_t find(char c, size_t from = 0) const noexcept { return view().find(c, from); }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  std::string_view substr(size_t pos, size_t n = std::string_view::npos) const { return view().substr(pos, n); }

  // The same word holds the same text (a record and its shown copy share
  // their stored texts); two texts held in place differ when their words do.
  friend bool operator==(const CellText& a, const CellText& b) noexcept {
    if (a.bits_ == b.bits_) return true;
    if ((a.bits_ & b.bits_) >> 63) return false;
    return a.view() == b.view();
  }
  friend bool operator==(const CellText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const CellText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const CellText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const CellText& a, const CellText& b) noexcept { return a.view() <=> b.view(); }
  friend std::strong_ordering operator<=>(const CellText& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend std::string operator+(const CellText& a, std::string_view b) { return a.str().append(b); }
  friend std::string operator+(std::string_view a, const CellText& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const std::string& a, const CellText& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const char* a, const CellText& b) { return std::string(a).append(b.view()); }

  // A text of at most seven bytes is held in place.
  static constexpr size_t kInPlace = 7;
  // The length word and the bytes of a text as a store holds it.
  static constexpr size_t StoredBytes(size_t n) { return (4 + n + 3) & ~size_t{3}; }
  // Writes the stored form of `t` at `at` (4-byte aligned, StoredBytes room).
  static void PutStored(char* at, std::string_view t) noexcept {
    const auto n = static_cast<uint32_t>(t.size());
    std::memcpy(at, &n, 4);
    std::memcpy(at + 4, t.data(), t.size());
  }
  // A text of more than kInPlace bytes written by PutStored in a store that
  // outlives this cell (the record's board store).
  void SetStored(const char* at) noexcept {
    Free();
    bits_ = reinterpret_cast<uintptr_t>(at);
  }
  // A text of at most kInPlace bytes.
  [[gnu::always_inline]] void SetInPlace(std::string_view t) noexcept {
    Free();
    bits_ = t.empty() ? 0 : InPlaceBits(t.data(), t.size()) | (uint64_t{0x80} | t.size()) << 56;
  }
  // The same for a text of at most kInPlace bytes in a buffer where the
  // eight bytes from its first on may all be read (the bytes after the
  // text are not kept): one load and a mask, no branch on its length.
  [[gnu::always_inline]] void SetInPlaceFromWord(std::string_view t) noexcept {
    Free();
    const size_t n = t.size();
    uint64_t w;
    std::memcpy(&w, t.data(), 8);
    const uint64_t kept = w & ((uint64_t{1} << (8 * n)) - 1);
    bits_ = n == 0 ? 0 : kept | (uint64_t{0x80} | n) << 56;
  }
  // This cell holds what `o` holds; a text in a store is not copied (the
  // record this cell belongs to keeps the same store as `o`'s).
  void ShareFrom(const CellText& o) {
    if (this == &o) return;
    if (o.Owned()) {
      assign(o.view());
      return;
    }
    Free();
    bits_ = o.bits_;
  }
  // Moves what `o` holds; `o` is left empty.
  void ShareMove(CellText& o) noexcept {
    if (this == &o) return;
    Free();
    bits_ = o.bits_;
    o.bits_ = 0;
  }

 private:
  // The bytes of a text of 1..7 bytes as the low bytes of a word, read in
  // two loads that may overlap (no byte past the text is read).
  [[gnu::always_inline]] static uint64_t InPlaceBits(const char* p, size_t n) noexcept {
    if (n >= 4) {
      uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      return uint64_t{lo} | uint64_t{hi} << (8 * (n - 4));
    }
    if (n >= 2) {
      uint16_t lo, hi;
      std::memcpy(&lo, p, 2);
      std::memcpy(&hi, p + n - 2, 2);
      return uint64_t{lo} | uint64_t{hi} << (8 * (n - 2));
    }
    return static_cast<unsigned char>(p[0]);
  }
  bool Owned() const noexcept { return !(bits_ >> 63) && (bits_ & 1); }
  bool Stored() const noexcept { return bits_ != 0 && !(bits_ >> 63) && !(bits_ & 1); }
  const char* Block() const noexcept { return reinterpret_cast<const char*>(static_cast<uintptr_t>(bits_ & ~uint64_t{1})); }
  void Set(std::string_view t) {
    if (t.size() <= kInPlace) {
      SetInPlace(t);
      return;
    }
    if (t.size() > UINT32_MAX - 8) throw std::length_error("cell text too long");
    char* b = static_cast<char*>(::operator new(StoredBytes(t.size())));
    PutStored(b, t);
    bits_ = reinterpret_cast<uintptr_t>(b) | 1;
  }
  [[gnu::always_inline]] void Free() noexcept {
    if (Owned()) ::operator delete(const_cast<char*>(Block()));
  }
  // A text in a store is copied: a cell on its own does not keep a store.
  void TakeFrom(CellText& o) {
    if (o.Stored()) {
      Set(o.view());
      return;
    }
    bits_ = o.bits_;
    o.bits_ = 0;
  }

  uint64_t bits_ = 0;
};

// The texts of a board's records read from the job file: blocks filled one
// after the other, freed when the last record holding them is. Records add
// and drop their holds (a count shared by the threads that copy records).
class CellTextStore {
 public:
  // A store whose blocks are cut from `room` while it has room (held by
  // the store until it goes), from the heap without one.
  static CellTextStore* Make(CellTextRoom* room = nullptr) { return new CellTextStore(room); }
  void Hold(size_t n = 1) noexcept { holds_.fetch_add(n, std::memory_order_relaxed); }
  void Drop(size_t n = 1) noexcept {
    if (holds_.fetch_sub(n, std::memory_order_acq_rel) == n) delete this;
  }
  // Room for the stored form of `t` (more than CellText::kInPlace bytes).
  const char* Put(std::string_view t) {
    const size_t need = CellText::StoredBytes(t.size());
    if (need > left_) Grow(need);
    char* at = next_;
    CellText::PutStored(at, t);
    next_ += need;
    left_ -= need;
    return at;
  }

 private:
  explicit CellTextStore(CellTextRoom* room) noexcept : room_(room) {
    if (room_) room_->Hold();
  }
  ~CellTextStore() {
    if (room_) room_->Drop();
  }
  void Grow(size_t need) {
    if (room_) {
      // Pieces of the room double from 16 KiB up to 256 KiB: the texts of
      // the boards read together lie close, a store wastes little of it.
      const size_t piece = std::max(last_ == 0 ? size_t{16} << 10 : std::min(last_ * 2, size_t{256} << 10), need);
      if (char* p = room_->Take(piece)) {
        last_ = piece;
        next_ = p;
        left_ = piece;
        return;
      }
    }
    // Blocks double up to 2 MiB (whole huge pages, see LargeBlock.h).
    size_t size = last_ == 0 ? size_t{64} << 10 : std::min(last_ * 2, platform::kHugePageSize);
    size = std::max(size, need);
    blocks_.push_back(platform::NewByteBlock(size));
    last_ = size;
    next_ = reinterpret_cast<char*>(blocks_.back().get());
    left_ = size;
  }
  CellTextRoom* const room_;
  std::atomic<size_t> holds_{0};
  std::vector<platform::ByteBlock> blocks_;
  size_t last_ = 0;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// Holds counted on a store at once for `all` records: those not given out
// (`given`, counted by the caller as each record takes one) are dropped when
// this goes, also when a copy or a read throws on the way.
struct CellTextHoldsLeft {
  CellTextStore* store;
  size_t all;
  const size_t& given;
  ~CellTextHoldsLeft() {
    if (all > given) store->Drop(all - given);
  }
};

// A record's hold on its board's store (none for a record made in code).
// Holds compare equal: they are no part of a record's value.
class CellTextHold {
 public:
  CellTextHold() noexcept = default;
  // Takes a hold the caller has already counted.
  static CellTextHold Counted(CellTextStore* s) noexcept {
    CellTextHold h;
    h.store_ = s;
    return h;
  }
  CellTextHold(const CellTextHold& o) noexcept : store_(o.store_) {
    if (store_) store_->Hold();
  }
  CellTextHold(CellTextHold&& o) noexcept : store_(o.store_) { o.store_ = nullptr; }
  CellTextHold& operator=(const CellTextHold& o) noexcept {
    if (o.store_) o.store_->Hold();
    if (store_) store_->Drop();
    store_ = o.store_;
    return *this;
  }
  CellTextHold& operator=(CellTextHold&& o) noexcept {
    if (this != &o) {
      if (store_) store_->Drop();
      store_ = o.store_;
      o.store_ = nullptr;
    }
    return *this;
  }
  ~CellTextHold() {
    if (store_) store_->Drop();
  }
  CellTextStore* store() const noexcept { return store_; }
  bool operator==(const CellTextHold&) const noexcept { return true; }

 private:
  CellTextStore* store_ = nullptr;
};

}  // namespace smt::job
