#include "WindowSupport.h"

namespace lumiplex_test {

std::unique_ptr<MainApp> openWindow()
{
    isolateUserFiles();
    auto window = std::make_unique<MainApp>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

} // namespace lumiplex_test
