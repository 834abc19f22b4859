#pragma once

#include <QObject>

class PortLookup;
class QComboBox;
class QWidget;

// Gives each item of the port box a tool tip naming the device behind it
// right now, looked up afresh whenever the list opens (so a board plugged in
// later shows up), and the closed box the tip of its current item. After
// the designed COM1 to COM9 the box offers the machine's other ports
// (COM10 and up on Windows), also looked up whenever the list opens.
class PortToolTips : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDesignedPorts = 9;

    // Lives as long as the box; `ports` must outlive the box's events.
    PortToolTips(QComboBox *box, const PortLookup &ports);
    void Refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefreshExtraPorts();

    QComboBox *m_box;
    QWidget *m_popup;
    const PortLookup &m_ports;
};
