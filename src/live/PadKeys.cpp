#include "PadKeys.h"
#include "PadBank.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr int kLetterKeys[] = {Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_F,
                               Qt::Key_G, Qt::Key_H, Qt::Key_J, Qt::Key_K};

} // namespace

int PadForKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift and the keypad still fire: "1" on the keypad is the same pad.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return -1;
    if (key >= Qt::Key_1 && key <= Qt::Key_8)
        return key - Qt::Key_1;
    for (int i = 0; i < 8; ++i)
        if (key == kLetterKeys[i])
            return 8 + i;
    return -1;
}

QString KeyOfPad(int pad)
{
    if (pad < 0 || pad >= kPadCount)
        return {};
    if (pad < 8)
        return QString::number(pad + 1);
    return QString(QChar(kLetterKeys[pad - 8]));
}

bool KeysGoToPads(const QWidget *focus)
{
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
            || qobject_cast<const QPlainTextEdit *>(w))
            return false;
        if (const auto *text = qobject_cast<const QTextEdit *>(w); text && !text->isReadOnly())
            return false;
        if (const auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->isEditable())
            return false;
        // Only the focused widget itself and the editors it sits in count.
        if (w->isWindow())
            break;
    }
    return true;
}

PadKeyFilter::PadKeyFilter(QObject *parent) : QObject(parent) {}

void PadKeyFilter::SetOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    if (!on) {
        const quint32 held = m_held;
        m_held = 0;
        for (int pad = 0; pad < kPadCount; ++pad)
            if (held & (1u << pad))
                emit PadReleased(pad);
    }
}

bool PadKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    if (!m_on || !watched->isWidgetType())
        return false;
    // Each key event passes through the filter once per widget it visits:
    // only the one sent to the focus widget (or the window without one) counts.
    QWidget *target = static_cast<QWidget *>(watched);
    QWidget *focus = QApplication::focusWidget();
    if (focus ? target != focus : !target->isWindow())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int pad = PadForKey(key->key(), key->modifiers());
    if (pad < 0 || !KeysGoToPads(focus))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // The pad takes the key before any shortcut of the same key does.
        event->accept();
        return true;
    }
    const quint32 bit = 1u << pad;
    if (type == QEvent::KeyPress) {
        if (!key->isAutoRepeat() && !(m_held & bit)) {
            m_held |= bit;
            emit PadPressed(pad);
        }
    } else if (!key->isAutoRepeat() && (m_held & bit)) {
        m_held &= ~bit;
        emit PadReleased(pad);
    }
    return true;
}
