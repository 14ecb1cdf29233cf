/*
 * Derives one context from another and renders contexts as s-expressions. Each derivation builds a
 * new value and overwrites a single part of it, root or env, so the contexts passed in stay
 * unchanged. The printers nest: a context prints its root and env through their own overloads, and
 * the root prints the mouse action. Some absent or default values print as an empty option, while
 * others drop their field altogether.
 */
#include "ui/context.h"

namespace penlark::ui {

Context Context::of_root(const Root_context &root) {
  Context c;
  c.root = root;
  return c;
}

Context Context::for_child(const Context &c, Env env) {
  // The new env replaces c's outright and nothing is combined, so it must already be complete for
  // the child; all other fields carry over.
  Context out = c;
  out.env = std::move(env);
  return out;
}

Context Context::merge(const Context &a, const Context &b) {
  Context out = a;
  // Only env comes from b and its other fields are dropped, so the order of the arguments matters.
  out.env = b.env;
  return out;
}

namespace {

template <class T>
Sexp option_sexp(const std::optional<T> &v) {
  if (!v) return sexp::option(nullptr);
  // sexp::option takes a pointer, null for none, so a present value needs a named local to point
  // at.
  Sexp s = to_sexp(*v);
  return sexp::option(&s);
}

}  // namespace

Sexp to_sexp(const Mouse_action &m) {
  if (std::holds_alternative<mouse_action::Empty>(m)) return sexp::atom("Empty");
  if (const auto *b = std::get_if<mouse_action::Button_press>(&m))
    return sexp::list({sexp::atom("Button_press"), sexp::field("button", to_sexp(b->button)),
                       sexp::field("hovered", sexp::of_bool(b->hovered))});
  if (const auto *d = std::get_if<mouse_action::Text_drag>(&m)) {
    std::vector<Sexp> fields{sexp::atom("Text_drag"), sexp::field("text_field", to_sexp(d->text_field)),
                             sexp::field("span", sexp::list({sexp::of_int(d->lo), sexp::of_int(d->hi)})),
                             sexp::field("press", to_sexp(d->press)),
                             sexp::field("started", sexp::of_bool(d->started))};
    if (d->drop) fields.push_back(sexp::field("drop", to_sexp(*d->drop)));
    return sexp::list(std::move(fields));
  }
  if (const auto *h = std::get_if<mouse_action::Drop_hover>(&m))
    return sexp::list({sexp::atom("Drop_hover"), sexp::field("text_field", to_sexp(h->text_field)),
                       sexp::field("at", to_sexp(h->at))});
  // Whatever reaches here is taken as a Text_selection; an alternative without a branch above
  // would throw std::bad_variant_access.
  const auto &t = std::get<mouse_action::Text_selection>(m);
  std::vector<Sexp> fields{sexp::atom("Text_selection"), sexp::field("text_field", to_sexp(t.text_field)),
                           sexp::field("selection", to_sexp(t.selection))};
  // A drag by characters prints as it always has; by larger units it says which and from where.
  if (t.unit != mouse_action::Unit::Character) {
    // Any unit but Character and Word prints as Paragraph. A Word drag with first_start 4 and
    // first_end 9 gains unit Word and first 4 9.
    fields.push_back(sexp::field("unit", sexp::atom(t.unit == mouse_action::Unit::Word ? "Word" : "Paragraph")));
    fields.push_back(sexp::field("first", sexp::list({sexp::of_int(t.first_start), sexp::of_int(t.first_end)})));
  }
  if (t.add) {
    fields.push_back(sexp::field("add", sexp::of_bool(true)));
    // pressed_on appears only along with add.
    if (t.pressed_on) fields.push_back(sexp::field("pressed_on", to_sexp(*t.pressed_on)));
  }
  return sexp::list(std::move(fields));
}

Sexp to_sexp(const Root_context &r) {
  std::vector<std::pair<std::string, Sexp>> fields{{"parent_map", to_sexp(r.parent_map)},
                                                   {"size", to_sexp(r.size)},
                                                   {"focus", option_sexp(r.focus)},
                                                   {"mouse_action", to_sexp(r.mouse_action)}};
  // A tree at the default text style prints as it always has.
  if (r.text_style != Text_style::default_()) fields.emplace_back("text_style", to_sexp(r.text_style));
  return sexp::record(std::move(fields));
}

Sexp to_sexp(const Env &e) {
  std::vector<Sexp> path;
  path.reserve(e.reverse_path.size());
  // Identifiers print in stored order, without being turned round.
  for (Id id : e.reverse_path) path.push_back(to_sexp(id));
  return sexp::record({{"reverse_path", sexp::list(std::move(path))},
                       {"prefix", to_sexp(e.prefix)},
                       {"suffix", to_sexp(e.suffix)},
                       {"parent_origin_from_root", to_sexp(e.parent_origin_from_root)}});
}

Sexp to_sexp(const Context &c) {
  // All five fields print even when an option is empty, unlike text_style in the root.
  return sexp::record({{"inflight_splices", to_sexp(c.inflight_splices)},
                       {"text_selections", option_sexp(c.text_selections)},
                       {"nearest_text_field", option_sexp(c.nearest_text_field)},
                       {"root", to_sexp(c.root)},
                       {"env", to_sexp(c.env)}});
}

}  // namespace penlark::ui
