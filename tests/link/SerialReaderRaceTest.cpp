// The serial reader and a command's waiter share the port: bytes the reader
// saw arrive may be taken by the waiter before the reader reads, and the
// reader then reads nothing. That is no hang-up, however often it happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "LinkTestSupport.h"
#include "core/Machine.h"
#include "link/CSerialLink.h"
#include "link/MachineLinks.h"

namespace {

TEST(SerialReader, BytesTakenBeforeItReadsAreNoHangUp) {
  linktest::ResetLinkState();
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string path = ptsname(master);

  smt::Machine machine;
  smt::link::CSerialLink& port = smt::link::LinksOf(machine).serial;
  ASSERT_TRUE(port.Open(path, [](const std::vector<uint8_t>&) {}));
  // Stands in for a command's waiter: a second reader of the same terminal
  // that takes the bytes as they come, often between the link reader's
  // poll and its read.
  const int thief = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(thief, 0);
  std::atomic<bool> stop{false};
  std::thread taker([&] {
    uint8_t buf[64];
    // Reads without waiting, so that it mostly wins.
    while (!stop) (void)::read(thief, buf, sizeof buf);
  });
  // Well past the time a lasting hang-up is told in, with the port busy
  // throughout.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  const uint8_t junk = 0x55;
  while (std::chrono::steady_clock::now() < end) {
    ASSERT_EQ(::write(master, &junk, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  stop = true;
  taker.join();
  EXPECT_EQ(port.PortLosses(), 0u) << "bytes taken by another reader were told as the port closed";
  EXPECT_TRUE(port.IsOpen());
  port.Close();
  ::close(thief);

  // A port whose other end goes is still told, once.
  ASSERT_TRUE(port.Open(path, [](const std::vector<uint8_t>&) {}));
  ::close(master);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (port.PortLosses() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(port.PortLosses(), 1u);
  port.Close();
}

}  // namespace
