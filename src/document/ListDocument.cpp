#include "ListDocument.h"

#include "elements/ListFiles.h"
#include "show/ShowDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QUndoCommand>

ListDocument::ListDocument(QMainWindow *window, ShowDocument &document, const QListWidget &list,
                           const ElementList &elements, QStatusBar *statusBar, QMenu *recentMenu)
    : m_window(window), m_doc(document), m_list(list), m_elements(elements), m_statusBar(statusBar),
      m_recentMenu(recentMenu), m_baseTitle(window->windowTitle()), m_recent(&m_settings),
      m_recoveryTimer(RecoveryIntervalMs(m_settings))
{
    connect(&m_doc, &ShowDocument::PathChanged, this, &ListDocument::ShowTitle);
    connect(&m_doc, &ShowDocument::WorkChanged, this, &ListDocument::WorkChanged);
    connect(&m_recoveryTimer, &RecoveryTimer::WriteDue, this, &ListDocument::WriteRecovery);
    const QSize size = KeptWindowSize(m_settings);
    if (size.isValid())
        m_window->resize(size);
    // Filled when it opens, so that files gone since show as gone.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &ListDocument::FillRecentMenu);
    FillRecentMenu();
}

ListDocument::~ListDocument()
{
    m_doc.disconnect(this);
    m_recovery.Remove();
    KeepWindowSize(m_settings, m_window->size());
}

const QString &ListDocument::Path() const
{
    return m_doc.Path();
}

void ListDocument::ShowTitle()
{
    if (m_doc.Path().isEmpty()) {
        m_window->setWindowTitle(m_baseTitle);
    } else {
        // "[*]" is where Qt puts the modified mark; a file name holding it
        // is shown as it is.
        QString name = QFileInfo(m_doc.Path()).fileName();
        name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
        m_window->setWindowTitle(name + QStringLiteral("[*] - ") + m_baseTitle);
    }
    ShowModified();
}

void ListDocument::ShowModified()
{
    // Only a title with a file has the mark's place.
    const bool modified = m_doc.Modified() && !m_doc.Path().isEmpty();
    if (m_window->isWindowModified() != modified)
        m_window->setWindowModified(modified);
}

void ListDocument::Opened(const QString &path)
{
    m_doc.SetPath(path);
    m_recent.Add(m_doc.Path());
    FillRecentMenu();
}

void ListDocument::Saved(const QString &path)
{
    Opened(path);
}

void ListDocument::Detached()
{
    m_doc.SetPath(QString());
}

namespace {

// Part of Clear list: the list no longer belongs to its file; Undo gives it back.
class ForgetFileStep : public QUndoCommand
{
public:
    ForgetFileStep(ShowDocument &document, QString path)
        : QUndoCommand(QStringLiteral("Forget the file")), m_doc(document), m_path(std::move(path))
    {
    }
    void redo() override { m_doc.SetPath(QString()); }
    void undo() override { m_doc.SetPath(m_path); }

private:
    ShowDocument &m_doc;
    QString m_path;
};

} // namespace

QUndoCommand *ListDocument::DetachStep()
{
    return new ForgetFileStep(m_doc, m_doc.Path());
}

void ListDocument::WorkChanged()
{
    if (!m_doc.Modified() || m_doc.NothingToLose()) {
        // Nothing left that a crash could lose (saved, or the user cleared
        // it all): nothing to offer at the next start.
        m_recoveryTimer.Saved();
        m_recovery.Remove();
    } else {
        m_recoveryTimer.Changed();
    }
    ShowModified();
}

void ListDocument::WriteRecovery()
{
    if (!m_doc.Modified() || m_doc.NothingToLose()) {
        m_recovery.Remove();
        return;
    }
    const QString folder = m_recovery.Folder();
    const QByteArray beside = m_doc.Sidecar().IsEmpty() ? QByteArray() : m_doc.Sidecar().WholeText(folder);
    QString error;
    if (!m_recovery.Write(ListFileText(m_list, m_elements), beside, m_doc.Path(), &error))
        m_statusBar->showMessage(QStringLiteral("Unsaved work is not kept against a crash: ") + error);
}

void ListDocument::FillRecentMenu()
{
    const QStringList gone = m_recent.DropGone();
    if (!gone.isEmpty()) {
        QStringList names;
        for (const QString &path : gone)
            names << QDir::toNativeSeparators(path);
        m_statusBar->showMessage(QStringLiteral("Taken off Recent lists, no longer there: ") + names.join(QStringLiteral(", ")));
    }
    m_recentMenu->clear();
    const QStringList files = m_recent.Files();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QString text = QDir::toNativeSeparators(path);
        text.replace(u'&', QStringLiteral("&&"));
        QAction *action = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(text));
        connect(action, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    m_recentMenu->setEnabled(!files.isEmpty());
}

void ListDocument::OpenRecent(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        m_recent.Remove(path);
        FillRecentMenu();
        m_statusBar->showMessage(QStringLiteral("Taken off Recent lists, no longer there: ")
                                 + QDir::toNativeSeparators(path));
        return;
    }
    emit RecentChosen(path);
}
