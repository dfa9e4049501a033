/*
 * Orders rows by count descending or by oldest time with dated rows first; ties, and Name, fall to
 * ascii::NoCaseBefore.
 */
#include "stat/view/row_order.h"

#include "common/ascii.h"

bool ComesBefore(SortKey key, const OrderKeys& a, const OrderKeys& b) {
  if (key == SortKey::Count && a.count != b.count) return a.count > b.count;
  if (key == SortKey::Oldest && (a.dated != b.dated || a.oldest != b.oldest)) {
    if (a.dated != b.dated) return a.dated;
    return a.oldest < b.oldest;
  }
  return ascii::NoCaseBefore(a.name, b.name);
}
