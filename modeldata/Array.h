#pragma once

// Growable array of fixed-size elements, indexed from 0. The element buffer always keeps one
// zero-filled place after the last element, which some readers rely on. The array never frees what its
// elements point to. Its capacity starts at 100 and doubles as elements are added, but the buffer is
// made on the first add and grows with the elements really held, so an array that stays empty or short
// costs next to nothing.

#include <cstdint>

class CArray
{
public:
    // Capacity 100 for elements of elementSize bytes; no buffer until the first add.
    explicit CArray(uint64_t elementSize);
    ~CArray();
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;

    // Appends a copy of elementSize bytes from element (a null element appends zero bytes). False only
    // when the buffer could not grow; the array is then unchanged.
    bool Add(const void* element);
    // Address of element index; index == count gives the zero place after the last element. Null when
    // the array is empty or index is outside 0..count.
    void* GetAt(int32_t index) const;
    // Back to an empty array of capacity 100; the element size stays.
    void Reset();
    // Drops the elements from newCount on and zero-fills their places, so the place after the last
    // element stays zero. False when newCount is negative or above count.
    bool Truncate(int64_t newCount);

    // Makes room at once for more elements and sets the capacity that adding them one by one would
    // reach, so that a reader who knows how many elements follow does not regrow the buffer for each
    // doubling. The array ends as those adds would leave it. False when the memory is not there.
    bool Reserve(int64_t more);

    // Typed access to element index (see GetAt).
    template <typename T> T* At(int32_t index) const { return static_cast<T*>(GetAt(index)); }
    // For arrays of record pointers: the pointer stored at index, or null.
    template <typename T> T* PointerAt(int32_t index) const
    {
        void* place = GetAt(index);
        return place ? *static_cast<T**>(place) : nullptr;
    }

    // The element buffer: null while the array is empty (before the first add), else zero-filled
    // places 0 to count at least (the elements and the zero place after them), at most capacity.
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    int64_t count = 0;
    uint64_t elementSize = 0;

private:
    bool GrowTo(uint64_t places);
    // Buffer room for needed places, doubling towards newCapacity.
    bool MakeRoom(uint64_t needed, uint64_t newCapacity);

    uint64_t m_places = 0; // places of the buffer
};
