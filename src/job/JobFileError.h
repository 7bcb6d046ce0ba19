#pragma once
// A job file or one of its side files that cannot be read or written: the
// text names the file and what is wrong with it.
#include <stdexcept>
#include <string>

namespace smt::job {

// What is wrong, as the operator is told it (the text is for the log).
enum class JobFileFault { Other, Unreadable, Empty, EndsEarly, CountTooLarge, ExtraBytes };

class JobFileError : public std::runtime_error {
 public:
  explicit JobFileError(const std::string& what, JobFileFault fault = JobFileFault::Other)
      : std::runtime_error(what), fault_(fault) {}
  JobFileFault fault() const { return fault_; }

 private:
  JobFileFault fault_;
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
