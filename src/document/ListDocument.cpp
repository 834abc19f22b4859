#include "ListDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QUndoCommand>

ListDocument::ListDocument(QMainWindow *window, UnsavedChanges &unsaved, QStatusBar *statusBar, QMenu *recentMenu,
                           Hooks hooks)
    : m_window(window), m_unsaved(unsaved), m_statusBar(statusBar), m_recentMenu(recentMenu),
      m_hooks(std::move(hooks)), m_baseTitle(window->windowTitle()), m_recent(&m_settings),
      m_recoveryTimer([this] { WriteRecovery(); }, RecoveryIntervalMs(m_settings))
{
    m_unsaved.SetListener([this](UnsavedChanges::Event event) { OnUnsaved(event); });
    const QSize size = KeptWindowSize(m_settings);
    if (size.isValid())
        m_window->resize(size);
    // Filled when it opens, so that files gone since show as gone.
    QObject::connect(m_recentMenu, &QMenu::aboutToShow, m_window, [this] { FillRecentMenu(); });
    FillRecentMenu();
}

ListDocument::~ListDocument()
{
    m_unsaved.SetListener(nullptr);
    m_recovery.Remove();
    KeepWindowSize(m_settings, m_window->size());
}

void ListDocument::SetPath(const QString &path)
{
    m_path = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    ShowTitle();
}

void ListDocument::ShowTitle()
{
    if (m_path.isEmpty()) {
        m_window->setWindowTitle(m_baseTitle);
    } else {
        // "[*]" is where Qt puts the modified mark; a file name holding it
        // is shown as it is.
        QString name = QFileInfo(m_path).fileName();
        name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
        m_window->setWindowTitle(name + QStringLiteral("[*] - ") + m_baseTitle);
    }
    ShowModified();
}

void ListDocument::ShowModified()
{
    // Only a title with a file has the mark's place.
    const bool modified = m_unsaved.Modified() && !m_path.isEmpty();
    if (m_window->isWindowModified() != modified)
        m_window->setWindowModified(modified);
}

void ListDocument::Opened(const QString &path)
{
    SetPath(path);
    m_recent.Add(m_path);
    FillRecentMenu();
}

void ListDocument::Saved(const QString &path)
{
    Opened(path);
}

void ListDocument::Detached()
{
    SetPath(QString());
}

namespace {

// Part of Clear list: the list no longer belongs to its file; Undo gives it back.
class ForgetFileStep : public QUndoCommand
{
public:
    ForgetFileStep(std::function<void(const QString &)> setPath, QString path)
        : QUndoCommand(QStringLiteral("Forget the file")), m_setPath(std::move(setPath)), m_path(std::move(path))
    {
    }
    void redo() override { m_setPath(QString()); }
    void undo() override { m_setPath(m_path); }

private:
    std::function<void(const QString &)> m_setPath;
    QString m_path;
};

} // namespace

QUndoCommand *ListDocument::DetachStep()
{
    return new ForgetFileStep([this](const QString &path) { SetPath(path); }, m_path);
}

void ListDocument::OnUnsaved(UnsavedChanges::Event event)
{
    switch (event) {
    case UnsavedChanges::Event::Changed:
        if (m_unsaved.NothingToLose()) {
            // Nothing a crash could take (the user cleared it all).
            m_recoveryTimer.Saved();
            m_recovery.Remove();
        } else {
            m_recoveryTimer.Changed();
        }
        ShowModified();
        return;
    case UnsavedChanges::Event::Saved:
        // Nothing left that a crash could lose: nothing to offer at the next start.
        m_recoveryTimer.Saved();
        m_recovery.Remove();
        ShowModified();
        return;
    }
}

void ListDocument::WriteRecovery()
{
    if (!m_unsaved.Modified() || m_unsaved.NothingToLose()) {
        m_recovery.Remove();
        return;
    }
    QString error;
    if (!m_recovery.Write(m_hooks.listText(), m_hooks.sidecarText(m_recovery.Folder()), m_path, &error))
        m_statusBar->showMessage(QStringLiteral("Unsaved work is not kept against a crash: ") + error);
}

bool ListDocument::OfferRecovery()
{
    std::vector<RecoveryEntry> found = m_recovery.ClaimOrphans();
    for (std::size_t i = 0; i < found.size(); ++i) {
        const RecoveryEntry &entry = found[i];
        QMessageBox box(QMessageBox::Question, QStringLiteral("Lumiplex"), RecoveryOfferText(entry),
                        QMessageBox::NoButton, m_window);
        QPushButton *restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
        QAbstractButton *discard = box.addButton(QMessageBox::Discard);
        QPushButton *later = box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box.setDefaultButton(restore);
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == discard) {
            m_recovery.Discard(entry);
        } else if (box.clickedButton() == restore && m_hooks.restore(entry.ListPath(), entry.SidecarPath())) {
            m_recovery.Adopt(entry);
            SetPath(entry.original);
            m_unsaved.MarkChanged();
            // One restored list at a time: the others wait for the next start.
            for (std::size_t rest = i + 1; rest < found.size(); ++rest)
                m_recovery.Release(found[rest]);
            return true;
        } else {
            m_recovery.Release(entry);
        }
    }
    return false;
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
        QObject::connect(action, &QAction::triggered, m_window, [this, path] { OpenRecent(path); });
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
    m_hooks.open(path);
}
