#include "DialogOutputs.h"

#include "network/OutputAddress.h"
#include "network/OutputSetup.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kNewAddress = QStringLiteral("ddp://");
const QColor kWrong(190, 30, 30);

// The row's editor reports every keystroke, so that a wrong address says
// why while it is typed.
class AddressDelegate : public QStyledItemDelegate
{
public:
    AddressDelegate(std::function<void(const QString &)> typed, QObject *parent)
        : QStyledItemDelegate(parent), m_typed(std::move(typed))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setObjectName(QStringLiteral("EditOutputAddress"));
            connect(line, &QLineEdit::textEdited, line, [this](const QString &text) { m_typed(text); });
        }
        return editor;
    }

private:
    std::function<void(const QString &)> m_typed;
};

} // namespace

DialogOutputs::DialogOutputs(OutputSetup &setup, QWidget *parent) : QDialog(parent), m_setup(setup)
{
    setObjectName(QStringLiteral("DialogOutputs"));
    setWindowTitle(QStringLiteral("Outputs"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListOutputs"));
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::SelectedClicked);
    auto *delegate = new AddressDelegate([this](const QString &text) { AddressTyped(text); }, m_list);
    m_list->setItemDelegate(delegate);
    // Committed or given up: the row's own address counts again.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        m_editingAddress = false;
        ShowProblem();
    });
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("LabelOutputProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: %1;").arg(kWrong.name()));
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setObjectName(QStringLiteral("ButtonAddOutput"));
    m_add->setAutoDefault(false);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setObjectName(QStringLiteral("ButtonRemoveOutput"));
    m_remove->setAutoDefault(false);

    auto *hint = new QLabel(QStringLiteral("ddp://HOST[:PORT] \u00b7 sacn://HOST[/UNIVERSE] (HOST \"multicast\": the "
                                           "universe's group) \u00b7 artnet://HOST[/UNIVERSE]"),
                            this);
    hint->setWordWrap(true);

    m_color = new QLineEdit(this);
    m_color->setObjectName(QStringLiteral("EditOutputColor"));
    m_color->setMaxLength(7);
    m_color->setPlaceholderText(QStringLiteral("#ff0000"));
    m_colorButton = new QToolButton(this);
    m_colorButton->setObjectName(QStringLiteral("ButtonOutputColor"));
    m_colorButton->setToolTip(QStringLiteral("Choose the colour of a lit dot"));
    m_reverse = new QCheckBox(QStringLiteral("Right to left"), this);
    m_reverse->setObjectName(QStringLiteral("CheckOutputReverse"));
    m_delay = new QLineEdit(this);
    m_delay->setObjectName(QStringLiteral("EditOutputDelay"));
    m_delay->setMaxLength(6);
    m_delay->setToolTip(QStringLiteral("-1000 to +1000 ms; positive: this output gets its frames that much earlier"));
    m_on = new QCheckBox(QStringLiteral("On"), this);
    m_on->setObjectName(QStringLiteral("CheckOutputOn"));
    // As wide as their text: a click beside it is no click on them.
    m_reverse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_on->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(buttons);

    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(m_color);
    colorRow->addWidget(m_colorButton);
    colorRow->addStretch(1);
    auto *delayRow = new QHBoxLayout;
    delayRow->addWidget(m_delay);
    delayRow->addWidget(new QLabel(QStringLiteral("ms"), this));
    delayRow->addStretch(1);
    auto *selected = new QGroupBox(QStringLiteral("Selected output"), this);
    selected->setObjectName(QStringLiteral("GroupSelectedOutput"));
    auto *form = new QFormLayout(selected);
    form->addRow(QStringLiteral("Colour:"), colorRow);
    form->addRow(QString(), m_reverse);
    form->addRow(QStringLiteral("Delay:"), delayRow);
    form->addRow(QString(), m_on);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_problem);
    layout->addWidget(hint);
    layout->addWidget(selected);
    layout->addWidget(close);
    resize(520, 440);

    connect(m_add, &QPushButton::clicked, this, &DialogOutputs::AddOutput);
    connect(m_remove, &QPushButton::clicked, this, &DialogOutputs::RemoveOutput);
    connect(m_list, &QListWidget::currentRowChanged, this, &DialogOutputs::Select);
    connect(m_list, &QListWidget::itemChanged, this, &DialogOutputs::AddressEdited);
    connect(m_color, &QLineEdit::textEdited, this, &DialogOutputs::ColorTyped);
    connect(m_colorButton, &QToolButton::clicked, this, &DialogOutputs::ChooseColor);
    connect(m_delay, &QLineEdit::textEdited, this, &DialogOutputs::DelayTyped);
    connect(m_reverse, &QCheckBox::toggled, this, &DialogOutputs::ReverseToggled);
    connect(m_on, &QCheckBox::toggled, this, &DialogOutputs::OnToggled);

    Fill();
    m_list->setCurrentRow(m_setup.Count() > 0 ? 0 : -1);
    Select(m_list->currentRow());
}

DialogOutputs::~DialogOutputs()
{
    // The list empties as it goes: nothing of that is the user's.
    disconnect(m_list, nullptr, this, nullptr);
    disconnect(m_list->itemDelegate(), nullptr, this, nullptr);
}

int DialogOutputs::Row() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_setup.Count() ? row : -1;
}

void DialogOutputs::Fill()
{
    m_filling = true;
    m_list->clear();
    for (int row = 0; row < m_setup.Count(); ++row) {
        auto *item = new QListWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        ShowRow(item, row);
    }
    m_filling = false;
}

