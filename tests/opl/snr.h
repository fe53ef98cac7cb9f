// Signal-to-noise ratio of a test render against a reference, with the best
// lag in -max_lag..+max_lag, computed as opl-reference/compare.py does:
//   err(d) = sum over n = L .. N-L-1 of (test[n + d] - ref[n])^2
//   sig    = sum over n = L .. N-L-1 of ref[n]^2
// N the shorter length, L = max_lag; the least err wins, ties to the smaller
// |d|, then the negative d. Identical renders give +infinity.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace zl::opl::test {

struct Snr {
  double db = 0;
  int lag = 0;
  int max_diff = 0;
  // compare.py's machine-readable field: infinities as +-999.
  double field() const { return std::isfinite(db) ? db : (db > 0 ? 999.0 : -999.0); }
};

inline Snr CompareRenders(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int max_lag = 4) {
  const long n = static_cast<long>(std::min(ref.size(), test.size()));
  const long lo = max_lag, hi = n - max_lag;
  Snr best;
  if (hi <= lo) return best;
  int64_t sig = 0;
  for (long i = lo; i < hi; ++i) sig += int64_t{ref[i]} * ref[i];
  int64_t best_err = std::numeric_limits<int64_t>::max();
  for (int d = -max_lag; d <= max_lag; ++d) {
    int64_t err = 0;
    for (long i = lo; i < hi; ++i) {
      const int64_t e = int64_t{test[i + d]} - ref[i];
      err += e * e;
    }
    const bool better = err < best_err ||
                        (err == best_err && (std::abs(d) < std::abs(best.lag) ||
                                             (std::abs(d) == std::abs(best.lag) && d < best.lag)));
    if (better) {
      best_err = err;
      best.lag = d;
    }
  }
  for (long i = lo; i < hi; ++i)
    best.max_diff = std::max(best.max_diff, std::abs(int{test[i + best.lag]} - int{ref[i]}));
  if (best_err == 0) {
    best.db = std::numeric_limits<double>::infinity();
  } else if (sig == 0) {
    best.db = -std::numeric_limits<double>::infinity();
  } else {
    best.db = 10.0 * std::log10(static_cast<double>(sig) / static_cast<double>(best_err));
  }
  return best;
}

}  // namespace zl::opl::test
