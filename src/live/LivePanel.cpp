#include "LivePanel.h"
#include "PadKeys.h"
#include "elements/Element.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <cmath>

PadFace FaceOfPad(const PadBank &pads, int pad, const QListWidget &list, const ElementList &elements)
{
    PadFace face;
    const Cue &cue = pads.Pad(pad);
    face.mode = cue.mode;
    face.note = cue.note;
    const std::vector<const QListWidgetItem *> rows = pads.PlayableRows(pad, list);
    face.rows = static_cast<int>(rows.size());
    face.empty = rows.empty();
    if (!rows.empty()) {
        face.name = rows.front()->text();
        if (const Element *element = elements.Find(rows.front()); element && element->pattern)
            face.line = *element->pattern;
    }
    return face;
}

QString NoteText(const MidiNote &note)
{
    if (!note.IsSet())
        return {};
    return QStringLiteral("Note %1, ch. %2").arg(note.note).arg(note.channel + 1);
}

// The pad ---------------------------------------------------------------

namespace {

constexpr int kMargin = 6;
constexpr int kLineHeight = 8;

} // namespace

PadButton::PadButton(int pad, QWidget *parent) : QPushButton(parent), m_pad(pad)
{
    setObjectName(QStringLiteral("Pad%1").arg(pad + 1));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The keyboard stays where the user works: a pad is fired, never focused.
    setFocusPolicy(Qt::NoFocus);
    Refresh();
}

void PadButton::SetFace(const PadFace &face)
{
    m_face = face;
    Refresh();
}

void PadButton::SetPlaying(bool playing)
{
    if (m_playing != playing) {
        m_playing = playing;
        update();
    }
}

void PadButton::SetLearning(bool learning)
{
    if (m_learning != learning) {
        m_learning = learning;
        Refresh();
    }
}

QStringList PadButton::Lines() const
{
    QString head = KeyOfPad(m_pad);
    if (m_face.mode != CueMode::Once)
        head += QStringLiteral(" · ") + CueModeText(m_face.mode);
    QStringList lines{head};
    if (m_face.empty) {
        lines << QStringLiteral("empty");
    } else {
        lines << m_face.name
              << (m_face.rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(m_face.rows));
    }
    if (m_learning)
        lines << QStringLiteral("Play a note…");
    else if (m_face.note.IsSet())
        lines << NoteText(m_face.note);
    return lines;
}

void PadButton::Refresh()
{
    // The text is what the pad says (for screen readers and tool tips);
    // the pad draws it itself, with the line.
    const QString text = Lines().join(QLatin1Char('\n'));
    setAccessibleName(text);
    setToolTip(text);
    updateGeometry();
    update();
}

QRect PadButton::LineRect() const
{
    const int top = kMargin + fontMetrics().height() + 2;
    return QRect(kMargin, top, width() - 2 * kMargin, kLineHeight);
}

QSize PadButton::sizeHint() const
{
    const int line = fontMetrics().height();
    return QSize(std::max(120, fontMetrics().horizontalAdvance(QStringLiteral("Note 127, ch. 16")) + 2 * kMargin),
                 2 * kMargin + 4 * line + kLineHeight + 4);
}

QSize PadButton::minimumSizeHint() const
{
    return QSize(60, sizeHint().height());
}

void PadButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QStringList lines = Lines();
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.height();
    const int textWidth = width() - 2 * kMargin;
    painter.setPen(palette().color(QPalette::ButtonText));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(kMargin, kMargin, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, lines.front());
    painter.setFont(font());

    const QRect strip = LineRect();
    int y = strip.bottom() + 3;
    if (m_face.empty) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
    } else {
        // A frame around the line, then the line as the strip draws it:
        // lit cells red, dark ones white.
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(strip.adjusted(-1, -1, 0, 0));
        for (int cell = 0; cell < kCellCount; ++cell) {
            const int x0 = strip.left() + cell * strip.width() / kCellCount;
            const int x1 = strip.left() + (cell + 1) * strip.width() / kCellCount;
            painter.fillRect(QRect(x0, strip.top(), std::max(1, x1 - x0), strip.height()),
                             QColor::fromRgba(m_face.line[static_cast<std::size_t>(cell)] ? kLitColour : kDarkColour));
        }
        painter.setPen(palette().color(QPalette::ButtonText));
    }
    for (int i = 1; i < lines.size(); ++i) {
        painter.drawText(QRect(kMargin, y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(lines[i], Qt::ElideRight, textWidth));
        y += lineHeight;
    }
    if (m_playing || m_learning) {
        QPen pen(m_playing ? QColor(0xFF, 0x8C, 0x00) : QColor(0x1E, 0x90, 0xFF), 3);
        if (!m_playing)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

// The box of inputs -----------------------------------------------------

void RefreshingComboBox::showPopup()
{
    emit AboutToShowPopup();
    QComboBox::showPopup();
}

// The panel -------------------------------------------------------------

namespace {

QString BpmText(double bpm)
{
    return QString::number(bpm, 'f', 2);
}

} // namespace

LivePanel::LivePanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LivePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    for (int pad = 0; pad < kPadCount; ++pad) {
        auto *button = new PadButton(pad, this);
        m_pads[static_cast<std::size_t>(pad)] = button;
        grid->addWidget(button, pad / 4, pad % 4);
        connect(button, &QPushButton::pressed, this, [this, pad] { emit PadPressed(pad); });
        connect(button, &QPushButton::released, this, [this, pad] { emit PadReleased(pad); });
        connect(button, &QWidget::customContextMenuRequested, this, [this, pad, button](const QPoint &at) {
            QMenu *menu = MakePadMenu(pad, button);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(at));
        });
    }
    layout->addLayout(grid, 1);

    auto *timing = new QHBoxLayout;
    auto *quantizeLabel = new QLabel(QStringLiteral("Quantize:"), this);
    m_quantize = new QComboBox(this);
    m_quantize->setObjectName(QStringLiteral("ComboQuantize"));
    m_quantize->addItems({QStringLiteral("Off"), QStringLiteral("Step"), QStringLiteral("Beat"), QStringLiteral("Bar")});
    quantizeLabel->setBuddy(m_quantize);
    connect(m_quantize, &QComboBox::activated, this, [this] { emit QuantizeChanged(QuantizeChoice()); });

    auto *barLabel = new QLabel(QStringLiteral("Beats per bar:"), this);
    m_beatsPerBarEdit = new QLineEdit(QString::number(m_beatsPerBar), this);
    m_beatsPerBarEdit->setObjectName(QStringLiteral("EditBeatsPerBar"));
    m_beatsPerBarEdit->setValidator(new QIntValidator(1, 32, m_beatsPerBarEdit));
    // Wide enough for what they hold, or a narrow dock scrolls the digits out of sight.
    const auto fitFor = [](QLineEdit *edit, const QString &widest) {
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(widest) + 16);
    };
    fitFor(m_beatsPerBarEdit, QStringLiteral("32"));
    m_beatsPerBarEdit->setMaximumWidth(48);
    barLabel->setBuddy(m_beatsPerBarEdit);
    connect(m_beatsPerBarEdit, &QLineEdit::editingFinished, this, &LivePanel::TakeBeatsPerBar);

    auto *bpmLabel = new QLabel(QStringLiteral("BPM:"), this);
    m_bpmEdit = new QLineEdit(BpmText(m_bpm), this);
    m_bpmEdit->setObjectName(QStringLiteral("EditBpm"));
    auto *bpmValidator = new QDoubleValidator(20, 999, 2, m_bpmEdit);
    bpmValidator->setNotation(QDoubleValidator::StandardNotation);
    // Typed the same everywhere: "128.50", whatever the desktop's language.
    bpmValidator->setLocale(QLocale::c());
    m_bpmEdit->setValidator(bpmValidator);
    fitFor(m_bpmEdit, QStringLiteral("999.00"));
    m_bpmEdit->setMaximumWidth(qMax(72, m_bpmEdit->minimumWidth()));
    bpmLabel->setBuddy(m_bpmEdit);
    connect(m_bpmEdit, &QLineEdit::editingFinished, this, &LivePanel::TakeBpm);
    // A box left half typed ("", "0") shows again what is in force.
    m_bpmEdit->installEventFilter(this);
    m_beatsPerBarEdit->installEventFilter(this);

    timing->addWidget(quantizeLabel);
    timing->addWidget(m_quantize);
    timing->addSpacing(8);
    timing->addWidget(barLabel);
    timing->addWidget(m_beatsPerBarEdit);
    timing->addSpacing(8);
    timing->addWidget(bpmLabel);
    timing->addWidget(m_bpmEdit);
    timing->addStretch(1);
    layout->addLayout(timing);

    auto *sources = new QHBoxLayout;
    auto *midiLabel = new QLabel(QStringLiteral("MIDI in:"), this);
    m_midiIn = new RefreshingComboBox(this);
    m_midiIn->setObjectName(QStringLiteral("ComboMidiIn"));
    m_midiIn->addItem(QStringLiteral("None"), QString());
    m_midiIn->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_midiIn->setMinimumContentsLength(12);
    midiLabel->setBuddy(m_midiIn);
    connect(m_midiIn, &RefreshingComboBox::AboutToShowPopup, this, &LivePanel::RefillMidiInputs);
    connect(m_midiIn, &QComboBox::activated, this, [this] { emit MidiInChosen(MidiInId()); });

    m_midiClock = new QCheckBox(QStringLiteral("MIDI clock"), this);
    m_midiClock->setObjectName(QStringLiteral("CheckMidiClock"));
    connect(m_midiClock, &QCheckBox::clicked, this, &LivePanel::MidiClockToggled);
    m_link = new QCheckBox(QStringLiteral("Link"), this);
    m_link->setObjectName(QStringLiteral("CheckLink"));
    connect(m_link, &QCheckBox::clicked, this, &LivePanel::LinkToggled);
    auto *peers = new QLabel(this);
    peers->setObjectName(QStringLiteral("LabelLinkPeers"));

    sources->addWidget(midiLabel);
    sources->addWidget(m_midiIn, 1);
    sources->addWidget(m_midiClock);
    sources->addSpacing(8);
    sources->addWidget(m_link);
    sources->addWidget(peers);
    layout->addLayout(sources);
}

