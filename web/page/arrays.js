// Helpers for the page's arrays of numbers, which hold one value for each
// of up to millions of lines, records or chunks.

/**
 * The last index i below count whose valueAt(i) is at most target, where
 * valueAt rises with i and valueAt(0) is at most target; 0 when count is 0.
 */
export function lastAtMost(count, valueAt, target) {
  let lo = 0, hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (valueAt(mid) <= target) lo = mid; else hi = mid - 1;
  }
  return Math.max(lo, 0);
}

/** array, or a copy of it at least twice as long when it holds fewer than need. */
export function grown(array, need) {
  if (need <= array.length) return array;
  const bigger = new Float64Array(Math.max(need, array.length * 2));
  bigger.set(array);
  return bigger;
}
