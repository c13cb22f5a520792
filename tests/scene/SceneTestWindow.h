// Where the tests that make a scene on a window of their own put it on the test display: clear of the
// windows whose pixels the presentation tests read from the screen (they run at the same time, on the
// same display).
#pragma once

constexpr int kSceneTestWindowX = 1000;
constexpr int kSceneTestWindowY = 460;
