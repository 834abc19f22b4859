#pragma once

// The real main window for tests, benchmarks and screenshots.

#include "app/MainApp.h"
#include "TestSupport.h"

#include <QVariantMap>

#include <memory>

namespace lumiplex_test {

// A fresh main window, shown and exposed, with these settings and no
// others; null when it never showed.
std::unique_ptr<MainApp> openWindow(const QVariantMap &settings = {});

} // namespace lumiplex_test
