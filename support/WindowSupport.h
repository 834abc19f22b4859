#pragma once

// The real main window for tests, benchmarks and screenshots.

#include "app/MainApp.h"
#include "TestSupport.h"

#include <memory>

namespace lumiplex_test {

// A fresh main window, shown and exposed; null when it never showed.
std::unique_ptr<MainApp> openWindow();

} // namespace lumiplex_test
