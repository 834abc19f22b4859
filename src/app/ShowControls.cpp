#include "ShowControls.h"

#include "editor/EditedLine.h"
#include "elements/ElementRowDelegate.h"
#include "elements/ListRows.h"
#include "show/ShowEngine.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidgetItem>

ShowControls::ShowControls(ShowEngine &show, const ListRows &rows, EditedLine &line, QAbstractButton *showButton,
                           QLabel *current, ElementRowDelegate *rowsDelegate)
    : QObject(current), m_rows(rows), m_line(line), m_current(current)
{
    connect(&show, &ShowEngine::Started, this, [showButton] { showButton->setText(QStringLiteral("STOP!")); });
    connect(&show, &ShowEngine::Stopped, this, [this, showButton, rowsDelegate] {
        showButton->setText(QStringLiteral("Show List"));
        rowsDelegate->SetPlayingRow(-1);
        m_line.PointAtCurrentRow();
        // "Current:" names what the strip edits again, as the show leaves it.
        const Element *element = m_line.Current();
        m_current->setText(element ? element->item->text() : QStringLiteral("none"));
    });
    connect(&show, &ShowEngine::RowPlayed, this, [this, rowsDelegate](int row) {
        ShowRow(row);
        m_line.PointAt(m_rows.At(row));
        rowsDelegate->SetPlayingRow(row);
    });
    connect(&show, &ShowEngine::RowTested, this, &ShowControls::ShowRow);
    connect(&show, &ShowEngine::BlackedOut, this, [this] { m_current->setText(QStringLiteral("none")); });
}

void ShowControls::ShowRow(int row)
{
    m_current->setText(m_rows.Name(row));
}
