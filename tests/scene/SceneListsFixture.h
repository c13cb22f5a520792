// A scene on a real device with its own model lists and no window, for the walks driven by hand;
// whatever the test leaves in the lists is destroyed afterwards.
#pragma once

#include "../field/FieldDevice.h"
#include "field/CMainField.h"

#include <gtest/gtest.h>

class CGridFile;
class CModelManager;

class SceneListsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A grid file at the end of the grid-file list, complete or not.
    CGridFile* AddGridFile(bool complete);

    FieldDevice m_field;
    CModelManager* m_lists = nullptr;
    CMainField m_scene;
};
