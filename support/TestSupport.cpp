#include "TestSupport.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <functional>

namespace lumiplex_test {

QWidget *strip(QWidget &window)
{
    return widget<QGraphicsView>(window, "LaserLine")->viewport();
}

void click(QWidget &window, const char *button)
{
    QAbstractButton *b = widget<QAbstractButton>(window, button);
    // A radio button takes clicks on its circle and label only, not on the
    // empty rest of its rectangle: aim at the circle.
    const QPoint at = b->inherits("QRadioButton") ? QPoint(7, b->height() / 2) : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
}

void typeInto(QWidget &window, const char *edit, const QString &text)
{
    QLineEdit *line = widget<QLineEdit>(window, edit);
    line->setFocus();
    line->selectAll();
    line->insert(text);
}

void sendMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                      QPoint pos)
{
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QString paintedLine(QWidget &window)
{
    const QImage shot = strip(window)->grab().toImage();
    QString line;
    for (int cell = 0; cell < 100; ++cell) {
        const QRgb p = shot.pixel(cell * 8 + 4, 4) | 0xFF000000u;
        line += p == 0xFFFF0000u ? u'#' : p == 0xFFFFFFFFu ? u'.' : u'?';
    }
    return line;
}

QString shownLine(QWidget &window)
{
    QMetaObject::invokeMethod(&window, "OnTimerPicture", Qt::DirectConnection);
    const QString afterOneTick = paintedLine(window);
    QTest::qWait(35);
    const QString later = paintedLine(window);
    if (afterOneTick != later)
        return QStringLiteral("%1 after one tick, %2 later").arg(afterOneTick, later);
    return later;
}

QString lineWith(std::initializer_list<std::pair<int, int>> litRanges)
{
    QString line(100, u'.');
    for (auto range : litRanges)
        for (int i = range.first; i <= range.second; ++i)
            line[i] = u'#';
    return line;
}

bool isUnsavedQuestion(const QMessageBox *box)
{
    return box->windowTitle() == QLatin1String("Lumiplex")
        && box->text() == QLatin1String("The list has unsaved changes.")
        && box->standardButtons() == (QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
}

std::unique_ptr<ModalAnswer> answerUnsaved(QMessageBox::StandardButton button, bool *asked)
{
    return std::make_unique<ModalAnswer>([button, asked](QWidget *modal) {
        auto *box = static_cast<QMessageBox *>(modal);
        const bool isQuestion = isUnsavedQuestion(box);
        if (asked)
            *asked = isQuestion;
        QAbstractButton *answer = isQuestion ? box->button(button) : nullptr;
        (answer ? answer : box->buttons().first())->click();
    }, ModalAnswer::MessageBox);
}

bool fromDateiMenu(QMainWindow &window, const char *action)
{
    QMenuBar *bar = window.menuBar();
    QAction *datei = bar->actions().at(0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(datei).center());
    QMenu *menu = datei->menu();
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 1000))
        return false;
    QAction *wanted = window.findChild<QAction *>(QString::fromLatin1(action));
    if (!wanted || !menu->actions().contains(wanted)) {
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(wanted).center());
    return true;
}

namespace {

// Right-clicks `target` at `at` and chooses the first of the menu's actions
// that `wanted` takes, with the keyboard; its text (the menu may take its
// actions with it as it closes), or an empty string when none opened or none
// was taken (the menu is then closed). Works for a menu that runs its own
// loop (exec) as for one that only pops up.
QString chooseInContextMenu(QWidget *target, QPoint at, const std::function<bool(const QAction *)> &wanted)
{
    QString chosen;
    bool seen = false;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        answer.stop();
        seen = true;
        QList<QAction *> actions = menu->actions();
        actions += menu->findChildren<QAction *>();
        const auto found = std::find_if(actions.begin(), actions.end(),
                                        [&](const QAction *a) { return !a->isSeparator() && wanted(a); });
        if (found == actions.end()) {
            menu->close();
            return;
        }
        chosen = (*found)->text();
        menu->setActiveAction(*found);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    answer.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    const bool closed = QTest::qWaitFor([&] { return seen && !QApplication::activePopupWidget(); }, 2000);
    return closed ? chosen : QString();
}

} // namespace

QString chooseFromContextMenu(QWidget *target, QPoint at, const char *action)
{
    const QString name = QString::fromLatin1(action);
    return chooseInContextMenu(target, at, [&](const QAction *a) { return a->objectName() == name; });
}

bool chooseMenuEntry(QWidget *target, const QString &text)
{
    return !chooseInContextMenu(target, target->rect().center(), [&](const QAction *a) { return a->text() == text; })
                .isEmpty();
}

std::unique_ptr<ModalAnswer> answerFileDialog(const QString &path, QString *filterSeen)
{
    return std::make_unique<ModalAnswer>([path, filterSeen](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (filterSeen)
            *filterSeen = dialog->nameFilters().join(QStringLiteral(";;"));
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) {
            dialog->reject();
            return;
        }
        // In the file's folder, as a user goes there first: a full path typed
        // in another folder that holds a file of the same name chooses both.
        // Not into the kernel's folders: listing them reads files such as
        // /proc/kmsg, which block (and the dialog would remember the folder).
        const QFileInfo file(path);
        const QString folder = file.absolutePath();
        const bool kernel = folder == QLatin1String("/proc") || folder.startsWith(QLatin1String("/proc/"))
            || folder == QLatin1String("/sys") || folder.startsWith(QLatin1String("/sys/"))
            || folder == QLatin1String("/dev") || folder.startsWith(QLatin1String("/dev/"));
        if (!kernel && QFileInfo(folder).isDir() && !file.fileName().isEmpty()) {
            dialog->setDirectory(folder);
            name->setText(file.fileName());
        } else {
            name->setText(path);
        }
        QTest::keyClick(name, Qt::Key_Return);
    }, ModalAnswer::FileDialog);
}

} // namespace lumiplex_test
