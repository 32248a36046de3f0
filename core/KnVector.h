#pragma once
// KnVector<T>: the growable list type of the program. A thin wrapper over
// std::vector that checks every position: a position at or beyond the number
// of elements raises a KnException (level 0, source "KnVector") with the
// message "Index %d out of range; vector is from %d to %d" (the position, 0
// and the count minus 1, all written as signed numbers), and the vector is
// left unchanged.
//
// Positions are 0-based unsigned 32-bit numbers; a negative int passed as a
// position becomes a large unsigned value and is always out of range.
//
// Ownership: elements are held by value and owned by the vector; copying the
// vector copies every element with T's copy constructor. A vector of pointers
// owns only the pointers and never deletes what they point to.
// Thread safety: none; one thread at a time. Concurrent const use is safe.
// T needs a copy constructor, a copy assignment and a destructor.

#include <cstddef>
#include <cstdint>
#include <vector>

// The range error is part of the interface: callers catch it as a KnException.
#include "core/KnException.h"

// Raises the vector's range error for position against a vector of count
// elements. Shared by every instance so the message is built in one place.
[[noreturn]] void KnVectorThrowRangeError(uint32_t position, std::size_t count);

template <class T>
class KnVector {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;
  // std::vector<bool> is packed: its element access goes through a proxy.
  using reference = typename std::vector<T>::reference;
  using const_reference = typename std::vector<T>::const_reference;

  KnVector() = default;
  KnVector(const KnVector& other) = default;
  KnVector(KnVector&& other) noexcept = default;
  // n copies of theCopy at positions 0 to n-1. iStartPos is accepted for the
  // callers' sake and has no effect: positions always start at 0.
  KnVector(uint32_t n, uint32_t iStartPos, const T& theCopy) : m_vector(n, theCopy) {
    (void)iStartPos;
  }
  virtual ~KnVector() = default;

  // Replaces the contents by copies of other's elements; self-assignment
  // leaves the vector unchanged.
  KnVector& operator=(const KnVector& other) {
    if (this != &other) m_vector = other.m_vector;
    return *this;
  }
  KnVector& operator=(KnVector&& other) noexcept = default;

  uint32_t GetNumElements() const { return static_cast<uint32_t>(m_vector.size()); }

  reference GetElement(uint32_t iPosition) {
    CheckPosition(iPosition);
    return m_vector[iPosition];
  }
  const_reference GetElement(uint32_t iPosition) const {
    CheckPosition(iPosition);
    return m_vector[iPosition];
  }
  // Checked like GetElement.
  reference operator[](uint32_t iPosition) { return GetElement(iPosition); }
  const_reference operator[](uint32_t iPosition) const { return GetElement(iPosition); }

  // Note the order: the value first, the position second.
  void PutElement(const T& Element, uint32_t iPosition) {
    CheckPosition(iPosition);
    m_vector[iPosition] = Element;
  }

  // Appends a copy at the end; never checked. Returns an iterator to it.
  iterator AddElement(const T& Element) {
    m_vector.push_back(Element);
    return m_vector.end() - 1;
  }

  // Removes the element; later elements move down one place.
  void RemoveElement(uint32_t iPosition) {
    CheckPosition(iPosition);
    m_vector.erase(m_vector.begin() + iPosition);
  }

  void RemoveAllElements() { m_vector.clear(); }

  iterator begin() { return m_vector.begin(); }
  iterator end() { return m_vector.end(); }
  const_iterator begin() const { return m_vector.begin(); }
  const_iterator end() const { return m_vector.end(); }

 protected:
  // One unsigned comparison; the throw is out of line.
  void CheckPosition(uint32_t iPosition) const {
    if (iPosition >= m_vector.size()) KnVectorThrowRangeError(iPosition, m_vector.size());
  }

  std::vector<T> m_vector;
};
