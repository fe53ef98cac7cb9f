// Errors of the data compiler: bad input data, reported with the place in the
// source file where the problem was found.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace zl::datac {

// A fault in an input file (or in the options given for it). `line` and
// `column` are 1-based; 0 means "not tied to a place in the file".
class DataError : public std::runtime_error {
 public:
  DataError(std::string file, int line, int column, const std::string& message)
      : std::runtime_error(Format(file, line, column, message)),
        file_(std::move(file)),
        line_(line),
        column_(column),
        message_(message) {}

  const std::string& file() const { return file_; }
  int line() const { return line_; }
  int column() const { return column_; }
  const std::string& message() const { return message_; }

 private:
  static std::string Format(const std::string& file, int line, int column, const std::string& message) {
    std::string where = file;
    if (line > 0) {
      where += ":" + std::to_string(line);
      if (column > 0) where += ":" + std::to_string(column);
    }
    return where + ": error: " + message;
  }

  std::string file_;
  int line_;
  int column_;
  std::string message_;
};

}  // namespace zl::datac
