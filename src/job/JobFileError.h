#pragma once
// A job file or one of its side files that cannot be read or written: the
// text names the file and what is wrong with it.
#include <stdexcept>
#include <string>

namespace smt::job {

// What is wrong, as the operator is told it (the text is for the log).
// NotWritten, NotPutInPlace and NotRemoved: a file of a save could not be
// written, renamed over its old copy, or (an old side file) removed.
enum class JobFileFault {
  Other,
  Unreadable,
  Empty,
  EndsEarly,
  CountTooLarge,
  ExtraBytes,
  NotWritten,
  NotPutInPlace,
  NotRemoved
};

class JobFileError : public std::runtime_error {
 public:
  explicit JobFileError(const std::string& what, JobFileFault fault = JobFileFault::Other)
      : std::runtime_error(what), fault_(fault) {}
  // A file of a save that failed: the file and the system's reason (errno).
  JobFileError(const std::string& what, JobFileFault fault, std::string file, int error)
      : std::runtime_error(what), fault_(fault), failedFile_(std::move(file)), error_(error) {}
  JobFileFault fault() const { return fault_; }
  // The file a failed write names (empty for a read), and the errno.
  const std::string& failedFile() const { return failedFile_; }
  int error() const { return error_; }

 private:
  JobFileFault fault_;
  std::string failedFile_;
  int error_ = 0;
};

// A cell of a job file or side file that is not what its field needs: the
// file, the line (1-based), the field it sits in and what it held.
class JobCellError : public JobFileError {
 public:
  JobCellError(const std::string& what, std::string file, int line, std::string field, std::string text = {},
               std::string shown = {})
      : JobFileError(what),
        file_(std::move(file)),
        line_(line),
        field_(std::move(field)),
        text_(std::move(text)),
        shown_(std::move(shown)) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& field() const { return field_; }
  const std::string& text() const { return text_; }
  // The refusal in the window's language when the error was made (empty
  // when it has none: what() is all there is).
  const std::string& shown() const { return shown_; }

 private:
  std::string file_;
  int line_;
  std::string field_;
  std::string text_;
  std::string shown_;
};

}  // namespace smt::job
