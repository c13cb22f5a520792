#include "modeldata/Array.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint64_t kInitialCapacity = 100;
}

CArray::CArray(uint64_t elementSize_) : elementSize(elementSize_)
{
    Allocate(kInitialCapacity);
}

CArray::~CArray()
{
    free(data);
}

bool CArray::Allocate(uint64_t places)
{
    data = static_cast<uint8_t*>(calloc(places, elementSize ? elementSize : 1));
    capacity = data ? places : 0;
    return data != nullptr;
}

bool CArray::GrowTo(uint64_t places)
{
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
        memcpy(grown, data, capacity * elementSize);
    }
    free(data);
    data = grown;
    capacity = places;
    return true;
}

bool CArray::Add(const void* element)
{
    // Grow while one short of full, so the place after the last element always exists and is zero.
    if (count + 1 >= static_cast<int64_t>(capacity) && !GrowTo(capacity ? capacity * 2 : kInitialCapacity))
    {
        return false;
    }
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
    uint64_t places = capacity ? capacity : kInitialCapacity;
    const uint64_t needed = static_cast<uint64_t>(count) + static_cast<uint64_t>(more) + 1;
    while (places < needed)
    {
        if (places > UINT64_MAX / 2)
        {
            return false;
        }
        places *= 2;
    }
    return places == capacity || GrowTo(places);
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
    count = 0;
    Allocate(kInitialCapacity);
}

bool CArray::Truncate(int64_t newCount)
{
    if (newCount < 0 || newCount > count)
    {
        return false;
    }
    memset(data + newCount * elementSize, 0, (count - newCount) * elementSize);
    count = newCount;
    return true;
}