bool LivePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_bpmEdit && !m_bpmEdit->hasAcceptableInput())
            m_bpmEdit->setText(BpmText(m_bpm));
        else if (watched == m_beatsPerBarEdit && !m_beatsPerBarEdit->hasAcceptableInput())
            m_beatsPerBarEdit->setText(QString::number(m_beatsPerBar));
    }
    return QWidget::eventFilter(watched, event);
}

void LivePanel::SetPadFace(int pad, const PadFace &face)
{
    PadAt(pad)->SetFace(face);
}

void LivePanel::SetPlayingPad(int pad)
{
    for (PadButton *button : m_pads)
        button->SetPlaying(button->Pad() == pad);
}

void LivePanel::SetLearningPad(int pad)
{
    for (PadButton *button : m_pads)
        button->SetLearning(button->Pad() == pad);
}

QMenu *LivePanel::MakePadMenu(int pad, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("PadMenu"));
    const PadFace &face = PadAt(pad)->Face();
    connect(menu->addAction(QStringLiteral("Set from selected rows")), &QAction::triggered, this,
            [this, pad] { emit SetFromSelectionRequested(pad); });
    menu->addSeparator();
    auto *modes = new QActionGroup(menu);
    for (CueMode mode : {CueMode::Once, CueMode::Loop, CueMode::WhileHeld}) {
        QAction *action = menu->addAction(CueModeText(mode));
        action->setCheckable(true);
        action->setChecked(face.mode == mode);
        modes->addAction(action);
        connect(action, &QAction::triggered, this, [this, pad, mode] { emit ModeRequested(pad, mode); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Learn MIDI note")), &QAction::triggered, this,
            [this, pad] { emit LearnRequested(pad); });
    QAction *clear = menu->addAction(QStringLiteral("Clear pad"));
    clear->setEnabled(!face.empty);
    connect(clear, &QAction::triggered, this, [this, pad] { emit ClearRequested(pad); });
    return menu;
}

Quantize LivePanel::QuantizeChoice() const
{
    return static_cast<Quantize>(std::max(0, m_quantize->currentIndex()));
}

void LivePanel::SetQuantize(Quantize quantize)
{
    m_quantize->setCurrentIndex(static_cast<int>(quantize));
}

void LivePanel::SetBeatsPerBar(int beats)
{
    m_beatsPerBar = std::clamp(beats, 1, 32);
    m_beatsPerBarEdit->setText(QString::number(m_beatsPerBar));
}

void LivePanel::SetBpm(double bpm)
{
    m_bpm = std::clamp(bpm, 20.0, 999.0);
    if (!m_bpmEdit->hasFocus() || !m_bpmEdit->isModified())
        m_bpmEdit->setText(BpmText(m_bpm));
}

void LivePanel::TakeBpm()
{
    bool ok = false;
    const double bpm = QLocale::c().toDouble(m_bpmEdit->text(), &ok);
    m_bpmEdit->setModified(false);
    if (!ok || !(bpm >= 20 && bpm <= 999)) {
        // Not a tempo: the one in force stays, and is shown again.
        m_bpmEdit->setText(BpmText(m_bpm));
        return;
    }
    const double rounded = std::round(bpm * 100) / 100;
    m_bpmEdit->setText(BpmText(rounded));
    if (rounded != m_bpm) {
        m_bpm = rounded;
        emit BpmEdited(m_bpm);
    }
}

void LivePanel::TakeBeatsPerBar()
{
    bool ok = false;
    const int beats = m_beatsPerBarEdit->text().toInt(&ok);
    if (!ok || beats < 1 || beats > 32) {
        m_beatsPerBarEdit->setText(QString::number(m_beatsPerBar));
        return;
    }
    if (beats != m_beatsPerBar) {
        m_beatsPerBar = beats;
        emit BeatsPerBarChanged(beats);
    }
}

QString LivePanel::MidiInId() const
{
    return m_midiIn->currentData().toString();
}

void LivePanel::SetMidiInId(const QString &id, const QString &name)
{
    int index = m_midiIn->findData(id);
    if (index < 0) {
        m_midiIn->addItem(name, id);
        index = m_midiIn->count() - 1;
    }
    m_midiIn->setCurrentIndex(index);
}

void LivePanel::RefillMidiInputs()
{
    const QString current = MidiInId();
    const QString currentName = m_midiIn->currentText();
    const QList<MidiInput> inputs = m_inputs ? m_inputs() : QList<MidiInput>();
    m_midiIn->clear();
    m_midiIn->addItem(QStringLiteral("None"), QString());
    bool found = current.isEmpty();
    for (const MidiInput &input : inputs) {
        m_midiIn->addItem(input.name, input.id);
        found = found || input.id == current;
    }
    // Opening the box changes nothing by itself: an input in use that has
    // gone stays chosen, and says so.
    if (!found)
        m_midiIn->addItem(currentName.endsWith(QStringLiteral(" (not found)")) ? currentName
                                                                                 : currentName + QStringLiteral(" (not found)"),
                          current);
    m_midiIn->setCurrentIndex(std::max(0, m_midiIn->findData(current)));
}

bool LivePanel::MidiClockOn() const
{
    return m_midiClock->isChecked();
}

void LivePanel::SetMidiClock(bool on)
{
    m_midiClock->setChecked(on);
}

bool LivePanel::LinkOn() const
{
    return m_link->isChecked();
}

void LivePanel::SetLink(bool on)
{
    m_link->setChecked(on);
}

void LivePanel::SetLinkPeers(int peers)
{
    auto *label = findChild<QLabel *>(QStringLiteral("LabelLinkPeers"));
    label->setText(!LinkOn() ? QString() : peers == 1 ? QStringLiteral("1 peer") : QStringLiteral("%1 peers").arg(peers));
}
