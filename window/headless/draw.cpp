// Reference counting, layers and the recording drawing context.
#include <cstdlib>

#include "window/headless/internal.h"

namespace penlark::headless {

namespace {
Sexp of_point(Point p) { return to_sexp(p); }
}  // namespace

Sexp to_sexp(const Draw_op &op) {
  using sexp::field;
  using sexp::of_double;
  if (const auto *r = std::get_if<Rect_op>(&op)) {
    return sexp::list({Sexp::atom("rect"), field("origin", of_point(r->origin)), field("size", to_sexp(r->size)),
                       field("color", to_sexp(r->color))});
  }
  if (const auto *o = std::get_if<Outline_op>(&op)) {
    return sexp::list({Sexp::atom("outline"), field("origin", of_point(o->origin)), field("size", to_sexp(o->size)),
                       field("color", to_sexp(o->color)), field("line_width", of_double(o->line_width))});
  }
  if (const auto *u = std::get_if<Underline_op>(&op)) {
    return sexp::list({Sexp::atom("underline"), field("origin", of_point(u->origin)),
                       field("width", of_double(u->width)), field("color", to_sexp(u->color))});
  }
  // The three branches above have ruled out the other alternatives, so this is a Text_op. An
  // alternative added to Draw_op without its own branch would land here, and std::get would throw
  // std::bad_variant_access.
  const auto &t = std::get<Text_op>(op);
  return sexp::list({Sexp::atom("text"), field("origin", of_point(t.origin)), field("text", Sexp::atom(t.text)),
                     field("frame", to_sexp(t.frame)), field("color", to_sexp(t.color))});
}

Sexp to_sexp(const std::vector<Draw_op> &ops) {
  std::vector<Sexp> items;
  items.reserve(ops.size());
  for (const auto &op : ops) items.push_back(to_sexp(op));
  return Sexp::list(std::move(items));
}

Recorder::Recorder() : context_(std::make_unique<pl_draw_context>()) {}
Recorder::~Recorder() = default;
// This is the live list, not a snapshot: drawing more or calling clear() changes it, and
// references to its elements do not survive that.
const std::vector<Draw_op> &Recorder::ops() const { return context_->ops; }
// Only the list is emptied; the context stays, so a pointer taken from context() can be drawn into
// again.
void Recorder::clear() { context_->ops.clear(); }

std::vector<Draw_op> Frame::all_ops() const {
  std::vector<Draw_op> out;
  // Ops are copied as recorded, without adding the layer's frame, so their coordinates stay
  // relative to the layer they came from.
  for (const auto &l : layers) out.insert(out.end(), l.ops.begin(), l.ops.end());
  return out;
}

int draw_count(pl_layer *layer) { return layer->draw_count; }

}  // namespace penlark::headless

using penlark::headless::Object;

extern "C" {

// Null is accepted and ignored. The cast from void * adjusts nothing, so the handle must hold the
// address of the Object itself.
void pl_retain(void *handle) {
  if (handle != nullptr) ++static_cast<Object *>(static_cast<Object *>(handle))->refs;
}

void pl_release(void *handle) {
  if (handle == nullptr) return;
  auto *o = static_cast<Object *>(handle);
  // With two references the first release leaves one and keeps the object; the second reaches zero
  // and deletes it, after which the handle is dangling.
  if (--o->refs == 0) delete o;
}

// For memory from malloc; counted handles go through pl_release instead. Null is fine.
void pl_free(void *p) { std::free(p); }

pl_layer *layer_create(void) { return new pl_layer; }

// The callback is not run here. The layer is only marked, and the drawing happens when a frame is
// next taken.
void layer_update(pl_layer *layer, pl_draw_closure callback) {
  layer->callback.replace(callback);
  layer->needs_display = true;
}

pl_rect layer_frame(pl_layer *layer) { return layer->frame; }

// Moving or resizing leaves needs_display as it was, so the recorded contents are kept unless
// layer_update is called too.
void layer_set_frame(pl_layer *layer, pl_rect frame) { layer->frame = frame; }

void draw_rect(pl_draw_context *context, pl_point origin, pl_size size, pl_color color) {
  context->ops.push_back(penlark::headless::Rect_op{
      {origin.x, origin.y}, {size.width, size.height}, {color.red, color.green, color.blue, color.alpha}});
}

void draw_rect_outline(pl_draw_context *context, pl_point origin, pl_size size, pl_color color, double line_width) {
  context->ops.push_back(penlark::headless::Outline_op{
      {origin.x, origin.y}, {size.width, size.height}, {color.red, color.green, color.blue, color.alpha}, line_width});
}

void draw_text(pl_draw_context *context, pl_point origin, pl_text *text, pl_color color) {
  const auto &layout = *text->layout;
  if (layout.empty) return;  // an empty paragraph draws nothing
  // The op holds its own copy of the string, so it can be read after the text handle is gone. The
  // frame stays relative to origin: its top is 0 and its left is nonzero only when the layout is
  // shifted, as for right-to-left text.
  context->ops.push_back(penlark::headless::Text_op{{origin.x, origin.y},
                                                    layout.text,
                                                    {layout.left, 0, layout.width, layout.height},
                                                    {color.red, color.green, color.blue, color.alpha}});
}

void draw_error_underline(pl_draw_context *context, pl_point origin, pl_line *line, pl_span span, pl_color color) {
  const pl_rect frame = typesetting_line_layout_frame(line);
  context->ops.push_back(penlark::headless::Underline_op{
      {origin.x + span.x,
       origin.y + frame.y + frame.height * penlark::headless::baseline / penlark::headless::line_box_height},
      span.width,
      {color.red, color.green, color.blue, color.alpha}});
}

}  // extern "C"
