// The lookups over the sorted code-point tables of unicode_tables.
#pragma once
#include <algorithm>
#include <span>

namespace common {

/// A run of code points, both ends included.
struct Range {
  char32_t First, Last;
};

/// A code point and what it maps to.
struct Pair {
  char32_t From, To;
};

/// Whether `c` lies in one of `ranges` (sorted, disjoint).
inline bool InRanges(std::span<const Range> ranges, char32_t c) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t v, const Range& r) { return v < r.First; });
  return it != ranges.begin() && c <= std::prev(it)->Last;
}

/// What `c` maps to under `pairs` (sorted by `From`); itself when unlisted.
inline char32_t Mapped(std::span<const Pair> pairs, char32_t c) {
  const auto it = std::lower_bound(pairs.begin(), pairs.end(), c,
                                   [](const Pair& p, char32_t v) { return p.From < v; });
  return it != pairs.end() && it->From == c ? it->To : c;
}

}  // namespace common
