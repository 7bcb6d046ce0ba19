#include "job/CellTextRoom.h"

#include <new>

#include "platform/LargeBlock.h"

namespace smt::job {

namespace {
// Below a quarter of a huge page the stores' blocks come from the heap as
// before: one huge page cleared for a few kilobytes of text costs more than
// the small pages it saves.
constexpr size_t kRoomFrom = platform::kHugePageSize / 4;
constexpr size_t kCut = 64;
std::atomic<size_t> gRooms{0};
}  // namespace

CellTextRoom* CellTextRoom::Make(size_t bytes) {
  if (bytes < kRoomFrom) return nullptr;
  void* base = nullptr;
  try {
    base = platform::MapLargeBlock(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto* room = new (std::nothrow) CellTextRoom(static_cast<char*>(base), bytes);
  if (!room) {
    platform::UnmapLargeBlock(base, bytes);
    return nullptr;
  }
  gRooms.fetch_add(1, std::memory_order_relaxed);
  return room;
}

void CellTextRoom::Drop() noexcept {
  if (holds_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  platform::UnmapLargeBlock(base_, size_);
  gRooms.fetch_sub(1, std::memory_order_relaxed);
  delete this;
}

char* CellTextRoom::Take(size_t bytes) noexcept {
  const size_t cut = (bytes + kCut - 1) & ~(kCut - 1);
  if (cut < bytes || cut > size_) return nullptr;
  size_t at = used_.load(std::memory_order_relaxed);
  do {
    if (cut > size_ - at) return nullptr;
  } while (!used_.compare_exchange_weak(at, at + cut, std::memory_order_relaxed));
  return base_ + at;
}

size_t CellTextRoom::Held() noexcept { return gRooms.load(std::memory_order_relaxed); }

}  // namespace smt::job
