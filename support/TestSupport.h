#pragma once

// Helpers that drive the real window the way a user does: widgets by object
// name, mouse events on the strip's viewport, modal boxes answered from a timer.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMainWindow>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace lumiplex_test {

template <typename T>
T *widget(QWidget &window, const char *name)
{
    T *w = window.findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget named %s", name);
    return w;
}

// Settings and kept unsaved work of the test program's own, never the
// user's; each window starts with no settings (recent lists, size).
inline void isolateUserFiles()
{
    static QTemporaryDir state;
    static bool done = false;
    if (!done) {
        done = true;
        QStandardPaths::setTestModeEnabled(true);
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        qputenv("LOCALAPPDATA", QFile::encodeName(QDir::toNativeSeparators(state.path())));
        // Settings need a name to live under, as the program gives them: on
        // Windows, where they live in the registry, QSettings can neither read
        // nor write without one. Not the program's own, so that tests never
        // clear a user's settings.
        if (QCoreApplication::organizationName().isEmpty())
            QCoreApplication::setOrganizationName(QStringLiteral("Lumiplex tests"));
    }
    QSettings().clear();
}

QWidget *strip(QWidget &window);

void click(QWidget &window, const char *button);

// Replaces the field's text in one step, as pasting over it does. (Typing
// digit by digit would pass through every prefix of the number.)
void typeInto(QWidget &window, const char *edit, const QString &text);

// The centre of cell k in the strip's viewport (one pixel per scene unit).
inline QPoint cellPoint(int cell)
{
    return QPoint(cell * 8 + 4, 4);
}

// Mouse events as the view gets them from the system: buttons held during a
// move are carried on the move event.
void sendMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint pos);

// The strip's cells as the view paints them at this moment: 100 characters,
// '#' for a red block, '.' for a white one, '?' for anything else.
QString paintedLine(QWidget &window);

// What the strip shows now, after the preview has ticked for a while. On the
// way it checks that the first tick after a change already shows it: that
// tick is run at once, with no time for anything else to happen. Should the
// two differ, the answer says so, and matches no line.
QString shownLine(QWidget &window);

// A line of 100 cells from a compact description: cells listed are lit.
QString lineWith(std::initializer_list<std::pair<int, int>> litRanges);

// Runs `answer` on the next modal widget of the wanted kind (message box or
// file dialog), from a timer, while the code under test waits in its own loop.
class ModalAnswer : public QObject
{
public:
    enum Kind { AnyModal, MessageBox, FileDialog };
    explicit ModalAnswer(std::function<void(QWidget *)> answer, Kind kind = AnyModal)
        : m_answer(std::move(answer)), m_kind(kind)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || m_done || !wanted(modal))
                return;
            m_done = true;
            m_timer.stop();
            m_answer(modal);
        });
        m_timer.start();
    }
    bool answered() const { return m_done; }

private:
    bool wanted(QWidget *modal) const
    {
        switch (m_kind) {
        case MessageBox: return qobject_cast<QMessageBox *>(modal) != nullptr;
        case FileDialog: return qobject_cast<QFileDialog *>(modal) != nullptr;
        case AnyModal: break;
        }
        return true;
    }

    std::function<void(QWidget *)> m_answer;
    Kind m_kind;
    QTimer m_timer;
    bool m_done = false;
};

struct SeenBox
{
    QString title;
    QString text;
    bool information = false;
    bool onlyOk = false;
    bool parentIsWindow = false;
};

// The question asked before unsaved work would be thrown away.
bool isUnsavedQuestion(const QMessageBox *box);

// Answers every message box while it lives: "Yes" to questions, `unsaved`
// (Discard unless told otherwise) to the unsaved-changes question, "OK" to
// the rest; records what each showed.
class BoxRecorder : public QObject
{
public:
    explicit BoxRecorder(QWidget *window = nullptr, QMessageBox::StandardButton unsaved = QMessageBox::Discard)
        : m_window(window), m_unsaved(unsaved)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->property("lumiplex_seen").toBool())
                return;
            box->setProperty("lumiplex_seen", true);
            SeenBox seen{box->windowTitle(), box->text(), box->icon() == QMessageBox::Information,
                         box->standardButtons() == QMessageBox::Ok, m_window && box->parentWidget() == m_window};
            boxes.push_back(seen);
            QAbstractButton *answer = isUnsavedQuestion(box) ? box->button(m_unsaved) : box->button(QMessageBox::Yes);
            (answer ? answer : box->button(QMessageBox::Ok))->click();
        });
        m_timer.start();
    }
    std::vector<SeenBox> boxes;

private:
    QWidget *m_window;
    QMessageBox::StandardButton m_unsaved;
    QTimer m_timer;
};

// Answers the next unsaved-changes question with this button; fails the
// test (through `asked`) when the next box is another one.
std::unique_ptr<ModalAnswer> answerUnsaved(QMessageBox::StandardButton button, bool *asked = nullptr);

// Opens `target`'s context menu at `at` (as a right-click does) and chooses
// the action of this object name from it; the text of that action, or an
// empty string when the menu had none (the menu is then closed).
QString chooseFromContextMenu(QWidget *target, QPoint at, const char *action);

// Right-clicks the middle of `target` and clicks the entry of this text in
// the menu that opens, with the mouse; false when none opened or it has no
// such entry (the menu is then closed).
bool chooseMenuEntry(QWidget *target, const QString &text);

// Clicks the window's "Datei" menu open and the entry of this object name
// in it; false when the menu did not open or has no such entry.
bool fromDateiMenu(QMainWindow &window, const char *action);

// Answers the next file dialog with this path (as if typed and accepted), or
// cancels it when the path is empty.
std::unique_ptr<ModalAnswer> answerFileDialog(const QString &path, QString *filterSeen = nullptr);

} // namespace lumiplex_test
