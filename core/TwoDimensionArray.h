#pragma once
// TwoDimensionArray<T>: an owned table of Size.Dimension1 rows, each an owned
// array of Size.Dimension2 elements. Elements follow the element protocol of
// OneDimensionArray.h (default constructor, destructor, deep copy assignment,
// reset by `element = 0`).
//
// Invariant: Pointer is null whenever Size.CheckZeroDim() is true; otherwise
// every row exists and holds Size.Dimension2 reset elements.
//
// operator[] returns the row pointer and checks the row index only; an index
// outside 0 .. rows-1 throws the plain C text (const char*)
//   "Index Limit Exceeded! inside MyOwnArray:: operator[]() of TwoDimensionArray"
// The element index within a row is the caller's to keep below Dimension2.
//
// Ownership: the array owns its rows and elements; copies are deep.
// Thread safety: none; one thread at a time, no lock.

#include <cstdint>

#include "core/TwoDimensionSize.h"

template <class T>
class TwoDimensionArray {
 public:
  TwoDimensionArray() = default;
  // Deep copy, as operator= (an implicit copy would share, then free twice).
  TwoDimensionArray(const TwoDimensionArray& b) { *this = b; }
  ~TwoDimensionArray() { _release_AllocatedStorage(); }

  // Deep copy of size and every element; assigning an array to itself keeps
  // its contents.
  TwoDimensionArray& operator=(const TwoDimensionArray& b) {
    if (this == &b) return *this;
    _allocate_Storage_To_Pointer(b.Size);
    for (int32_t r = 0; r < Size.Dimension1 && Pointer != nullptr; ++r)
      for (int32_t c = 0; c < Size.Dimension2; ++c) Pointer[r][c] = b.Pointer[r][c];
    return *this;
  }

  // Row i, checked against the number of rows.
  T* operator[](int32_t i) {
    if (i < 0 || i >= Size.Dimension1) throw kIndexError;
    return Pointer[i];
  }
  const T* operator[](int32_t i) const {
    if (i < 0 || i >= Size.Dimension1) throw kIndexError;
    return Pointer[i];
  }

  // Releases the old storage, then creates the rows of reset elements (none
  // when either dimension is 0). Should an allocation fail, the array is left
  // empty.
  void _allocate_Storage_To_Pointer(TwoDimensionSize Initial_Dimension) {
    _release_AllocatedStorage();
    Initial_Dimension = TwoDimensionSize(Initial_Dimension.Dimension1, Initial_Dimension.Dimension2);
    if (!Initial_Dimension.CheckZeroDim()) Pointer = _reload_New(Initial_Dimension);
    Size = Initial_Dimension;
  }

  // A table of Dimension1 row pointers, each row an array-new of Dimension2
  // default-constructed elements, each reset.
  T** _reload_New(const TwoDimensionSize& reload_Dimension) {
    const int32_t rows = reload_Dimension.Dimension1;
    const int32_t cols = reload_Dimension.Dimension2;
    T** table = new T*[rows]();
    try {
      for (int32_t r = 0; r < rows; ++r) {
        table[r] = new T[cols];
        for (int32_t c = 0; c < cols; ++c) table[r][c] = 0;
      }
    } catch (...) {
      for (int32_t r = 0; r < rows; ++r) delete[] table[r];
      delete[] table;
      throw;
    }
    return table;
  }

  // Null pointer, both dimensions 0; frees nothing.
  void _initToDefault() {
    Pointer = nullptr;
    Size._initToDefault();
  }
  // Destroys every row and the row table; leaves the array empty.
  void _delete_Pointer() {
    if (!Size.CheckZeroDim() && Pointer != nullptr) {
      for (int32_t r = 0; r < Size.Dimension1; ++r) {
        delete[] Pointer[r];
        Pointer[r] = nullptr;
      }
      delete[] Pointer;
    }
    _initToDefault();
  }
  void _release_AllocatedStorage() { _delete_Pointer(); }

  T** Pointer = nullptr;  // owned row table, or null
  TwoDimensionSize Size;  // rows and elements per row

 private:
  static constexpr const char* kIndexError =
      "Index Limit Exceeded! inside MyOwnArray:: operator[]() of TwoDimensionArray";
};
