#include "FileDrop.h"

#include "FileKind.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>

FileDrop::FileDrop(QWidget *window) : m_window(window)
{
    m_window->setAcceptDrops(true);
    m_window->installEventFilter(this);
}

QStringList FileDrop::DroppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

QString FileDrop::FileToOpen(const QStringList &files)
{
    for (const QString &file : files) {
        const FileKind kind = KindOfFile(file);
        if (kind == FileKind::List || kind == FileKind::Image)
            return file;
    }
    return files.isEmpty() ? QString() : files.first();
}

void FileDrop::Open(const QStringList &files)
{
    if (files.size() == 1) {
        emit Dropped(files.first());
        return;
    }
    const QString chosen = FileToOpen(files);
    QPointer<QWidget> window = m_window;
    emit Dropped(chosen);
    if (!window)
        return;
    // Said after the opening, beside what it said (or in place of nothing
    // when it was canceled), so that neither hides the other.
    auto *main = qobject_cast<QMainWindow *>(window.data());
    if (!main)
        return;
    const QString name = QFileInfo(QDir::cleanPath(chosen)).fileName();
    const QString note = QStringLiteral("one file is opened at a time: %1 of the %2 dropped").arg(name).arg(files.size());
    const QString shown = main->statusBar()->currentMessage();
    main->statusBar()->showMessage(shown.isEmpty() ? note.at(0).toUpper() + note.mid(1)
                                                   : shown + QStringLiteral("; ") + note);
}

bool FileDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (DroppedFiles(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = DroppedFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        // Opened once the drop is over: the file manager is not kept waiting
        // while the window asks about unsaved work.
        QTimer::singleShot(0, m_window, [this, files] { Open(files); });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
