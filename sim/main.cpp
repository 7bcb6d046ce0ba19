// smt-sim: the board simulator as a program. It serves the UDP command port,
// answers discovery and opens a pseudo-terminal for the serial link, then
// takes control commands on its standard input (type "help"). With
// --camera-socket it also serves what the simulated machine's cameras see
// (the world of --world, see sim/WorldFile.h) to the program's simulated
// cameras.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/CameraServer.h"
#include "sim/SimBoard.h"
#include "sim/WorldFile.h"

namespace {

// Printed for any unrecognised argument and for --help.
void Usage() {
  std::puts(
      "usage: smt-sim [--udp-port N] [--bind ADDR] [--no-udp] [--no-discovery] [--no-serial]\n"
      "               [--head-mask N] [--pty-link PATH] [--world FILE] [--camera-socket PATH]\n"
      "               [--reply-delay MS]   (MS: wait before every reply, a slow machine)\n"
      "               [--move-time STEPS]  (each move takes its time: STEPS a second per unit of run speed)\n"
      "               [--realistic-cameras] [--camera-seed N]   (what real cameras add to the frames)");
}

// Lists the commands understood on standard input. Hex arguments are noted, and every other number
// is read as decimal.
void Help() {
  std::puts(
      "commands:\n"
      "  drop N            do not answer the next N commands\n"
      "  badsum N          send the next N UDP replies with a wrong checksum\n"
      "  status CODE ST    answer the next UDP command CODE (hex) with status ST (hex)\n"
      "  serialerr CODE E S  answer the next serial command CODE with error frame EE FF E S (hex)\n"
      "  delay MS          wait MS before every reply\n"
      "  nodiscover N      leave the next N discovery requests unanswered\n"
      "  mask N            head state the board reports (hex)\n"
      "  key K             front-panel key K (1..11)\n"
      "  dropcode CODE N [SKIP]  after SKIP replies to CODE (hex), leave the next N unanswered\n"
      "  copy CODE MS      answer the next command CODE (hex), and send that answer again MS later\n"
      "  late CODE MS      send the answer to the next command CODE (hex) MS late, taking others meanwhile\n"
      "  slow CODE MS      take MS over the next command CODE (hex) before answering, taking no other\n"
      "  corruptwrite N    store the next N boot loader write chunks with a flipped bit\n"
      "  badmd5 N          answer the next N digest requests with a wrong digest\n"
      "  shortmd5 N        answer the next N digest requests with 16 bytes only\n"
      "  anycode N         answer the next N boot loader commands with code FFF\n"
      "  restart MS        the main board is silent for MS after it jumps\n"
      "  boards            boot loader state of every board\n"
      "  log               commands received\n"
      "  pos               axis positions\n"
      "  motion            time the machine spent moving (with --move-time) since the last motion clear\n"
      "  motion clear      start that count again\n"
      "  pickerrors DX DY DA ...  the world's parts lie this far off in their pockets (mm, deg), in turn\n"
      "  parts             where the world's parts were let go (board mm and degrees)\n"
      "  frames            camera frames served\n"
      "  camera            what the cameras add to their frames now\n"
      "  camera off | realistic | blur PX | lighting SHARE | sensornoise SD | nozzle MM |\n"
      "         ground GREY PARTGREY | edgecover SHARE GREY | cameraseed N\n"
      "                    switch what they add (0, or ground -1, switches an effect off)\n"
      "  quit");
}

}  // namespace

