#include "DialogImportPicture.h"

#include "base/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

// The strip's colours: lit red, dark white.
static constexpr QRgb kLit = qRgb(255, 0, 0);
static constexpr QRgb kDark = qRgb(255, 255, 255);

int DialogImportPicture::PreviewRowHeight(int rows)
{
    return std::clamp(1000 / std::max(rows, 1), 1, kPreviewDot);
}

DialogImportPicture::DialogImportPicture(const QImage &picture, const QString &name, QWidget *parent)
    : QDialog(parent), m_picture(picture)
{
    setObjectName(QStringLiteral("DialogImportPicture"));
    setWindowTitle(QStringLiteral("Import picture"));

    auto *about = new QLabel(QStringLiteral("%1: %2 × %3 pixels").arg(name).arg(picture.width()).arg(picture.height()), this);
    about->setObjectName(QStringLiteral("LabelPicture"));

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("LabelPreview"));
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollPreview"));
    scroll->setWidget(m_preview);
    scroll->setWidgetResizable(false);
    scroll->setMinimumSize(kCellCount * kPreviewDot + 24, 320);

    m_threshold = new QSlider(Qt::Horizontal, this);
    m_threshold->setObjectName(QStringLiteral("SliderThreshold"));
    m_threshold->setRange(0, 255);
    m_threshold->setValue(kDefaultThreshold);
    m_threshold->setPageStep(16);
    m_threshold->setToolTip(QStringLiteral("A dot is lit where the picture's gray is at most this (0 black, 255 white)"));
    m_thresholdValue = new QLabel(QString::number(kDefaultThreshold), this);
    m_thresholdValue->setObjectName(QStringLiteral("LabelThreshold"));
    m_thresholdValue->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")));
    auto *thresholdRow = new QHBoxLayout;
    thresholdRow->addWidget(m_threshold, 1);
    thresholdRow->addWidget(m_thresholdValue);

    m_dither = new QCheckBox(QStringLiteral("Dither"), this);
    m_dither->setObjectName(QStringLiteral("CheckDither"));
    m_dither->setToolTip(QStringLiteral("Grays as more or fewer lit dots, spread by error diffusion"));

    m_rowCount = new QSpinBox(this);
    m_rowCount->setObjectName(QStringLiteral("SpinRows"));
    m_rowCount->setRange(1, kMaxPictureRows);
    m_rowCount->setValue(ProportionalRows(picture.size()));
    m_rowCount->setKeyboardTracking(false);   // scaled once the number is typed
    m_rowCount->setToolTip(QStringLiteral("As many as the picture's proportions give at 100 dots across, or another number"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Threshold:"), thresholdRow);
    form->addRow(QString(), m_dither);
    form->addRow(QStringLiteral("Rows:"), m_rowCount);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("ButtonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(about);
    layout->addWidget(scroll, 1);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_threshold, &QSlider::valueChanged, this, [this](int value) {
        m_thresholdValue->setText(QString::number(value));
        Remake();
    });
    connect(m_dither, &QCheckBox::toggled, this, &DialogImportPicture::Remake);
    connect(m_rowCount, qOverload<int>(&QSpinBox::valueChanged), this, &DialogImportPicture::Rescale);
    Rescale();
}

int DialogImportPicture::Threshold() const
{
    return m_threshold->value();
}

bool DialogImportPicture::Dither() const
{
    return m_dither->isChecked();
}

int DialogImportPicture::RowCount() const
{
    return m_rowCount->value();
}

void DialogImportPicture::Rescale()
{
    m_gray = GrayRows(m_picture, RowCount());
    Remake();
}

void DialogImportPicture::Remake()
{
    m_rows = PictureRows(m_gray, Threshold(), Dither());
    const int rows = static_cast<int>(m_rows.size());
    const int rowHeight = PreviewRowHeight(rows);
    QImage preview(kCellCount * kPreviewDot, std::max(rows, 1) * rowHeight, QImage::Format_RGB32);
    preview.fill(kDark);
    for (int y = 0; y < rows; ++y) {
        const LinePattern &line = m_rows[static_cast<std::size_t>(y)];
        for (int py = y * rowHeight; py < (y + 1) * rowHeight; ++py) {
            QRgb *out = reinterpret_cast<QRgb *>(preview.scanLine(py));
            for (int x = 0; x < kCellCount; ++x)
                std::fill_n(out + x * kPreviewDot, kPreviewDot, line[static_cast<std::size_t>(x)] ? kLit : kDark);
        }
    }
    m_preview->setPixmap(QPixmap::fromImage(preview));
    m_preview->resize(preview.size());
}

static QString Megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg((bytes + (1 << 20) - 1) >> 20);
}

bool AskPictureRows(QWidget *window, const QString &path, qint64 memory, std::vector<LinePattern> *rows)
{
    const QString failTitle = QStringLiteral("Opening file failed!");
    QImage picture;
    const PictureFileResult read = ReadPictureFile(path, memory, &picture);
    switch (read.outcome) {
    case PictureFileOutcome::Done:
        break;
    case PictureFileOutcome::Unreadable:
        ShowInformation(window, failTitle, QStringLiteral("%1 is no picture this program reads.").arg(QFileInfo(path).fileName()));
        return false;
    case PictureFileOutcome::TooLarge:
        ShowInformation(window, failTitle,
                        QStringLiteral("The picture is too large!\r\nIts %1 × %2 pixels would take about %3 of memory, "
                                       "and %4 are free.")
                            .arg(read.size.width())
                            .arg(read.size.height())
                            .arg(Megabytes(read.neededBytes), Megabytes(memory)));
        return false;
    }
    DialogImportPicture dialog(picture, QFileInfo(path).fileName(), window);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *rows = dialog.Rows();
    return true;
}
