#include "ProjectorReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

QString CellsText(const LinePattern &cells)
{
    QString text(kCellCount, u'0');
    for (int i = 0; i < kCellCount; ++i)
        if (cells[i])
            text[i] = u'1';
    return text;
}

QByteArray ProjectorReportJson(const QString &port, int com, const LineSettings &line, const ProjectorStats &stats,
                               const QJsonArray &network)
{
    const double origin = stats.FirstByteMs() < 0 ? 0 : stats.FirstByteMs();
    auto ms = [origin](double at) { return std::round((at - origin) * 1000.0) / 1000.0; };
    QJsonArray frames;
    for (const ProjectorStats::KeptFrame &f : stats.KeptFrames())
        frames.append(QJsonObject{{QStringLiteral("t_ms"), ms(f.atMs)}, {QStringLiteral("cells"), CellsText(f.cells)}});
    const QJsonObject lineObject{
        {QStringLiteral("baud"), static_cast<qint64>(line.baud)},
        {QStringLiteral("data_bits"), line.dataBits},
        {QStringLiteral("parity"), QString(QLatin1Char(line.parity))},
        {QStringLiteral("stop_bits"), line.stopBits},
        {QStringLiteral("raw"), line.raw},
    };
    QJsonObject report{
        {QStringLiteral("port"), port},
        {QStringLiteral("com"), com > 0 ? QStringLiteral("COM%1").arg(com) : QString()},
        {QStringLiteral("line"), lineObject},
        {QStringLiteral("bytes"), static_cast<qint64>(stats.Bytes())},
        {QStringLiteral("last_byte_ms"), stats.LastByteMs() < 0 ? 0.0 : ms(stats.LastByteMs())},
        {QStringLiteral("ticks"), static_cast<qint64>(stats.Ticks())},
        {QStringLiteral("bad_bytes"), static_cast<qint64>(stats.BadBytes())},
        {QStringLiteral("malformed_frames"), static_cast<qint64>(stats.MalformedFrames())},
        {QStringLiteral("frames"), frames},
    };
    if (!network.isEmpty())
        report.insert(QStringLiteral("network"), network);
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}
