#pragma once

#include <QObject>

class EditedLine;
class ElementRowDelegate;
class ListRows;
class QAbstractButton;
class QLabel;
class ShowEngine;

// What the window shows of a show, as the engine tells it: "Show List" or
// "STOP!" on its button, the row played last in "Current:", the strip
// following the row played (so the preview shows it, and a stroke goes into
// it), and that row marked in the list. Once a show ends the strip edits
// the highlighted row again, and "Current:" names it. A name too long for
// "Current:" is shortened with "…", as the list shortens it, and shown whole
// in its tool tip.
class ShowControls : public QObject
{
public:
    ShowControls(ShowEngine &show, const ListRows &rows, EditedLine &line, QAbstractButton *showButton,
                 QLabel *current, ElementRowDelegate *rowsDelegate);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowRow(int row);
    void ShowName(const QString &name);
    void Elide();

    const ListRows &m_rows;
    EditedLine &m_line;
    QLabel *m_current;
    QString m_name;   // "Current:" as a whole
};
