#pragma once

#include "PictureRows.h"

#include <QDialog>
#include <QImage>

#include <vector>

class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;

// "Import picture…": the rows a picture makes, with a preview of them as
// the settings stand. The picture is scaled to 100 dots across, with as
// many rows as its proportions give or as typed (SpinRows); a dot is lit
// where the picture is dark: its gray at most the threshold
// (SliderThreshold), or by dithering (CheckDither).
class DialogImportPicture : public QDialog
{
    Q_OBJECT
public:
    // `name`: the picture's file name, for the dialog to say what it shows.
    DialogImportPicture(const QImage &picture, const QString &name, QWidget *parent = nullptr);

    // The rows OK makes: those the preview shows.
    const std::vector<LinePattern> &Rows() const { return m_rows; }
    int Threshold() const;
    bool Dither() const;
    int RowCount() const;

    // The preview's scale: each dot kPreviewDot pixels across, each row
    // PreviewRowHeight(rows) high (fewer pixels for long pictures).
    static constexpr int kPreviewDot = 4;
    static int PreviewRowHeight(int rows);

private:
    void Rescale();
    void Remake();

    QImage m_picture;
    GrayPicture m_gray;
    std::vector<LinePattern> m_rows;
    QSlider *m_threshold;
    QLabel *m_thresholdValue;
    QCheckBox *m_dither;
    QSpinBox *m_rowCount;
    QLabel *m_preview;
};

// The picture at `path` made into rows with the dialog: read (refused with a
// message to the user when it cannot be read, or when it would take more
// than `memory` bytes to decode), asked about, and given as `rows`. False
// when refused or canceled.
bool AskPictureRows(QWidget *window, const QString &path, qint64 memory, std::vector<LinePattern> *rows);
