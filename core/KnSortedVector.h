#pragma once
// KnSortedVector<T, V, LT, EQ>: a KnVector kept in ascending order by the
// strict less-than LT, with an ordered insertion and a binary search that
// finds equal elements with EQ. V is the vector it derives from (always
// KnVector<T>). Equal elements are allowed; InsertElement keeps them in the
// order the flag asks for.
//
// Only InsertElement keeps the order: the inherited KnVector operations work
// on positions and do not re-sort (adding through AddElement or PutElement
// can break the order, and BFind then gives no promise).
// Ownership and thread safety: as KnVector.

#include <algorithm>
#include <functional>

#include "core/KnVector.h"

template <class T, class V = KnVector<T>, class LT = std::less<T>, class EQ = std::equal_to<T>>
class KnSortedVector : public V {
 public:
  using iterator = typename V::iterator;

  KnSortedVector() = default;
  KnSortedVector(const KnSortedVector& other) = default;
  KnSortedVector& operator=(const KnSortedVector& other) = default;
  ~KnSortedVector() override = default;

  // Inserts a copy of Element at its place and returns an iterator to it.
  // bFirst true: before every element equal to it (first position whose
  // element is not less than Element); false: after them (first position
  // whose element is greater than Element).
  iterator InsertElement(const T& Element, bool bFirst) {
    iterator place = Place(Element, bFirst);
    return this->m_vector.insert(place, Element);
  }

  // Binary search. bFirst true gives the first element equal to Element,
  // false the last one; the end iterator when no element is equal.
  iterator BFind(const T& Element, bool bFirst) {
    iterator place = Place(Element, bFirst);
    if (!bFirst && place != this->m_vector.begin()) --place;
    if (place != this->m_vector.end() && !m_eq(*place, Element)) return this->m_vector.end();
    return place;
  }

 private:
  iterator Place(const T& Element, bool bFirst) {
    if (bFirst) {
      return std::lower_bound(this->m_vector.begin(), this->m_vector.end(), Element,
                              [this](const T& e, const T& x) { return m_lt(e, x); });
    }
    return std::upper_bound(this->m_vector.begin(), this->m_vector.end(), Element,
                            [this](const T& x, const T& e) { return m_lt(x, e); });
  }

  [[no_unique_address]] LT m_lt;
  [[no_unique_address]] EQ m_eq;
};
