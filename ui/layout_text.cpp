// Typesetting a paragraph at the width it is offered, keeping what it was typeset to before when
// its text, width and style are unchanged, and handing the typesetter only what changed since.
#include "ui/layout_pass.h"
#include "ui/view_for_layout.h"

namespace penlark::ui::Layout {

Pass::Laid_out Pass::typeset_paragraph(const Visited_view &v) {
  const Text_record &rec = text_val_exn(v.view);
  Size maximum = rec.common.size_constraint.max;
  // A window narrower than its margins offers a negative width; the typesetter gets none.
  if (maximum.width < 0) maximum.width = 0;
  const bool typeset_before = reuse_on && rec.layout_data && rec.layout_source;
  // How the text differs from the one typeset before, when the edits since tell it.
  const Edits_since_typeset *edits =
      typeset_before ? edits_between(rec.edits, rec.layout_source->text, rec.text) : nullptr;
  // The same text at the same width in the same style typesets the same: keep the earlier result.
  if (typeset_before && rec.layout_source->max_size == maximum && rec.layout_source->style == style_) {
    const Shared_text &source = rec.layout_source->text;
    // Edits that left every byte in place show the texts equal without reading them.
    const bool same = same_bytes(source, rec.text) ||
                      (edits ? source.size() == rec.text.size() && edits->prefix + edits->suffix == source.size()
                             : source == rec.text);
    if (same) return {rec.layout_data->layout_frame().size(), v};
  }
  // The typesetter reads the paragraph's own bytes (held while it needs them), and of a
  // text it typeset before only what changed.
  std::optional<os::Text_change> change;
  if (edits) change = os::Text_change{*rec.layout_data, edits->prefix, edits->suffix};
  os::Text typeset = os::Text::create_lent(style_, maximum, 0, rec.text, std::make_shared<const Shared_text>(rec.text),
                                           change ? &*change : nullptr);
  const Size natural = typeset.layout_frame().size();
  Text_record out = For_layout::set_layout_data(rec, std::move(typeset));
  out.layout_source = std::make_shared<const Typeset_source>(Typeset_source{rec.text, maximum, 0, style_});
  out.edits = nullptr;
  return {natural, {make_view(std::move(out)), v.ctx}};
}

}  // namespace penlark::ui::Layout
