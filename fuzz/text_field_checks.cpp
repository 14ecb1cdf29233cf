// Checks of the key-binding selector table.
#include <optional>
#include <string>
#include <vector>

#include "fuzz/checks.h"
#include "os/text_field.h"
#include "std/diag.h"
#include "std/error.h"
#include "std/sexp.h"

namespace penlark::fuzz {
namespace {

// Reads one S-expression in the one-line printed form (bare atoms, quoted atoms with the
// escapes \" \\ \n \t \r \b \DDD, lists): the diagnostic line must say exactly what was
// printed into it, whatever bytes the selector held.
class Reader {
 public:
  // Only a view is kept: the text must outlive the reader.
  explicit Reader(std::string_view text) : text_(text) {}

  // The text must be one expression and nothing more, blanks aside: "a b" gives no value, because
  // b is left over.
  std::optional<Sexp> read_all() {
    std::optional<Sexp> s = read();
    skip_blanks();
    if (!s || pos_ != text_.size()) return std::nullopt;
    return s;
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  // Reads the expression at pos_ and leaves pos_ just after it, calling itself for the items of a
  // list. Malformed or missing text gives no value, which passes up through the enclosing lists.
  std::optional<Sexp> read() {
    skip_blanks();
    if (pos_ >= text_.size()) return std::nullopt;
    char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      std::vector<Sexp> items;
      for (;;) {
        skip_blanks();
        if (pos_ >= text_.size()) return std::nullopt;
        if (text_[pos_] == ')') {
          ++pos_;
          return Sexp::list(std::move(items));
        }
        std::optional<Sexp> item = read();
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
    }
    if (c == ')') return std::nullopt;
    if (c == '"') return read_quoted();
    // A bare atom has at least one character here, since blanks, parentheses and quotes were dealt
    // with above. A backslash in it stands for itself.
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '(' && text_[pos_] != ')' &&
           text_[pos_] != '"') {
      ++pos_;
    }
    return Sexp::atom(std::string(text_.substr(start, pos_ - start)));
  }

  // Expects pos_ at the opening quote. Text that ends before the closing quote gives no value.
  std::optional<Sexp> read_quoted() {
    ++pos_;
    std::string out;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return Sexp::atom(std::move(out));
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
          out.push_back(e);
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'b':
          out.push_back('\b');
          break;
        default: {
          // The first digit is already in e, so two more must follow. The digits are decimal: \195
          // takes v through 1, 19 and 195, which is the byte 0xC3.
          if (pos_ + 2 > text_.size()) return std::nullopt;
          int v = 0;
          for (char d : {e, text_[pos_], text_[pos_ + 1]}) {
            if (d < '0' || d > '9') return std::nullopt;
            v = v * 10 + (d - '0');
          }
          // Three digits can reach 999, but a byte holds no more than 255.
          if (v > 255) return std::nullopt;
          pos_ += 2;
          out.push_back(static_cast<char>(v));
        }
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

// Parses the name twice under one capture, then judges the commands and the printed lines
// together.
Finding check_parse_command(std::string_view bytes) {
  std::vector<std::string> lines;
  std::vector<Command> commands;
  try {
    // Each line is copied, as the view need not last beyond the call. The capture ends with the
    // try block, before the lines are examined.
    Diag_capture capture([&lines](std::string_view line) { lines.emplace_back(line); });
    commands = os::Text_field::parse_command(bytes);
    // The result is dropped; the call is made to see that no command's printing throws.
    for (const Command &c : commands) (void)to_sexp(c);
    // This second call prints into the same capture, which is why an unknown name must leave two
    // equal lines below.
    if (os::Text_field::parse_command(bytes) != commands) return std::string("a second parse gave other commands");
  } catch (const std::exception &e) {
    return std::string("parse_command threw: ") + e.what();
  } catch (...) {
    return std::string("parse_command threw an exception of unknown type");
  }
  if (!commands.empty()) {
    if (!lines.empty()) return "a known selector printed: " + lines.front();
    return std::nullopt;
  }
  if (lines.empty()) return std::nullopt;  // a name the table ignores silently
  // One call, one line each time; the line names the selector exactly.
  if (lines.size() != 2 || lines[0] != lines[1]) return "unexpected diagnostic lines, first: " + lines.front();
  const std::string &line = lines.front();
  // A newline in the selector has to appear as the escape \n, not as itself.
  if (line.find('\n') != std::string::npos) return "the diagnostic line spans several lines: " + line;
  std::optional<Sexp> read = Reader(line).read_all();
  // For the name foo: the outer list holds the atom "unimplemented selector" and the list (cmd
  // foo). Comparing parsed values leaves the choice between bare and quoted atoms to the printer.
  Sexp expected = Sexp::list(
      {Sexp::atom("unimplemented selector"), Sexp::list({Sexp::atom("cmd"), Sexp::atom(std::string(bytes))})});
  if (!read) return "the diagnostic line does not read back: " + line;
  if (*read != expected) return "the diagnostic line reads back as something else: " + line;
  return std::nullopt;
}

}  // namespace penlark::fuzz
