#pragma once
// OneDimensionArray<T>: the fixed-size owned array of the model code. Its size
// is set as a whole (constructor with a size, initialize,
// _allocate_Storage_To_Pointer); every new element is default-constructed and
// then reset, copies are deep, and operator[] is checked against the size.
//
// Invariant: Pointer is null exactly when Size is 0; otherwise it holds
// Size.Dimension1 elements created with array-new.
//
// Index error: operator[] outside 0 .. size-1 throws, as the exception object,
// the plain C text (const char*)
//   "Index Limit Exceeded! inside MyOwnArray:: operator[]() of OneDimensionArray"
// It is not a KnException; only catch-all handlers (or catch (const char*))
// receive it. Nothing is printed and the array is unchanged.
//
// ELEMENT PROTOCOL. A type T held in an owned array must provide:
//   1. a default constructor (array-new creates the elements with it);
//   2. a destructor (array-delete runs it);
//   3. a deep copy assignment `T& operator=(const T&)` (copying, assignment,
//      initialize from a pointer);
//   4. a reset through assignment of the integer 0 (`element = 0`), run on
//      every element right after it is created and by the array's own
//      `operator=(int)`.
// Plain numbers and bool reset to 0/false, KnString to the text "0", kn::
// matrices to all entries 0.0 (an empty matrix stays empty), and a nested
// OneDimensionArray resets each of its elements, level by level.
// A model record follows the same member convention as the arrays:
//   void _initToDefault();   // every field to its default, frees nothing
//   void _delete_Pointer();  // frees what the record owns (its arrays'
//                            // _release_AllocatedStorage, ...), and leaves
//                            // each freed member empty so a second call or
//                            // the destructor frees nothing twice
//   Rec() { _initToDefault(); }
//   ~Rec() { _delete_Pointer(); }
//   Rec& operator=(const Rec& b);  // deep copy; must survive `r = r`
//   Rec& operator=(int) { _delete_Pointer(); _initToDefault(); return *this; }
//                                  // the value is ignored
//
// Ownership: the array owns its elements and destroys them with array-delete;
// a copy never shares storage. A failure inside an element's copy or reset
// (for example a matrix index error) passes through unchanged.
// Thread safety: none; one thread at a time, no lock.

#include <cstdint>
#include <functional>
#include <sstream>

#include "core/KnDebugSink.h"
#include "core/OneDimensionSize.h"

template <class T>
class OneDimensionArray {
 public:
  OneDimensionArray() = default;
  // Empty, then initialize(Initial_Dimension1, Initial_Pointer).
  explicit OneDimensionArray(int32_t Initial_Dimension1, const T* Initial_Pointer = nullptr) {
    initialize(Initial_Dimension1, Initial_Pointer);
  }
  OneDimensionArray(const OneDimensionArray& b) { *this = b; }
  ~OneDimensionArray() { _release_AllocatedStorage(); }

  // Deep copy: the old elements are destroyed, the array is sized like b and
  // each element copied with T's copy assignment. Assigning an array to
  // itself keeps its contents.
  OneDimensionArray& operator=(const OneDimensionArray& b) {
    if (this == &b) return *this;
    _release_AllocatedStorage();
    _allocate_Storage_To_Pointer(b.Size);
    _copy_Data_Internally(b.Pointer);
    return *this;
  }

  // Resets every element (element protocol, item 4); the size is unchanged.
  // The value is ignored: callers pass 0.
  OneDimensionArray& operator=(int /*value*/) {
    for (int32_t i = 0; i < Size.Dimension1; ++i) Pointer[i] = 0;
    return *this;
  }

  // Checked: 0 <= i <= size-1, else throws the index text above.
  T& operator[](int32_t i) {
    if (i < 0 || i >= Size.Dimension1) throw kIndexError;
    return Pointer[i];
  }
  const T& operator[](int32_t i) const {
    if (i < 0 || i >= Size.Dimension1) throw kIndexError;
    return Pointer[i];
  }

  // Sizes the array to max(0, Initial_Dimension1) reset elements, releasing
  // the old ones first; when Initial_Pointer is not null, copies that many
  // elements from it (it must hold at least that many).
  void initialize(int32_t Initial_Dimension1, const T* Initial_Pointer) {
    OneDimensionSize size(Initial_Dimension1);
    if (Initial_Pointer != nullptr && PointsIntoStorage(Initial_Pointer)) {
      // The source lies in the storage about to be released: copy it out
      // first so the copy never reads freed memory.
      OneDimensionArray source;
      source._allocate_Storage_To_Pointer(size);
      source._copy_Data_Internally(Initial_Pointer);
      *this = source;
      return;
    }
    _release_AllocatedStorage();
    _allocate_Storage_To_Pointer(size);
    if (Initial_Pointer != nullptr) _copy_Data_Internally(Initial_Pointer);
  }

  // "Data stored in the Pointer:" then "Pointer[i]=<element>" per line, as
  // one message to the debug sink. Needs an ostream inserter for T.
  void Print() const {
    if (!KnDebugSinkEnabled()) return;
    std::ostringstream text;
    text << "Data stored in the Pointer:\n";
    for (int32_t i = 0; i < Size.Dimension1; ++i) text << "Pointer[" << i << "]=" << Pointer[i] << '\n';
    KnDebugSinkWrite(text.str());
  }

  // Null pointer, size 0; frees nothing.
  void _initToDefault() {
    Pointer = nullptr;
    Size._initToDefault();
  }
  // Destroys the elements; leaves the array empty.
  void _delete_Pointer() {
    if (!Size.CheckZeroDim()) delete[] Pointer;
    _initToDefault();
  }
  void _release_AllocatedStorage() { _delete_Pointer(); }

  // Releases the old storage, then creates Initial_Dimension reset elements.
  // Should the allocation or a reset fail, the array is left empty.
  void _allocate_Storage_To_Pointer(OneDimensionSize Initial_Dimension) {
    _release_AllocatedStorage();
    if (!Initial_Dimension.CheckZeroDim()) Pointer = _reload_New(Initial_Dimension);
    Size = Initial_Dimension;
  }

  // Array-new of reload_Dimension default-constructed elements, each reset.
  T* _reload_New(const OneDimensionSize& reload_Dimension) {
    T* p = new T[reload_Dimension.Dimension1];
    try {
      for (int32_t i = 0; i < reload_Dimension.Dimension1; ++i) p[i] = 0;
    } catch (...) {
      delete[] p;
      throw;
    }
    return p;
  }

  // Copies the first size elements of Copy_Pointer with T's copy assignment.
  void _copy_Data_Internally(const T* Copy_Pointer) {
    for (int32_t i = 0; i < Size.Dimension1; ++i) Pointer[i] = Copy_Pointer[i];
  }

  T* Pointer = nullptr;   // owned elements, or null when Size is 0
  OneDimensionSize Size;  // number of elements

 private:
  static constexpr const char* kIndexError =
      "Index Limit Exceeded! inside MyOwnArray:: operator[]() of OneDimensionArray";

  bool PointsIntoStorage(const T* p) const {
    if (Pointer == nullptr) return false;
    std::less<const T*> before;
    return !before(p, Pointer) && before(p, Pointer + Size.Dimension1);
  }
};
