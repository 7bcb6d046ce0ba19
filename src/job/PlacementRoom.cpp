#include "job/PlacementRoom.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "platform/LargeBlock.h"

namespace smt::job {

namespace {

// A room worth a mapping of its own (below this the lists come from the
// heap as they always did).
constexpr size_t kRoomFrom = platform::kHugePageSize / 4;
// Lists are cut at cache-line bounds.
constexpr size_t kCut = 64;

struct RoomEntry {
  const unsigned char* begin;
  const unsigned char* end;
  PlacementRoom* room;
  size_t holders;  // its reading and each list cut from it
};

// The rooms that hold lists (few: a room lives as long as its job's lists).
// Taking and giving back happen once per list, not per record: one lock.
struct Rooms {
  std::mutex lock;
  std::vector<RoomEntry> entries;
  std::atomic<size_t> count{0};  // entries.size(), read without the lock
};

Rooms& AllRooms() {
  static Rooms* rooms = new Rooms();  // outlives every list freed at exit
  return *rooms;
}

thread_local PlacementRoom* tCurrent = nullptr;

}  // namespace

PlacementRoom::Reading::Reading(size_t bytes) : outer_(tCurrent) {
  if (bytes < kRoomFrom) return;
  auto* room = new PlacementRoom();
  try {
    room->base_ = static_cast<unsigned char*>(platform::MapLargeBlock(bytes));
  } catch (const std::bad_alloc&) {
    delete room;  // the lists then take blocks of their own
    return;
  }
  room->size_ = bytes;
  Rooms& rooms = AllRooms();
  {
    std::lock_guard<std::mutex> g(rooms.lock);
    rooms.entries.push_back({room->base_, room->base_ + bytes, room, 1});
    rooms.count.fetch_add(1, std::memory_order_release);
  }
  room_ = room;
  tCurrent = room;
}

PlacementRoom::Reading::~Reading() {
  tCurrent = outer_;
  if (room_) room_->Release();
}

void* PlacementRoom::Take(size_t bytes) noexcept {
  PlacementRoom* room = tCurrent;
  if (!room) return nullptr;
  const size_t cut = (bytes + kCut - 1) & ~(kCut - 1);
  if (cut < bytes || cut > room->size_ - room->used_) return nullptr;
  Rooms& rooms = AllRooms();
  {
    std::lock_guard<std::mutex> g(rooms.lock);
    for (auto& e : rooms.entries)
      if (e.room == room) {
        ++e.holders;
        break;
      }
  }
  void* p = room->base_ + room->used_;
  room->used_ += cut;
  return p;
}

bool PlacementRoom::GiveBack(void* p) noexcept {
  Rooms& rooms = AllRooms();
  if (rooms.count.load(std::memory_order_acquire) == 0) return false;
  PlacementRoom* room = nullptr;
  {
    std::lock_guard<std::mutex> g(rooms.lock);
    const auto* at = static_cast<const unsigned char*>(p);
    for (auto& e : rooms.entries)
      if (at >= e.begin && at < e.end) {
        room = e.room;
        break;
      }
  }
  if (!room) return false;
  room->Release();
  return true;
}

size_t PlacementRoom::Held() noexcept { return AllRooms().count.load(std::memory_order_acquire); }

void PlacementRoom::Release() noexcept {
  Rooms& rooms = AllRooms();
  {
    std::lock_guard<std::mutex> g(rooms.lock);
    auto it = std::find_if(rooms.entries.begin(), rooms.entries.end(), [&](const RoomEntry& e) { return e.room == this; });
    if (it == rooms.entries.end() || --it->holders != 0) return;
    rooms.entries.erase(it);
    rooms.count.fetch_sub(1, std::memory_order_release);
  }
  platform::UnmapLargeBlock(base_, size_);
  delete this;
}

}  // namespace smt::job
