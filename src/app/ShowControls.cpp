#include "ShowControls.h"

#include "editor/EditedLine.h"
#include "elements/ElementRowDelegate.h"
#include "elements/ListRows.h"
#include "show/ShowEngine.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QListWidgetItem>

ShowControls::ShowControls(ShowEngine &show, const ListRows &rows, EditedLine &line, QAbstractButton *showButton,
                           QLabel *current, ElementRowDelegate *rowsDelegate)
    : QObject(current), m_rows(rows), m_line(line), m_current(current), m_name(current->text())
{
    m_current->installEventFilter(this);
    connect(&show, &ShowEngine::Started, this, [showButton] { showButton->setText(QStringLiteral("STOP!")); });
    connect(&show, &ShowEngine::Stopped, this, [this, showButton, rowsDelegate] {
        showButton->setText(QStringLiteral("Show List"));
        rowsDelegate->SetPlayingRow(-1);
        m_line.PointAtCurrentRow();
        // "Current:" names what the strip edits again, as the show leaves it.
        const Element *element = m_line.Current();
        ShowName(element ? element->item->text() : QStringLiteral("none"));
    });
    connect(&show, &ShowEngine::RowPlayed, this, [this, rowsDelegate](int row) {
        ShowRow(row);
        m_line.PointAt(m_rows.At(row));
        rowsDelegate->SetPlayingRow(row);
    });
    connect(&show, &ShowEngine::RowTested, this, &ShowControls::ShowRow);
    connect(&show, &ShowEngine::BlackedOut, this, [this] { ShowName(QStringLiteral("none")); });
    connect(&show, &ShowEngine::WentDark, this, [this, rowsDelegate] {
        ShowName(QStringLiteral("none"));
        m_line.PointAt(nullptr);
        rowsDelegate->SetPlayingRow(-1);
    });
}

void ShowControls::ShowRow(int row)
{
    ShowName(m_rows.Name(row));
}

void ShowControls::ShowName(const QString &name)
{
    m_name = name;
    Elide();
}

void ShowControls::Elide()
{
    // Laid out again, the label is shortened anew to its width.
    const QString shown = m_current->fontMetrics().elidedText(m_name, Qt::ElideRight, m_current->contentsRect().width());
    if (m_current->text() != shown)
        m_current->setText(shown);
    const QString tip = shown == m_name ? QString() : m_name;
    if (m_current->toolTip() != tip)
        m_current->setToolTip(tip);
}

bool ShowControls::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_current && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        Elide();
    return QObject::eventFilter(watched, event);
}
