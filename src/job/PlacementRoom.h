#pragma once
// One block of memory for the placements of every board of a job file as it
// is read. Each board's list taken on its own would be a mapping of its own
// (see PlacementAllocator), rounded up to whole huge pages: a job of twenty
// boards of 2,000 rows had the kernel clear 40 MiB for 10 MiB of records.
// Read into one room, the boards' lists lie one after the other and only
// the pages they fill are cleared.
//
// While a PlacementRoom::Reading lives on a thread, the placement lists that
// thread takes (PlacementAllocator) are cut from its room as long as they
// fit. A list cut from a room gives its part back when it is freed (or
// grows into a block of its own); the room goes back to the system when the
// reading is over and its last list is gone.
#include <cstddef>

namespace smt::job {

class PlacementRoom {
 public:
  // Room for `bytes` of lists on this thread while this lives (none when
  // `bytes` is too small to be worth a mapping of its own).
  class Reading {
   public:
    explicit Reading(size_t bytes);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    PlacementRoom* room_ = nullptr;
    PlacementRoom* outer_ = nullptr;
  };

  // `bytes` from the room of this thread's reading, or null (no reading, or
  // no room left).
  static void* Take(size_t bytes) noexcept;
  // True when `p` was taken from a room (which it is then given back to).
  static bool GiveBack(void* p) noexcept;
  // How many rooms are mapped now.
  static size_t Held() noexcept;

 private:
  PlacementRoom() = default;
  void Release() noexcept;
  unsigned char* base_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
};

}  // namespace smt::job
