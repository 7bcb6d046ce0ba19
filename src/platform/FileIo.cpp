/*
 * Reads whole files and writes whole files, and reports every failure as a FileError built by
 * FileFault from an errno value. Both readers open the file, take its size from fstat and read
 * into a buffer of exactly that size, growing it only when a small probe read finds more data.
 * WriteFileSynced writes straight into the target, while WriteFileAtomically goes through
 * WriteRaw. WriteRaw first removes stale "<path>.tmp<pid>" files, then writes, fsyncs and closes
 * its own temporary before renaming it over the target. Making that rename durable is left to
 * SyncDirectory.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace smt::platform {

// The message reads: cannot open "/a/b": followed by strerror's text for `error`, for example that
// of ENOENT.
FileError FileFault(std::string_view doing, const std::filesystem::path& path, int error) {
  return FileError("cannot " + std::string(doing) + " \"" + path.string() + "\": " + std::strerror(error));
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  // One read of the whole file (its size from the open handle).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileFault("open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    throw FileFault("read", path, e);
  }
  // A negative or zero stat size, as pipes and /proc files report, gives an empty buffer, so the
  // first pass goes straight to the probe read.
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0));
  size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      // The buffer is full: look for more with a small read first, so a file
      // of exactly its stated size is read with one allocation of that size.
      // Only a file that grew (or a size of 0, as pipes report) grows it.
      uint8_t probe[4096];
      const ssize_t m = ::read(fd, probe, sizeof probe);
      if (m < 0) {
        if (errno == EINTR) continue;
        const int e = errno;
        ::close(fd);
        throw FileFault("read", path, e);
      }
      if (m == 0) break;
      bytes.insert(bytes.end(), probe, probe + m);
      done += static_cast<size_t>(m);
      // Grows only when the probe came back full. For a stated size of 0 and a full probe, done
      // becomes 4096 and the buffer 4096 + 65536 bytes. After a short probe the size stays equal
      // to done, so the next pass probes again.
      if (m == static_cast<ssize_t>(sizeof probe)) bytes.resize(done + std::max<size_t>(65536, done / 2));
      continue;
    }
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      throw FileFault("read", path, e);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // Drops any grown but unfilled tail.
  bytes.resize(done);
  return bytes;
}

FileBuffer ReadFileBuffer(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileFault("open", path, errno);
  // errno is read at the call, before close can change it.
  auto fail = [&](int e) {
    ::close(fd);
    throw FileFault("read", path, e);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno);
  size_t capacity = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0);
  // One block of the file's size (a large one mapped on its own, see
  // LargeBlock.h).
  ByteBlock data = NewByteBlock(capacity);
  size_t done = 0;
  for (;;) {
    if (done == capacity) {
      // Full at the stated size: a small read tells whether the file grew
      // (or is a pipe that reports no size); only then does the buffer grow.
      uint8_t probe[4096];
      const ssize_t m = ::read(fd, probe, sizeof probe);
      if (m < 0) {
        if (errno == EINTR) continue;
        fail(errno);
      }
      if (m == 0) break;
      // At least m more bytes, so the probe always fits. With done = 1,000,000 the new block holds
      // 1,500,000 bytes.
      const size_t grown = done + std::max<size_t>({65536, done / 2, static_cast<size_t>(m)});
      ByteBlock bigger = NewByteBlock(grown);
      // NewByteBlock does not clear memory, so only the `done` bytes already read are copied.
      if (done > 0) std::memcpy(bigger.get(), data.get(), done);
      std::memcpy(bigger.get() + done, probe, static_cast<size_t>(m));
      data = std::move(bigger);
      capacity = grown;
      done += static_cast<size_t>(m);
      continue;
    }
    const ssize_t n = ::read(fd, data.get() + done, capacity - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  FileBuffer b;
  b.data_ = std::move(data);
  b.size_ = done;
  return b;
}

void SyncDirectory(const std::filesystem::path& dir) {
  // An empty parent, as for a bare file name, means the current directory.
  const std::filesystem::path d = dir.empty() ? std::filesystem::path(".") : dir;
  const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: an open or fsync failure is ignored.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int RemoveStaleTemporaries(const std::filesystem::path& path) {
  return RemoveStaleTemporaries(std::vector<std::filesystem::path>{path});
}

int RemoveStaleTemporaries(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return 0;
  std::vector<std::string> prefixes;
  // Only file names are compared, and the directory comes from the first path, so every path must
  // share that directory.
  for (const auto& p : paths) prefixes.push_back(p.filename().string() + ".tmp");
  const std::filesystem::path parent = paths.front().parent_path();
  const std::filesystem::path dir = parent.empty() ? std::filesystem::path(".") : parent;
  std::error_code ec;
  int removed = 0;
  // One pass over the directory for all the files.
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const auto& prefix : prefixes) {
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string digits = name.substr(prefix.size());
      // At most 9 digits keeps std::stol in range. The size check above rules out an empty suffix.
      if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
      const long pid = std::stol(digits);
      // A temporary of a process that is still running may be in use.
      if (pid == ::getpid() || (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))) continue;
      std::error_code rm;
      if (std::filesystem::remove(it->path(), rm)) ++removed;
      // Stops after the first prefix that matches, whether or not the file was removed.
      break;
    }
  }
  return removed;
}

std::filesystem::path TemporaryPathOf(const std::filesystem::path& path) {
  std::filesystem::path tmp = path;
  // Appended to the full path, so the temporary lies beside the target and the rename stays on one
  // filesystem.
  tmp += ".tmp" + std::to_string(::getpid());
  return tmp;
}

void WriteFileSynced(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  WriteFileSynced(path, std::span<const uint8_t>(bytes));
}

void WriteFileSynced(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw FileFault("create", path, errno);
  size_t done = 0;
  // write may return fewer bytes than asked, so the loop continues from `done`.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      ::unlink(path.c_str());
      throw FileFault("write", path, e);
    }
    done += static_cast<size_t>(n);
  }
  // On failure the file is unlinked, so no partial file stays under `path`.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int e = errno;
    ::unlink(path.c_str());
    throw FileFault("write", path, e);
  }
}

namespace {

void WriteRaw(const std::filesystem::path& path, const char* data, size_t size) {
  // Temporaries left by interrupted saves of this file go first.
  RemoveStaleTemporaries(path);
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  // O_TRUNC empties a leftover temporary of this same process id.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw FileFault("create", tmp, errno);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      // The message names the target, not the temporary.
      throw FileFault("write", path, e);
    }
    done += static_cast<size_t>(n);
  }
  // The data reaches the disk before the rename, so `path` never names a file whose contents are
  // not yet written.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw FileFault("write", path, e);
  }
  // rename replaces `path` in one step. Callers that need the new name durable call SyncDirectory
  // afterwards.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    throw FileFault("replace", path, e);
  }
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // Each overload hands its bytes to WriteRaw unchanged.
  WriteRaw(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
  WriteRaw(path, bytes.data(), bytes.size());
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  WriteRaw(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace smt::platform
