#include "ui/parent_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "std/error.h"
#include "ui/common.h"
#include "ui/context.h"
#include "ui/metrics.h"

namespace penlark::ui {
namespace {

Id I(std::int64_t v) { return Id{v}; }

TEST(Id, UnmountedIsTheFirstAndMakeCountsUp) {
  EXPECT_EQ(Common::unmounted_id(), I(1));
  const Id a = Id::make();
  const Id b = Id::make();
  EXPECT_GT(a, I(1));
  EXPECT_EQ(b.value, a.value + 1);
  EXPECT_EQ(Common::default_().id, I(1));
}

TEST(Metrics, Concat) {
  EXPECT_EQ(Metrics::concat({}), (Metrics{0, 0}));
  EXPECT_EQ(Metrics::concat({{3, 1}, {5, 2}}), (Metrics{8, 3}));
  EXPECT_EQ(to_sexp(Metrics{8, 3}).to_string(), "((text_positions 8) (softwrap_lines 3))");
}

// a(1) -> b(2) -> c(3), and d(4) under a.
Parent_map sample() { return Parent_map::empty().set_parent(I(1), I(2)).set_parent(I(2), I(3)).set_parent(I(1), I(4)); }

TEST(Parent_map, ParentAndPath) {
  const Parent_map m = sample();
  EXPECT_EQ(m.parent(I(3)), I(2));
  EXPECT_EQ(m.parent(I(1)), std::nullopt);
  EXPECT_EQ(m.path(I(1), I(3)), (std::vector<Id>{I(2), I(3)}));
  EXPECT_EQ(m.path(I(2), I(3)), (std::vector<Id>{I(3)}));
  // From a view to itself: present and empty, even for an identifier the map does not know.
  EXPECT_EQ(m.path(I(3), I(3)), std::vector<Id>{});
  EXPECT_EQ(m.path(I(99), I(99)), std::vector<Id>{});
  // Not below the ancestor.
  EXPECT_EQ(m.path(I(4), I(3)), std::nullopt);
  EXPECT_EQ(m.path(I(3), I(1)), std::nullopt);
  EXPECT_TRUE(m.contains(I(1), I(3)));
  EXPECT_TRUE(m.contains(I(3), I(3)));
  EXPECT_FALSE(m.contains(I(2), I(4)));
  EXPECT_EQ(m.size(), 3u);
}

TEST(Parent_map, SetParentTwiceFails) {
  try {
    sample().set_parent(I(7), I(3));
    FAIL() << "expected an error";
  } catch (const Error &e) {
    EXPECT_STREQ(e.what(), "(\"set_parent value already existed\" (parent 7) (child 3))");
  }
}

TEST(Parent_map, RemoveParent) {
  const Parent_map m = sample();
  const Parent_map same = m.remove_parent(I(42));
  EXPECT_EQ(same, m);
  EXPECT_EQ(same.entries(), m.entries());
  const Parent_map r = m.remove_parent(I(2));
  EXPECT_EQ(r.parent(I(2)), std::nullopt);
  EXPECT_EQ(r.path(I(1), I(3)), std::nullopt);
  EXPECT_EQ(r.size(), 2u);
  EXPECT_NE(r, m);
}

TEST(Parent_map, OlderVersionsAreUnchanged) {
  const Parent_map v1 = sample();
  const auto before = v1.entries();
  const Parent_map v2 = v1.set_parent(I(3), I(5));
  const Parent_map v3 = v2.remove_parent(I(2)).remove_parent(I(4));
  EXPECT_EQ(v1.entries(), before);
  EXPECT_EQ(v1.parent(I(5)), std::nullopt);
  EXPECT_EQ(v2.parent(I(5)), I(3));
  EXPECT_EQ(v2.parent(I(2)), I(1));
  EXPECT_EQ(v3.entries(), (std::vector<std::pair<Id, Id>>{{I(3), I(2)}, {I(5), I(3)}}));
  EXPECT_EQ(v2.size(), 4u);
}

TEST(Parent_map, AgreesWithAnOrderedMapUnderRandomEdits) {
  std::mt19937 rng(7);
  std::map<std::int64_t, std::int64_t> model;
  Parent_map m;
  std::vector<std::pair<Parent_map, std::map<std::int64_t, std::int64_t>>> snapshots;
  for (int step = 0; step < 8000; ++step) {
    const std::int64_t child = rng() % 1500;
    if (rng() % 3 != 0) {
      const std::int64_t parent = rng() % 100000;
      if (model.count(child)) continue;  // refusing a second parent is tested on its own
      m = m.set_parent(I(parent), I(child));
      model[child] = parent;
    } else {
      m = m.remove_parent(I(child));
      model.erase(child);
    }
    if (step % 1000 == 0) snapshots.emplace_back(m, model);
  }
  auto as_entries = [](const std::map<std::int64_t, std::int64_t> &mm) {
    std::vector<std::pair<Id, Id>> out;
    for (auto [c, p] : mm) out.emplace_back(I(c), I(p));
    return out;
  };
  EXPECT_EQ(m.entries(), as_entries(model));
  EXPECT_EQ(m.size(), model.size());
  for (std::int64_t c = 0; c < 1500; ++c) {
    auto it = model.find(c);
    EXPECT_EQ(m.parent(I(c)), it == model.end() ? std::nullopt : std::optional<Id>(I(it->second)));
  }
  // Every earlier version still holds exactly what it held.
  for (const auto &[snap, snap_model] : snapshots) EXPECT_EQ(snap.entries(), as_entries(snap_model));
}

TEST(Parent_map, LongChainsStayShallow) {
  // Ascending identifiers, as instantiation produces them: an unbalanced tree would recurse
  // 100,000 deep here.
  Parent_map m;
  for (std::int64_t i = 2; i <= 100000; ++i) m = m.set_parent(I(i - 1), I(i));
  EXPECT_EQ(m.size(), 99999u);
  EXPECT_EQ(m.parent(I(100000)), I(99999));
  for (std::int64_t i = 2; i <= 100000; i += 2) m = m.remove_parent(I(i));
  EXPECT_EQ(m.size(), 49999u);
  EXPECT_EQ(m.parent(I(3)), I(2));
  EXPECT_EQ(m.parent(I(4)), std::nullopt);
}

// Many entries at once: built whole when they come in order into an empty map, added one by
// one otherwise; either way the map is the one set_parent makes, and stays usable (edits after a
// whole build keep it balanced and correct).
TEST(Parent_map, WithParentsIsSetParentForEach) {
  std::mt19937 rng(11);
  for (const std::size_t n : {0, 1, 2, 3, 7, 64, 1000}) {
    std::vector<std::pair<Id, Id>> ordered;
    for (std::size_t i = 0; i < n; ++i) ordered.emplace_back(I(std::int64_t(3 * i + 1)), I(std::int64_t(rng() % 50)));
    std::vector<std::pair<Id, Id>> shuffled = ordered;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    Parent_map one_by_one;
    for (const auto &[c, p] : ordered) one_by_one = one_by_one.set_parent(p, c);
    const Parent_map built = Parent_map::empty().with_parents(ordered);
    EXPECT_EQ(built.entries(), one_by_one.entries()) << n;
    EXPECT_EQ(built.size(), n);
    EXPECT_EQ(Parent_map::empty().with_parents(shuffled).entries(), one_by_one.entries()) << n;
    // Added to a map that has entries: the same as one at a time.
    Parent_map more = sample().with_parents(ordered.size() > 2 ? std::vector(ordered.begin() + 2, ordered.end())
                                                               : std::vector<std::pair<Id, Id>>{});
    for (std::size_t i = 2; i < ordered.size(); ++i) EXPECT_EQ(more.parent(ordered[i].first), ordered[i].second);
    // Removing every other entry from the built map and adding a chain after it.
    Parent_map edited = built;
    for (std::size_t i = 0; i < n; i += 2) edited = edited.remove_parent(ordered[i].first);
    for (std::int64_t c = 100000; c < 100200; ++c) edited = edited.set_parent(I(c - 1), I(c));
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(edited.parent(ordered[i].first), i % 2 ? std::optional<Id>(ordered[i].second) : std::nullopt);
    EXPECT_EQ(edited.size(), n / 2 + 200);
  }
  // A child given twice fails as set_parent does.
  EXPECT_THROW(Parent_map::empty().with_parents({{I(5), I(1)}, {I(5), I(2)}}), Error);
}

TEST(Parent_map, TextualForm) {
  EXPECT_EQ(to_sexp(Parent_map::empty()).to_string(), "((child_to_parent ()))");
  EXPECT_EQ(to_sexp(sample()).to_string(), "((child_to_parent ((2 1) (3 2) (4 1))))");
}

// ---- Context -----------------------------------------------------------------------------------

TEST(Context, OfRootForChildAndMerge) {
  Root_context root{sample(), Size{3, 4}, I(2), mouse_action::Button_press{I(4), true}};
  const Context c = Context::of_root(root);
  EXPECT_TRUE(c.inflight_splices.empty());
  EXPECT_EQ(c.text_selections, std::nullopt);
  EXPECT_EQ(c.nearest_text_field, std::nullopt);
  EXPECT_EQ(c.root, root);
  EXPECT_EQ(c.env, Env::default_());

  Env e{{I(1)}, {3, 1}, {2, 0}, {5, 6}};
  const Context child = Context::for_child(c, e);
  EXPECT_EQ(child.env, e);
  EXPECT_EQ(child.root, root);

  Context a = c;
  a.inflight_splices.insert(I(9));
  a.text_selections = Text_selections{{}, true};
  a.nearest_text_field = I(3);
  a.root.focus = std::nullopt;
  const Context m = Context::merge(a, child);
  EXPECT_EQ(m.inflight_splices, Id_set{I(9)});
  EXPECT_EQ(m.text_selections, a.text_selections);
  EXPECT_EQ(m.nearest_text_field, I(3));
  EXPECT_EQ(m.root, a.root);
  EXPECT_EQ(m.env, e);
}

TEST(Context, TextualForms) {
  EXPECT_EQ(to_sexp(Mouse_action{mouse_action::Empty{}}).to_string(), "Empty");
  EXPECT_EQ(to_sexp(Mouse_action{mouse_action::Button_press{I(4), false}}).to_string(),
            "(Button_press (button 4) (hovered false))");
  const Selection s{{1, Affinity::Upstream}, {2, Affinity::Downstream}, inset::From_left{0.0}};
  EXPECT_EQ(to_sexp(Mouse_action{mouse_action::Text_selection{I(3), s}}).to_string(),
            "(Text_selection (text_field 3) (selection ((anchor ((index 1) (affinity Upstream))) "
            "(extent ((index 2) (affinity Downstream))) (inset (From_left 0)))))");
  Context c = Context::of_root(Root_context{Parent_map::empty().set_parent(I(1), I(2)), Size{1, 2}, I(2), {}});
  c.env.reverse_path = {I(2), I(1)};
  c.nearest_text_field = I(2);
  EXPECT_EQ(to_sexp(c).to_string(),
            "((inflight_splices ()) (text_selections ()) (nearest_text_field (2)) "
            "(root ((parent_map ((child_to_parent ((2 1))))) (size ((width 1) (height 2))) (focus (2)) "
            "(mouse_action Empty))) "
            "(env ((reverse_path (2 1)) (prefix ((text_positions 0) (softwrap_lines 0))) "
            "(suffix ((text_positions 0) (softwrap_lines 0))) (parent_origin_from_root ((x 0) (y 0))))))");
}

}  // namespace
}  // namespace penlark::ui
