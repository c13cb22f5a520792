// What the tests run under the validation layer share: the layer's log file (named by the test's CTest
// entry, see velosari_layer_test) and a scene made, as the program makes it, on a window of its own in
// the game folder.
#pragma once

#include "field/CMainField.h"
#include "tests/scene/SceneTestWindow.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

inline std::wstring LayerLogPath()
{
    return L"Z:" + std::wstring(VALIDATION_LOG_W);
}

inline bool LayerLogExists()
{
    return GetFileAttributesW(LayerLogPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string ReadLayerLog()
{
    std::ifstream in(LayerLogPath().c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Enters the game folder and creates the scene on a popup window of its own; the scene lives on to the end
// of the process, as in the program. Null when the game folder cannot be entered.
template <class Scene> Scene* CreateSceneInGameFolder()
{
    const std::wstring game = L"Z:" + std::wstring(VELOSARI_GAME_DIR_W);
    if (!SetCurrentDirectoryW(game.c_str()))
    {
        return nullptr;
    }
    HWND parent = CreateSceneTestParent(L"VALIDATION_LAYER_TEST", L"validation layer test");
    Scene* scene = new Scene();
    scene->Create(parent, 0, 0, 800, 600);
    return scene;
}
