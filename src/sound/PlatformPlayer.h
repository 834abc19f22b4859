#pragma once

// The song player: Qt's audio sink on Linux, WASAPI on Windows. Both are the
// class MusicPlayer with one interface, so the show and the window never ask
// which one they have.
#ifdef _WIN32
#include "MusicPlayerWasapi.h"
#else
#include "MusicPlayer.h"
#endif