int main(int argc, char** argv) {
  smt::sim::SimConfig config;
  std::string ptyLink, worldFile, cameraSocket;
  int replyDelayMs = 0;
  // 0 leaves move time off. The startup notice about it is printed only for values above 0.
  double moveUnit = 0;
  bool realisticCameras = false;
  // -1 means no --camera-seed was given. Only values from 0 upward replace the effects' seed.
  long long cameraSeed = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the value so that the value is not parsed as an option. It gives an empty
    // string when the option is the last argument.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    // atoi does no checking, so a missing or non-numeric port becomes 0.
    if (a == "--udp-port") config.udpPort = std::atoi(next().c_str());
    else if (a == "--bind") config.udpBindAddress = next();
    else if (a == "--no-udp") config.udp = false;
    else if (a == "--no-discovery") config.discovery = false;
    else if (a == "--no-serial") config.serial = false;
    else if (a == "--head-mask") config.headMask = static_cast<uint8_t>(std::strtol(next().c_str(), nullptr, 0));
    else if (a == "--pty-link") ptyLink = next();
    else if (a == "--world") worldFile = next();
    else if (a == "--camera-socket") cameraSocket = next();
    else if (a == "--realistic-cameras") realisticCameras = true;
    else if (a == "--camera-seed") {
      const std::string v = next();
      char* end = nullptr;
      const long long n = std::strtoll(v.c_str(), &end, 10);
      // The whole value must be a number: "12x" leaves end pointing at 'x' and is refused, and
      // "-1" fails n < 0.
      if (v.empty() || *end != '\0' || n < 0 || n > 4294967295LL) {
        std::fprintf(stderr, "smt-sim: --camera-seed takes a whole number from 0 to 4294967295, not \"%s\"\n", v.c_str());
        return 2;
      }
      cameraSeed = n;
    }
    else if (a == "--reply-delay") {
      const std::string v = next();
      char* end = nullptr;
      const long ms = std::strtol(v.c_str(), &end, 10);
      // Same whole-string check. The delay must be a whole number of milliseconds from 0 to 10000.
      if (v.empty() || *end != '\0' || ms < 0 || ms > 10000) {
        std::fprintf(stderr, "smt-sim: --reply-delay takes milliseconds from 0 to 10000, not \"%s\"\n", v.c_str());
        return 2;
      }
      replyDelayMs = static_cast<int>(ms);
    } else if (a == "--move-time") {
      const std::string v = next();
      char* end = nullptr;
      const double unit = std::strtod(v.c_str(), &end);
      // !(unit > 0) also refuses "nan", which compares false, and the upper bound refuses "inf".
      if (v.empty() || *end != '\0' || !(unit > 0) || unit > 1e9) {
        std::fprintf(stderr, "smt-sim: --move-time takes steps a second per unit of run speed, above 0 and up to "
                             "1000000000, not \"%s\"\n", v.c_str());
        return 2;
      }
      moveUnit = unit;
    } else {
      Usage();
      // --help exits 0. Every other unknown argument exits 2 after printing the usage.
      return a == "--help" ? 0 : 2;
    }
  }
  // The world the board moves and the cameras see.
  auto world = std::make_shared<smt::sim::SimWorld>();
  smt::sim::WorldCameraLook look;
  // Without --world the cameras keep the look's defaults and see an empty world.
  if (!worldFile.empty()) {
    std::string why;
    const auto d = smt::sim::ReadWorldFile(worldFile, why);
    if (!d) {
      std::fprintf(stderr, "smt-sim: world %s\n", why.c_str());
      return 1;
    }
    // The file's picture size, scale per camera and effects replace the defaults.
    smt::sim::ApplyWorld(*world, *d);
    look.cols = d->picture.cols;
    look.rows = d->picture.rows;
    look.pixelsPerMm = d->picture.pixelsPerMm;
    look.effects->Set(d->effects);
  }
  {
    // The realistic preset replaces every effect but keeps the seed. --camera-seed is applied
    // last, so it wins over both the file and the preset.
    smt::sim::CameraEffects fx = look.effects->Get();
    if (realisticCameras) fx = smt::sim::CameraEffects::Realistic(fx.seed);
    if (cameraSeed >= 0) fx.seed = static_cast<unsigned>(cameraSeed);
    look.effects->Set(fx);
  }
  smt::sim::SimBoard board(config);
  // The world is attached before Start, so the first commands already act on it.
  board.SetWorld(world.get());
  board.SetReplyDelay(std::chrono::milliseconds(replyDelayMs));
  board.SetMoveTime(moveUnit);
  if (!board.Start()) {
    std::fprintf(stderr, "smt-sim: %s\n", board.LastError().c_str());
    return 1;
  }
  std::unique_ptr<smt::sim::CameraSocketServer> cameras;
  if (!cameraSocket.empty()) {
    // Failing to start the camera server is reported but does not stop the program.
    cameras = std::make_unique<smt::sim::CameraSocketServer>(world, look);
    if (!cameras->Start(cameraSocket)) {
      // The board is still served; the program's cameras will say they get no frames.
      std::fprintf(stderr, "smt-sim: no cameras: %s\n", cameras->LastError().c_str());
      cameras.reset();
    }
  }
  if (!ptyLink.empty() && !board.SerialPath().empty()) {
    std::error_code ec;
    // An existing file at the link path is removed first. Removal errors are ignored, and a failed
    // link is only reported.
    std::filesystem::remove(ptyLink, ec);
    std::filesystem::create_symlink(board.SerialPath(), ptyLink, ec);
    if (ec) std::fprintf(stderr, "smt-sim: cannot link %s: %s\n", ptyLink.c_str(), ec.message().c_str());
  }
  if (config.udp) std::printf("smt-sim: UDP commands on %s:%d\n", config.udpBindAddress.c_str(), board.UdpPort());
  if (config.discovery) std::printf("smt-sim: discovery on %s:%d\n", config.discoveryGroup.c_str(), config.discoveryPort);
  if (config.serial)
    std::printf("smt-sim: serial line %s%s%s\n", board.SerialPath().c_str(), ptyLink.empty() ? "" : " linked as ",
                ptyLink.c_str());
  if (moveUnit > 0)
    std::printf("smt-sim: each move takes its time, %g steps a second per unit of run speed\n", moveUnit);
  if (replyDelayMs > 0) std::printf("smt-sim: every reply waits %d ms (a slow machine)\n", replyDelayMs);
  if (cameras)
    std::printf("smt-sim: cameras on %s (world %s), adding %s\n", cameraSocket.c_str(),
                worldFile.empty() ? "empty" : worldFile.c_str(), look.effects->Get().Describe().c_str());
  // Flushes so that a process reading piped output sees the startup lines at once.
  std::fflush(stdout);

  std::string line;
  // One command per line. A missing count or number leaves the default written before it, such as
  // n = 1.
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd.empty()) continue;
    if (cmd == "quit" || cmd == "exit") break;
    if (cmd == "help") Help();
    else if (cmd == "drop") { int n = 1; in >> n; board.DropReplies(n); }
    else if (cmd == "badsum") { int n = 1; in >> n; board.CorruptReplies(n); }
    else if (cmd == "status") {
      unsigned code = 0, st = 0;
      in >> std::hex >> code >> st;
      board.InjectStatus(static_cast<uint16_t>(code), static_cast<uint8_t>(st));
    } else if (cmd == "serialerr") {
      unsigned code = 0, e = 0, s = 0;
      in >> std::hex >> code >> e >> s;
      board.InjectSerialError(static_cast<uint16_t>(code), static_cast<uint8_t>(e), static_cast<uint8_t>(s));
    } else if (cmd == "delay") { int ms = 0; in >> ms; board.SetReplyDelay(std::chrono::milliseconds(ms)); }
    else if (cmd == "nodiscover") { int n = 1; in >> n; board.IgnoreDiscovery(n); }
    else if (cmd == "mask") { unsigned m = 0; in >> std::hex >> m; board.SetHeadMask(static_cast<uint8_t>(m)); }
    else if (cmd == "dropcode") {
      unsigned code = 0;
      int n = 1, skip = 0;
      in >> std::hex >> code >> std::dec >> n >> skip;
      board.DropRepliesTo(static_cast<uint16_t>(code), n, skip);
    } else if (cmd == "copy" || cmd == "late" || cmd == "slow") {
      unsigned code = 0;
      int ms = 0;
      in >> std::hex >> code >> std::dec >> ms;
      const auto d = std::chrono::milliseconds(ms);
      if (cmd == "copy") board.DuplicateNextReplyTo(static_cast<uint16_t>(code), d);
      else if (cmd == "late") board.DelayNextReplyTo(static_cast<uint16_t>(code), d);
      else board.SlowNextCommand(static_cast<uint16_t>(code), d);
    } else if (cmd == "corruptwrite") { int n = 1; in >> n; board.Bootloader().CorruptNextWrites(n); }
    else if (cmd == "badmd5") { int n = 1; in >> n; board.Bootloader().WrongNextDigests(n); }
    else if (cmd == "shortmd5") { int n = 1; in >> n; board.Bootloader().ShortNextDigests(n); }
    else if (cmd == "anycode") { int n = 1; in >> n; board.AnswerBootWithAnyCode(n); }
    else if (cmd == "restart") { int ms = 0; in >> ms; board.SetRestartSilence(std::chrono::milliseconds(ms)); }
    else if (cmd == "boards") {
      auto& bl = board.Bootloader();
      const auto sel = bl.Selected();
      std::printf("selected board %d index %d\n", sel.first, sel.second);
      // Board 3 has indexes 0 to 3 and the others have index 0 only. The mark is two bytes
      // little-endian, or -1 when the read does not return two bytes.
      for (int b = 1; b <= 4; ++b)
        for (int i = 0; i < (b == 3 ? 4 : 1); ++i) {
          const auto cfg = bl.Read(b, i, smt::sim::SimBootloader::kConfigAddress, 2);
          std::printf("board %d/%d: %s, upgrade mark %d\n", b, i, bl.InBootloader(b, i) ? "boot loader" : "application",
                      cfg.size() == 2 ? cfg[0] | (cfg[1] << 8) : -1);
        }
    } else if (cmd == "key") { int k = 0; in >> k; board.SendKeyReport(static_cast<uint8_t>(k)); }
    else if (cmd == "log") {
      for (const auto& c : board.Received()) {
        std::printf("%s 0x%02X:", c.link == smt::sim::SimLink::Udp ? "udp   " : "serial", c.code);
        for (uint8_t b : c.payload) std::printf(" %02X", b);
        std::printf("\n");
      }
    } else if (cmd == "pickerrors") {
      std::vector<smt::sim::PickError> errors;
      smt::sim::PickError e;
      while (in >> e.dx >> e.dy >> e.dAngle) errors.push_back(e);
      world->SetPickErrors(errors);
      std::printf("pick errors: %zu\n", errors.size());
    } else if (cmd == "parts") {
      const auto releases = world->Releases();
      for (const auto& r : releases)
        std::printf("%s head %d feeder %d board %.4f %.4f %.3f\n", r.placed ? "placed" : "dropped", r.head,
                    r.part.feeder, r.boardX, r.boardY, r.boardAngleDeg);
      std::printf("parts: %zu\n", releases.size());
    } else if (cmd == "frames") {
      std::printf("frames: %llu\n", cameras ? static_cast<unsigned long long>(cameras->FramesServed()) : 0ULL);
    } else if (cmd == "camera") {
      std::string name;
      smt::sim::CameraEffects fx = look.effects->Get();
      std::string why;
      // "camera" alone only prints the current effects. "off" resets every effect but keeps the
      // seed.
      if (in >> name) {
        std::vector<double> v;
        double n = 0;
        while (in >> n) v.push_back(n);
        if (name == "off") {
          fx = smt::sim::CameraEffects{};
          fx.seed = look.effects->Get().seed;
        } else if (!smt::sim::SetCameraEffect(fx, name, v, why)) {
          std::printf("camera: %s\n", why.c_str());
          // Flushes here because continue skips the flush at the end of the loop.
          std::fflush(stdout);
          continue;
        }
        look.effects->Set(fx);
      }
      std::printf("camera adds: %s\n", look.effects->Get().Describe().c_str());
    } else if (cmd == "motion") {
      std::string what;
      in >> what;
      // Any word after "motion" other than "clear", or none, prints the totals.
      if (what == "clear") board.ClearMotionTime();
      else
        std::printf("%zu motions, %.3f s moving\n", board.Motions(),
                    std::chrono::duration<double>(board.MotionTime()).count());
    } else if (cmd == "pos") {
      for (const auto& [axis, pos] : board.Positions()) std::printf("axis %d: %lld\n", axis, static_cast<long long>(pos));
    } else {
      std::printf("unknown command \"%s\" (help)\n", cmd.c_str());
    }
    std::fflush(stdout);
  }
  // Standard input closed (or quit): keep serving when stdin was never a
  // terminal and the caller wants us in the background.
  if (!isatty(STDIN_FILENO) && std::getenv("SMT_SIM_STAY")) {
    for (;;) pause();
  }
  // The camera server stops before the board, and the board is then detached from the world.
  if (cameras) cameras->Stop();
  board.Stop();
  board.SetWorld(nullptr);
  // Removes only the link made at startup, not the pseudo-terminal itself.
  if (!ptyLink.empty()) std::filesystem::remove(ptyLink);
  return 0;
}
