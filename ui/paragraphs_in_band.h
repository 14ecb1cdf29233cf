// The paragraphs a band of the window reaches: what is worth checking for spelling, the window
// and a margin around it. Only typeset paragraphs are given (layout typesets what the window
// shows and around it); runs of paragraphs that cannot reach the band are passed over whole,
// and the paragraphs of runs not yet made into nodes stay so.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "ui/view.h"

namespace penlark::ui {

// f(text, from, to, top) for each typeset paragraph that reaches into [top, bottom) (root
// coordinates), in tree order: its text, the bytes [from, to) of its lines that reach into the
// band, and where its top is. A paragraph of at most `whole` bytes is given whole, without
// asking its lines. The text lives as long as the root does.
void for_each_paragraph_in_band(
    const Root &root, double top, double bottom, std::int64_t whole,
    const std::function<void(std::string_view text, std::int64_t from, std::int64_t to, double top)> &f);

}  // namespace penlark::ui
