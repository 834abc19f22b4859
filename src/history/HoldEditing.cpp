#include "HoldEditing.h"

#include "ListButtons.h"
#include "ListHistory.h"
#include "show/ShowDocument.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QStatusBar>

HoldEditing::HoldEditing(QLineEdit *field, QListWidget *list, ElementList &elements, ListHistory &history,
                         QStatusBar *statusBar)
    : m_field(field), m_list(list), m_elements(elements), m_history(history), m_statusBar(statusBar)
{
    // Digits only, as many as the longest hold has.
    static const QRegularExpression digits(QStringLiteral("[0-9]{0,%1}").arg(QString::number(kMaxHold).size()));
    m_field->setValidator(new QRegularExpressionValidator(digits, m_field));
    connect(m_field, &QLineEdit::returnPressed, this, &HoldEditing::SetFromField);
    connect(m_list, &QListWidget::currentRowChanged, this, &HoldEditing::Refresh);
    connect(&m_history.Stack(), &QUndoStack::indexChanged, this, &HoldEditing::Refresh);
    connect(&m_history.Document(), &ShowDocument::HoldsChanged, this, &HoldEditing::Refresh);
    Refresh();
}

void HoldEditing::Refresh()
{
    const Element *element = m_elements.Find(m_list->currentItem());
    m_field->setEnabled(element != nullptr);
    m_field->setText(element ? QString::number(element->hold) : QString());
}

std::vector<int> HoldEditing::TargetRows() const
{
    std::vector<int> rows = SelectedRows(*m_list);
    if (rows.empty() && m_list->currentRow() >= 0)
        rows.push_back(m_list->currentRow());
    return rows;
}

void HoldEditing::SetFromField()
{
    bool ok = false;
    const int hold = m_field->text().toInt(&ok, 10);
    if (!ok || hold < 1 || hold > kMaxHold) {
        m_statusBar->showMessage(QStringLiteral("A hold is a number of steps from 1 to %1").arg(kMaxHold));
        Refresh();
        return;
    }
    m_history.ChangeHolds(QStringLiteral("Hold"), TargetRows(), [hold](int) { return hold; });
}

void HoldEditing::Longer()
{
    m_history.ChangeHolds(QStringLiteral("Longer hold"), TargetRows(), [](int hold) { return hold + 1; });
}

void HoldEditing::Shorter()
{
    m_history.ChangeHolds(QStringLiteral("Shorter hold"), TargetRows(), [](int hold) { return hold - 1; });
}
