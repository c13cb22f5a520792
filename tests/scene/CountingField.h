// The real scene, counting the frames its frame thread has begun (each calls UpdateConstants once).
#pragma once

#include "field/CMainField.h"

#include <atomic>

class CCountingField : public CMainField
{
public:
    bool UpdateConstants() override
    {
        CMainField::UpdateConstants();
        frames.fetch_add(1);
        return true;
    }
    std::atomic<int> frames{0};
};
