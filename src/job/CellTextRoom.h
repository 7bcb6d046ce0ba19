#pragma once
// Memory for the longer texts of a job file's placement lines while the file
// is read: one mapping with huge pages (see platform/LargeBlock.h) that the
// boards' text stores (CellTextStore) cut their blocks from as they fill.
// Each store on its own took blocks from the heap, a fresh small page for
// every 4 KiB of text, each a fault of its own; the texts of a job's
// boards lie here one after the other, and only the huge pages they reach
// are ever touched. Pieces are cut by any thread at once (a reading's
// stores fill on several). The room goes back to the system when the
// reading and the last store that took a piece from it are gone.
#include <atomic>
#include <cstddef>

namespace smt::job {

class CellTextRoom {
 public:
  // A room of `bytes` held by the caller (one Drop() each), or null when
  // `bytes` is too small to be worth a mapping of its own or the system
  // gives none (the stores then take their blocks from the heap).
  static CellTextRoom* Make(size_t bytes);

  void Hold() noexcept { holds_.fetch_add(1, std::memory_order_relaxed); }
  void Drop() noexcept;

  // A piece of `bytes` bytes (cut at 64-byte bounds), or null when the
  // room has no more.
  char* Take(size_t bytes) noexcept;

  // How many rooms are mapped now.
  static size_t Held() noexcept;

 private:
  CellTextRoom(char* base, size_t size) noexcept : base_(base), size_(size) {}
  char* const base_;
  const size_t size_;
  std::atomic<size_t> used_{0};
  std::atomic<size_t> holds_{1};
};

// Holds a room for a reading (none when null), dropped when it goes.
class CellTextRoomReading {
 public:
  explicit CellTextRoomReading(size_t bytes) : room_(CellTextRoom::Make(bytes)) {}
  ~CellTextRoomReading() {
    if (room_) room_->Drop();
  }
  CellTextRoomReading(const CellTextRoomReading&) = delete;
  CellTextRoomReading& operator=(const CellTextRoomReading&) = delete;
  CellTextRoom* room() const noexcept { return room_; }

 private:
  CellTextRoom* room_;
};

}  // namespace smt::job
