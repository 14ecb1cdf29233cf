#include "os/exceptions.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace penlark::os {
namespace {

std::string format(std::string_view name, const Sexp &form, const std::string &backtrace) {
  std::string out = "Uncaught exception in ";
  out += name;
  out += ":\n\n    ";
  out += form.to_string_hum(2);
  out += "\n";
  out += backtrace;
  out += "\n";
  return out;
}

[[noreturn]] void write_and_exit(const std::string &text) {
  std::cout.flush();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (Exceptions::before_exit) Exceptions::before_exit();
  // Nothing of the process's state can be trusted after an escaped error: leave without
  // running destructors or exit handlers.
  _exit(2);
}

}  // namespace

std::string Exceptions::report(std::string_view name, const Error &e) {
  return format(name, e.to_sexp(), e.backtrace());
}

// Errors of other types carry no backtrace of their own.
std::string Exceptions::report(std::string_view name, const std::exception &e) {
  return format(name, Sexp::atom(e.what()), "");
}

void Exceptions::uncaught(std::string_view name, const Error &e) { write_and_exit(report(name, e)); }

void Exceptions::uncaught(std::string_view name, const std::exception &e) { write_and_exit(report(name, e)); }

void Exceptions::uncaught(std::string_view name, const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const Error &e) {
    uncaught(name, e);
  } catch (const std::exception &e) {
    uncaught(name, e);
  } catch (...) {
    uncaught_unknown(name);
  }
}

void Exceptions::uncaught_unknown(std::string_view name) {
  write_and_exit(format(name, Sexp::atom("unknown exception"), ""));
}

}  // namespace penlark::os
