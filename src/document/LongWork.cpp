#include "LongWork.h"

#include <QAbstractButton>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QShortcutEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <thread>

LongWork::LongWork(QWidget *window, std::vector<QWidget *> live, QAbstractButton *escape)
    : QObject(window), m_window(window), m_escape(escape)
{
    setObjectName(QStringLiteral("LongWork"));
    for (QWidget *widget : live)
        m_live.emplace_back(widget);
}

LongWork::~LongWork()
{
    if (m_depth > 0)
        qApp->removeEventFilter(this);
}

LongWork *LongWork::Of(QWidget *window)
{
    if (!window)
        return nullptr;
    return window->window()->findChild<LongWork *>(QStringLiteral("LongWork"), Qt::FindDirectChildrenOnly);
}

bool LongWork::Run(QWidget *window, const QString &label, const std::function<void(WorkProgress &)> &work)
{
    if (LongWork *own = Of(window))
        return own->Run(label, work);
    LongWork bare(window ? window->window() : nullptr, {}, {});
    return bare.Run(label, work);
}

void LongWork::CancelAll()
{
    for (WorkProgress *progress : m_running)
        progress->Cancel();
}

bool LongWork::Run(const QString &label, const std::function<void(WorkProgress &)> &work)
{
    WorkProgress progress;
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    QEventLoop loop;
    // Told when the work is done. Destroyed before `loop`, it takes a call
    // still on its way with it.
    QObject waiter;
    if (m_depth++ == 0)
        qApp->installEventFilter(this);
    m_running.push_back(&progress);

    std::thread worker([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(&waiter, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });

    QPointer<QProgressDialog> dialog;
    QTimer showDialog;
    showDialog.setSingleShot(true);
    QTimer update;
    update.setInterval(100);
    auto refresh = [&] {
        if (!dialog || progress.Canceled())
            return;
        const qint64 total = progress.Total();
        if (total <= 0) {
            dialog->setRange(0, 0);   // no end known: the bar only moves
            return;
        }
        dialog->setRange(0, 1000);
        dialog->setValue(static_cast<int>(std::clamp<qint64>(progress.Done() * 1000 / total, 0, 1000)));
    };
    QObject::connect(&update, &QTimer::timeout, &waiter, refresh);
    QObject::connect(&showDialog, &QTimer::timeout, &waiter, [&] {
        dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, 1000, m_window);
        dialog->setObjectName(QStringLiteral("WorkProgress"));
        dialog->setWindowTitle(QStringLiteral("Lumiplex"));
        // Not modal: STOP! and Esc in the window must keep working.
        dialog->setWindowModality(Qt::NonModal);
        // The keyboard stays where it was, so Esc keeps darkening the projector.
        dialog->setAttribute(Qt::WA_ShowWithoutActivating);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        QObject::connect(dialog, &QProgressDialog::canceled, &waiter, [&] {
            progress.Cancel();
            if (dialog)
                dialog->setLabelText(QStringLiteral("Canceling…"));
        });
        dialog->show();
        update.start();
        refresh();
    });
    showDialog.start(m_dialogDelayMs);

    loop.exec();
    // The loop also ends when the program does: then the work is not wanted.
    if (!finished)
        progress.Cancel();
    worker.join();

    delete dialog;
    m_running.erase(std::find(m_running.begin(), m_running.end(), &progress));
    if (--m_depth == 0)
        qApp->removeEventFilter(this);
    if (failure)
        std::rethrow_exception(failure);
    // Canceled is canceled, even when the work got to its end meanwhile.
    return !progress.Canceled();
}

// The window a widget is part of, seen from the user: a menu belongs to the
// window it opened from.
static QWidget *OwnerWindow(QObject *object)
{
    while (object && !object->isWidgetType())
        object = object->parent();
    if (!object)
        return nullptr;
    QWidget *top = static_cast<QWidget *>(object)->window();
    while (top->windowType() == Qt::Popup && top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

bool LongWork::Blocked(QObject *watched) const
{
    if (OwnerWindow(watched) != m_window)
        return false;   // dialogs and message boxes answer as ever
    if (watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        for (const QPointer<QWidget> &live : m_live)
            if (live && (live == widget || live->isAncestorOf(widget)))
                return false;
    }
    return true;
}

bool LongWork::InProgressDialog(QObject *watched) const
{
    QWidget *owner = nullptr;
    for (QObject *object = watched; object && !owner; object = object->parent())
        if (object->isWidgetType())
            owner = static_cast<QWidget *>(object)->window();
    return owner && owner->objectName() == QLatin1String("WorkProgress") && owner->parentWidget() == m_window;
}

bool LongWork::Escape(QObject *watched, bool press)
{
    // Esc darkens the projector wherever the keyboard is; in the progress
    // dialog, where it would cancel the work, it does that instead.
    if (!InProgressDialog(watched))
        return false;
    if (press && m_escape)
        m_escape->click();
    return true;
}

bool LongWork::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return Escape(watched, event->type() == QEvent::KeyPress);
        return Blocked(watched);
    case QEvent::Shortcut:
        if (static_cast<QShortcutEvent *>(event)->key() == QKeySequence(Qt::Key_Escape))
            return Escape(watched, true);
        return Blocked(watched);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
        return Blocked(watched);
    default:
        return false;
    }
}
