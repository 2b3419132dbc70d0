// The median the benchmarks report of a run's samples. Header only; depends on the C++ library.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The middle sample (the upper one of an even count); 0 for none.
template <typename T>
T Median(std::vector<T> v) {
  if (v.empty()) return T();
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
