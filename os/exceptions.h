// The guard every core callback from the shell runs inside: an error that escapes is reported
// on standard output under the callback's name and ends the process with status 2.
#pragma once

#include <exception>
#include <string_view>

#include "std/error.h"

namespace penlark::os {

struct Exceptions {
  // Runs fn and returns its result; if it throws, reports and exits with status 2.
  template <class F>
  static decltype(auto) catch_(std::string_view name, F &&fn) {
    const Running running(name);
    try {
      return fn();
    } catch (...) {
      uncaught(name, std::current_exception());
    }
  }

  // The name of the guarded callback running on this thread; empty outside every callback.
  static std::string_view running() { return running_; }

  // The report, exactly as written: "Uncaught exception in NAME:", an empty line, the error
  // as an indented S-expression after four spaces, then the backtrace recorded when it was
  // raised, line-terminated (an empty line when there is none).
  static std::string report(std::string_view name, const Error &e);
  static std::string report(std::string_view name, const std::exception &e);

  // Called, when set, after the report is written and before the exit: a fuzzer sets it to
  // abort, so that it keeps the input that led here.
  static inline void (*before_exit)() = nullptr;

  [[noreturn]] static void uncaught(std::string_view name, const Error &e);
  [[noreturn]] static void uncaught(std::string_view name, const std::exception &e);
  [[noreturn]] static void uncaught_unknown(std::string_view name);
  // The same for an error carried as an exception pointer (from another thread).
  [[noreturn]] static void uncaught(std::string_view name, const std::exception_ptr &error);

 private:
  static inline thread_local std::string_view running_;
  // Names the running callback for its duration; a callback nested in another names itself.
  struct Running {
    std::string_view outer = running_;
    explicit Running(std::string_view name) { running_ = name; }
    ~Running() { running_ = outer; }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
  };
};

}  // namespace penlark::os
