#include "modeldata/Array.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint64_t kInitialCapacity = 100;
// Bytes the first buffer of an array holds at least; never fewer than two places (an element and the
// zero place after it).
constexpr uint64_t kFirstBufferBytes = 256;

uint64_t FirstPlaces(uint64_t elementSize)
{
    uint64_t places = elementSize ? kFirstBufferBytes / elementSize : kFirstBufferBytes;
    return places < 2 ? 2 : places;
}
} // namespace

CArray::CArray(uint64_t elementSize_) : capacity(kInitialCapacity), elementSize(elementSize_) {}

CArray::~CArray()
{
    free(data);
}

bool CArray::GrowTo(uint64_t places)
{
    if (places <= m_places)
    {
        return true;
    }
    if (elementSize && places > SIZE_MAX / elementSize)
    {
        return false;
    }
    uint8_t* grown = static_cast<uint8_t*>(calloc(places, elementSize ? elementSize : 1));
    if (!grown)
    {
        return false;
    }
    if (data)
    {
        // The places from count on are zero in both buffers.
        memcpy(grown, data, static_cast<uint64_t>(count) * elementSize);
    }
    free(data);
    data = grown;
    m_places = places;
    return true;
}

bool CArray::MakeRoom(uint64_t needed, uint64_t newCapacity)
{
    if (needed <= m_places)
    {
        return true;
    }
    // The buffer doubles from a small first one up to the capacity, so memory follows the elements
    // really added, while the capacity grows as callers expect.
    uint64_t places = m_places ? m_places : FirstPlaces(elementSize);
    while (places < needed && places < newCapacity)
    {
        places = places > newCapacity / 2 ? newCapacity : places * 2;
    }
    if (places < needed)
    {
        places = needed;
    }
    return GrowTo(places);
}

bool CArray::Add(const void* element)
{
    // The capacity doubles when the array is one short of full, so the place after the last element
    // always exists and is zero.
    uint64_t newCapacity = capacity;
    if (count + 1 >= static_cast<int64_t>(newCapacity))
    {
        if (newCapacity > UINT64_MAX / 2)
        {
            return false;
        }
        newCapacity *= 2;
    }
    if (!MakeRoom(static_cast<uint64_t>(count) + 2, newCapacity))
    {
        return false;
    }
    capacity = newCapacity;
    if (element)
    {
        uint8_t* place = data + count * elementSize;
        // Fixed sizes let the compiler copy the common elements inline.
        switch (elementSize)
        {
        case 4:
            memcpy(place, element, 4);
            break;
        case 8:
            memcpy(place, element, 8);
            break;
        case 12:
            memcpy(place, element, 12);
            break;
        case 16:
            memcpy(place, element, 16);
            break;
        case 64:
            memcpy(place, element, 64);
            break;
        default:
            memcpy(place, element, elementSize);
            break;
        }
    }
    ++count;
    return true;
}

bool CArray::Reserve(int64_t more)
{
    if (more < 0)
    {
        return false;
    }
    uint64_t places = capacity;
    const uint64_t needed = static_cast<uint64_t>(count) + static_cast<uint64_t>(more) + 1;
    while (places < needed)
    {
        if (places > UINT64_MAX / 2)
        {
            return false;
        }
        places *= 2;
    }
    // Room for exactly what the caller announced; the capacity is what the adds would have made it.
    if (!GrowTo(needed))
    {
        return false;
    }
    capacity = places;
    return true;
}

void* CArray::GetAt(int32_t index) const
{
    if (count <= 0 || index < 0 || index > count)
    {
        return nullptr;
    }
    return data + static_cast<uint64_t>(index) * elementSize;
}

void CArray::Reset()
{
    free(data);
    data = nullptr;
    m_places = 0;
    count = 0;
    capacity = kInitialCapacity;
}

bool CArray::Truncate(int64_t newCount)
{
    if (newCount < 0 || newCount > count)
    {
        return false;
    }
    if (data)
    {
        memset(data + newCount * elementSize, 0, (count - newCount) * elementSize);
    }
    count = newCount;
    return true;
}
