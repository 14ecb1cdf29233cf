/*
 * Edits a paragraph by building a new text record and returning it with a changed copy of the
 * context. Callers give byte offsets within the paragraph; adding the paragraph's prefix turns
 * them into field positions, by which the selections held in the context are moved. Moving text
 * between paragraphs takes two calls tied together by an identifier in the context, so the context
 * returned when the text is taken out has to reach the call that puts it in.
 */
#include "ui/text.h"

#include "std/error.h"

namespace penlark::ui::Text {

namespace {

// Raises unless [start, stop) is a valid byte range of a string of `length` bytes.
void check_range(const char *what, Index start, Index stop, std::size_t length) {
  // Both ends may equal the length, so an empty range at the very end is valid: for 5 bytes, [5,
  // 5) passes and [3, 6) raises. The callers' later casts to std::size_t rely on this check.
  if (start < 0 || start > stop || stop > static_cast<Index>(length)) {
    throw Error(std::string(what) + ": range outside the paragraph",
                {{"start", sexp::of_int(start)},
                 {"stop", sexp::of_int(stop)},
                 {"length", sexp::of_int(static_cast<std::int64_t>(length))}});
  }
}

Visited_view with_text(const Text_record &rec, Shared_text text, Context ctx) {
  With::Text_args args;
  args.text = std::move(text);
  return {make_view(With::text(rec, std::move(args))), std::move(ctx)};
}

}  // namespace

View create(Shared_text text, std::optional<int> nominal_size) {
  // What With::text gives from the default record with this text and size, made at once (a
  // document makes one per paragraph).
  const Metrics metrics{index::of_paragraph(text), 0};
  // The metrics have to be computed before this statement, because the text is moved from here.
  return make_view(Text_record{Common::default_(), metrics, std::move(text), std::nullopt, nominal_size.value_or(12)});
}

Metrics prefix(const Visited_view &text) { return text.ctx.env.prefix; }

Visited_view replace(const Visited_view &text, Index start, Index stop, std::string_view inserted) {
  const Text_record &rec = text_val_exn(text.view);
  check_range("Text.replace", start, stop, rec.text.size());
  Context ctx = text.ctx;
  if (ctx.text_selections) {
    // For a paragraph starting at field position 100, replacing [2, 5) by 4 bytes moves the
    // selections as a replacement of [102, 105) by 4.
    const Index offset = ctx.env.prefix.text_positions;
    ctx.text_selections =
        ui::replace(offset + start, offset + stop, static_cast<Index>(inserted.size()), *ctx.text_selections);
  }
  const std::string_view old = rec.text;
  With::Text_args args;
  args.text = Shared_text::joined(
      {old.substr(0, static_cast<std::size_t>(start)), inserted, old.substr(static_cast<std::size_t>(stop))});
  Text_record next = With::text(rec, std::move(args));
  // A typeset paragraph remembers where its text changed since, for the next typesetting.
  if (rec.layout_data && rec.layout_source)
    next.edits = edits_after_replace(rec.edits, rec.layout_source->text, rec.text, next.text,
                                     static_cast<std::size_t>(start), static_cast<std::size_t>(stop));
  return {make_view(std::move(next)), std::move(ctx)};
}

std::pair<Visited_view, Text_splice> splice_out(const Visited_view &text, Index start, Index stop,
                                                bool track_overlaps) {
  const Text_record &rec = text_val_exn(text.view);
  check_range("Text.splice_out", start, stop, rec.text.size());
  Context ctx = text.ctx;
  const Index offset = ctx.env.prefix.text_positions;
  // Stays empty when the context holds no selections; the splice then carries text alone.
  Splice sp = Splice::empty();
  if (ctx.text_selections) {
    auto [t, taken_selections] = ui::splice_out(offset + start, offset + stop, track_overlaps, *ctx.text_selections);
    ctx.text_selections = std::move(t);
    sp = std::move(taken_selections);
  }
  std::string taken = rec.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
  const Id splice_id = Id::make();
  // Only the returned context knows of this splice. splice_in erases the identifier, so putting
  // the text in again, or using a context from before this call, raises.
  ctx.inflight_splices.insert(splice_id);
  const std::string_view old = rec.text;
  Shared_text rest =
      Shared_text::joined({old.substr(0, static_cast<std::size_t>(start)), old.substr(static_cast<std::size_t>(stop))});
  Text_splice out{splice_id, std::move(taken), rec.common.id, std::move(sp)};
  return {with_text(rec, std::move(rest), std::move(ctx)), std::move(out)};
}

Visited_view splice_in(const Visited_view &text, const Text_splice &splice, Index at) {
  const Text_record &rec = text_val_exn(text.view);
  // An empty range at the insertion point: an offset equal to the length is accepted and appends.
  check_range("Text.splice_in", at, at, rec.text.size());
  Context ctx = text.ctx;
  // Checked before the selections move: a splice put in twice would otherwise be reported as
  // the duplicate selections it carries.
  if (ctx.inflight_splices.erase(splice.id) == 0)
    throw Error("Splice not in flight", {{"source.id", to_sexp(splice.id)}});
  if (ctx.text_selections)
    ctx.text_selections = ui::splice_in(splice.splice, ctx.env.prefix.text_positions + at, *ctx.text_selections);
  const std::string_view old = rec.text;
  return with_text(rec,
                   Shared_text::joined({old.substr(0, static_cast<std::size_t>(at)), splice.text,
                                        old.substr(static_cast<std::size_t>(at))}),
                   std::move(ctx));
}

}  // namespace penlark::ui::Text
