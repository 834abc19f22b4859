#include "WindowSupport.h"

#include <QSettings>

namespace lumiplex_test {

std::unique_ptr<MainApp> openWindow(const QVariantMap &settings)
{
    isolateUserFiles();
    QSettings kept;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        kept.setValue(it.key(), it.value());
    kept.sync();
    auto window = std::make_unique<MainApp>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

} // namespace lumiplex_test
