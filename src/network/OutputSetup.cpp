#include "OutputSetup.h"

#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {
const QString kGroup = QStringLiteral("NetworkOutputs");
const QString kCid = QStringLiteral("E131Cid");
const QString kList = QStringLiteral("Outputs");
} // namespace

OutputSetup::OutputSetup(const QString &iniFile, QObject *parent) : QObject(parent), m_iniFile(iniFile) {}

std::unique_ptr<QSettings> OutputSetup::Settings() const
{
    if (m_iniFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_iniFile, QSettings::IniFormat);
}

void OutputSetup::Load()
{
    auto settings = Settings();
    settings->beginGroup(kGroup);
    // One identifier for this installation, so that receivers tell its
    // packets from another sender's across restarts.
    QUuid cid = QUuid::fromString(settings->value(kCid).toString());
    if (cid.isNull()) {
        cid = QUuid::createUuid();
        settings->setValue(kCid, cid.toString(QUuid::WithBraces));
    }
    const QByteArray bytes = cid.toRfc4122();
    std::copy(bytes.begin(), bytes.end(), m_cid.begin());

    m_outputs.clear();
    const int count = settings->beginReadArray(kList);
    for (int i = 0; i < count; ++i) {
        settings->setArrayIndex(i);
        OutputConfig config;
        config.address = settings->value(QStringLiteral("address")).toString();
        // A value edited by hand into nonsense falls back to the default.
        ParseOutputColor(settings->value(QStringLiteral("color")).toString(), &config.color);
        ParseOutputDelay(settings->value(QStringLiteral("delayMs")).toString(), &config.delayMs);
        config.reverse = settings->value(QStringLiteral("reverse"), false).toBool();
        config.on = settings->value(QStringLiteral("on"), true).toBool();
        m_outputs.push_back(config);
    }
    settings->endArray();
    settings->endGroup();
    settings->sync();
    emit Changed();
}

void OutputSetup::Save()
{
    auto settings = Settings();
    settings->beginGroup(kGroup);
    settings->remove(kList);
    settings->beginWriteArray(kList, Count());
    for (int i = 0; i < Count(); ++i) {
        const OutputConfig &config = At(i);
        settings->setArrayIndex(i);
        settings->setValue(QStringLiteral("address"), config.address);
        settings->setValue(QStringLiteral("color"), FormatOutputColor(config.color));
        settings->setValue(QStringLiteral("reverse"), config.reverse);
        settings->setValue(QStringLiteral("delayMs"), config.delayMs);
        settings->setValue(QStringLiteral("on"), config.on);
    }
    settings->endArray();
    settings->endGroup();
    settings->sync();
}

int OutputSetup::Add(const OutputConfig &config)
{
    m_outputs.push_back(config);
    Save();
    emit Added(Count() - 1);
    emit Changed();
    return Count() - 1;
}

void OutputSetup::Remove(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_outputs.erase(m_outputs.begin() + index);
    Save();
    emit Removed(index);
    emit Changed();
}

void OutputSetup::Set(int index, const OutputConfig &config)
{
    if (index < 0 || index >= Count() || At(index) == config)
        return;
    m_outputs[static_cast<std::size_t>(index)] = config;
    Save();
    emit ChangedAt(index);
    emit Changed();
}
