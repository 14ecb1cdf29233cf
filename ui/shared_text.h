// A paragraph's text as an immutable value whose bytes are shared by every copy. A view that
// layout only moves or re-typesets keeps the same bytes, and the record of what a paragraph was
// typeset from holds them without a second copy.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace penlark::ui {

class Shared_text {
 public:
  Shared_text() = default;
  Shared_text(std::string text)  // NOLINT(google-explicit-constructor): text is a value
      : bytes_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  Shared_text(const char *text) : Shared_text(std::string(text)) {}  // NOLINT(google-explicit-constructor)

  const std::string &str() const { return bytes_ ? *bytes_ : empty_string(); }
  operator const std::string &() const { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return str(); }     // NOLINT(google-explicit-constructor)

  std::size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }
  const char *data() const { return str().data(); }
  char operator[](std::size_t i) const { return str()[i]; }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return str().substr(pos, n); }

  // Whether both hold these very bytes (cheap), which implies equal texts.
  bool same_bytes(const Shared_text &other) const { return bytes_ == other.bytes_; }

  friend bool operator==(const Shared_text &a, const Shared_text &b) { return a.same_bytes(b) || a.str() == b.str(); }
  friend bool operator==(const Shared_text &a, std::string_view b) { return std::string_view(a.str()) == b; }
  friend bool operator==(const Shared_text &a, const std::string &b) { return a.str() == b; }
  friend bool operator==(const Shared_text &a, const char *b) { return a.str() == b; }
  template <class Stream>
  friend Stream &operator<<(Stream &out, const Shared_text &t) {
    return out << t.str();
  }

 private:
  static const std::string &empty_string() {
    static const std::string none;
    return none;
  }
  std::shared_ptr<const std::string> bytes_;  // null: ""
};

}  // namespace penlark::ui
