#include "PortToolTips.h"

#include "projector/PortLookup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QSignalBlocker>

#include <algorithm>

PortToolTips::PortToolTips(QComboBox *box, const PortLookup &ports)
    : QObject(box), m_box(box), m_popup(box->view()->window()), m_ports(ports)
{
    m_box->installEventFilter(this);
    m_popup->installEventFilter(this);
    RefreshExtraPorts();
}

// The items after the designed ones follow the machine; the one picked
// stays even when its port went (Connect then says so), and the pick is
// no change of port.
void PortToolTips::RefreshExtraPorts()
{
    QStringList wanted = m_ports.ExtraPorts();
    const int current = m_box->currentIndex();
    if (current >= kDesignedPorts && !wanted.contains(m_box->itemText(current))) {
        wanted << m_box->itemText(current);
        std::sort(wanted.begin(), wanted.end(), [](const QString &a, const QString &b) {
            return a.mid(3).toInt() < b.mid(3).toInt();
        });
    }
    QStringList have;
    for (int i = kDesignedPorts; i < m_box->count(); ++i)
        have << m_box->itemText(i);
    if (have == wanted)
        return;
    const QSignalBlocker quiet(m_box);
    const QString picked = m_box->currentText();
    while (m_box->count() > kDesignedPorts)
        m_box->removeItem(m_box->count() - 1);
    m_box->addItems(wanted);
    if (current >= kDesignedPorts)
        m_box->setCurrentIndex(m_box->findText(picked));
}

void PortToolTips::Refresh()
{
    RefreshExtraPorts();
    QStringList ports;
    for (int i = 0; i < m_box->count(); ++i)
        ports << m_box->itemText(i);
    const QStringList tips = m_ports.ToolTips(ports);
    for (int i = 0; i < m_box->count(); ++i)
        m_box->setItemData(i, tips.at(i), Qt::ToolTipRole);
}

bool PortToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && event->type() == QEvent::Show) {
        Refresh();
    } else if (watched == m_box && event->type() == QEvent::ToolTip) {
        // Asked when the pointer rests on the closed box: look it up now.
        m_box->setToolTip(m_ports.ToolTip(m_box->currentText()));
    }
    return QObject::eventFilter(watched, event);
}