void DialogOutputs::ShowRow(QListWidgetItem *item, int row)
{
    const bool filling = m_filling;
    m_filling = true;   // itemChanged is for the user's edits only
    const OutputConfig &config = m_setup.At(row);
    const OutputAddress address = ParseOutputAddress(config.address);
    item->setText(config.address);
    item->setToolTip(address.Valid() ? QString() : address.error);
    item->setForeground(address.Valid() ? m_list->palette().text() : QBrush(kWrong));
    QFont font = item->font();
    font.setItalic(!config.on);   // off: listed, sent nothing
    item->setFont(font);
    m_filling = filling;
}

void DialogOutputs::Select(int row)
{
    m_fieldProblem.clear();
    const bool any = row >= 0 && row < m_setup.Count();
    m_remove->setEnabled(any);
    for (QWidget *w : {static_cast<QWidget *>(m_color), static_cast<QWidget *>(m_colorButton),
                       static_cast<QWidget *>(m_reverse), static_cast<QWidget *>(m_delay),
                       static_cast<QWidget *>(m_on)})
        w->setEnabled(any);
    m_filling = true;
    const OutputConfig config = any ? m_setup.At(row) : OutputConfig();
    m_color->setText(any ? FormatOutputColor(config.color) : QString());
    m_reverse->setChecked(config.reverse);
    m_delay->setText(any ? QString::number(config.delayMs) : QString());
    m_on->setChecked(any && config.on);
    m_color->setStyleSheet(QString());
    m_delay->setStyleSheet(QString());
    m_filling = false;
    ShowSwatch();
    ShowProblem();
}

void DialogOutputs::AddOutput()
{
    OutputConfig config;
    config.address = kNewAddress;
    const int row = m_setup.Add(config);
    m_filling = true;
    auto *item = new QListWidgetItem(m_list);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ShowRow(item, row);
    m_filling = false;
    m_list->setCurrentRow(row);
    // Straight into typing the address.
    m_list->editItem(item);
}

void DialogOutputs::RemoveOutput()
{
    const int row = Row();
    if (row < 0)
        return;
    m_setup.Remove(row);
    m_filling = true;
    delete m_list->takeItem(row);
    m_filling = false;
    const int next = std::min(row, m_setup.Count() - 1);
    m_list->setCurrentRow(next);
    Select(next);
}

void DialogOutputs::AddressTyped(const QString &text)
{
    m_typedAddress = text;
    m_editingAddress = true;
    ShowProblem();
}

void DialogOutputs::AddressEdited(QListWidgetItem *item)
{
    if (m_filling)
        return;
    const int row = m_list->row(item);
    if (row < 0 || row >= m_setup.Count())
        return;
    OutputConfig config = m_setup.At(row);
    config.address = item->text().trimmed();
    m_setup.Set(row, config);
    m_editingAddress = false;
    ShowRow(item, row);
    ShowProblem();
}

void DialogOutputs::ColorTyped(const QString &text)
{
    const int row = Row();
    if (row < 0 || m_filling)
        return;
    OutputConfig config = m_setup.At(row);
    if (!ParseOutputColor(text, &config.color)) {
        m_fieldProblem = QStringLiteral("A colour is written #rrggbb, for instance #ff0000 for red.");
        m_color->setStyleSheet(QStringLiteral("color: %1;").arg(kWrong.name()));
        ShowProblem();
        return;
    }
    m_color->setStyleSheet(QString());
    m_fieldProblem.clear();
    m_setup.Set(row, config);
    ShowSwatch();
    ShowProblem();
}

void DialogOutputs::ChooseColor()
{
    const int row = Row();
    if (row < 0)
        return;
    const QColor now = QColor::fromRgb(m_setup.At(row).color);
    const QColor chosen = QColorDialog::getColor(now, this, QStringLiteral("Colour of a lit dot"));
    if (!chosen.isValid())
        return;
    const QString text = FormatOutputColor(chosen.rgb() & 0xffffff);
    m_color->setText(text);
    ColorTyped(text);
}

void DialogOutputs::DelayTyped(const QString &text)
{
    const int row = Row();
    if (row < 0 || m_filling)
        return;
    OutputConfig config = m_setup.At(row);
    if (!ParseOutputDelay(text, &config.delayMs)) {
        m_fieldProblem = QStringLiteral("The delay is a whole number of milliseconds from %1 to +%2.")
                             .arg(kMinOutputDelayMs)
                             .arg(kMaxOutputDelayMs);
        m_delay->setStyleSheet(QStringLiteral("color: %1;").arg(kWrong.name()));
        ShowProblem();
        return;
    }
    m_delay->setStyleSheet(QString());
    m_fieldProblem.clear();
    m_setup.Set(row, config);
    ShowProblem();
}

void DialogOutputs::ReverseToggled(bool on)
{
    const int row = Row();
    if (row < 0 || m_filling)
        return;
    OutputConfig config = m_setup.At(row);
    config.reverse = on;
    m_setup.Set(row, config);
}

void DialogOutputs::OnToggled(bool on)
{
    const int row = Row();
    if (row < 0 || m_filling)
        return;
    OutputConfig config = m_setup.At(row);
    config.on = on;
    m_setup.Set(row, config);
    ShowRow(m_list->item(row), row);
}

void DialogOutputs::ShowProblem()
{
    const int row = Row();
    QString text;
    if (row >= 0) {
        const QString address = m_editingAddress ? m_typedAddress : m_setup.At(row).address;
        text = ParseOutputAddress(address).error;
        if (text.isEmpty())
            text = m_fieldProblem;
    }
    m_problem->setText(text);
}

void DialogOutputs::ShowSwatch()
{
    const int row = Row();
    const QColor color = row >= 0 ? QColor::fromRgb(m_setup.At(row).color) : palette().window().color();
    QPixmap swatch(16, 16);
    swatch.fill(color);
    m_colorButton->setIcon(QIcon(swatch));
}
