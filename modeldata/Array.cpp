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

bool CArray::Add(const void* element)
{
    // Grow while one short of full, so the place after the last element always exists and is zero.
    if (count + 1 >= static_cast<int64_t>(capacity))
    {
        uint64_t places = capacity ? capacity * 2 : kInitialCapacity;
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
    }
    if (element)
    {
        memcpy(data + count * elementSize, element, elementSize);
    }
    ++count;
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
