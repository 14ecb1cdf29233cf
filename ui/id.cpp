#include "ui/id.h"

#include "ui/common.h"

namespace penlark::ui {
namespace {
std::int64_t &counter() {
  static std::int64_t c = 0;
  return c;
}
std::int64_t next() { return ++counter(); }
}  // namespace

Id Id::make() {
  // The unmounted identifier is the first one ever made, whoever asks first.
  (void)Common::unmounted_id();
  return Id{next()};
}

Id Id::make_block(std::int64_t count) {
  const Id first = make();
  counter() += count - 1;
  return first;
}

Id Common::unmounted_id() {
  static const Id id{next()};
  return id;
}

Sexp to_sexp(const Id_set &s) {
  std::vector<Sexp> items;
  items.reserve(s.size());
  for (Id id : s) items.push_back(to_sexp(id));
  return Sexp::list(std::move(items));
}

}  // namespace penlark::ui
