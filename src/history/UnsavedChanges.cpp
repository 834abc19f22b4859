#include "UnsavedChanges.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QWidget>

UnsavedChanges::UnsavedChanges(QWidget *window, std::function<bool()> save, std::function<bool()> nothingToLose)
    : m_window(window), m_save(std::move(save)), m_nothingToLose(std::move(nothingToLose))
{
    m_window->installEventFilter(this);
}

bool UnsavedChanges::MayDiscard(const QString &note)
{
    FinishEdits();
    if (!m_modified || m_nothingToLose())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Lumiplex"), QStringLiteral("The list has unsaved changes."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_window);
    box.setDefaultButton(QMessageBox::Save);
    if (!note.isEmpty())
        box.setInformativeText(note);
    switch (box.exec()) {
    case QMessageBox::Save: return m_save();
    case QMessageBox::Discard: return true;
    default: return false;
    }
}

bool UnsavedChanges::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !MayDiscard()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
