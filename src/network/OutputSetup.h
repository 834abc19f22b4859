#pragma once

#include "NetPackets.h"
#include "OutputConfig.h"

#include <QObject>
#include <QString>

#include <vector>

class QSettings;

// The network outputs of this machine, kept in the settings (they belong to
// the machine's setup, not to a show), and the E1.31 component identifier
// this installation sends as: made once, then kept. Every change is saved
// at once.
class OutputSetup : public QObject
{
    Q_OBJECT
public:
    // `iniFile`: settings of their own in this file (tests); empty: the
    // program's settings.
    explicit OutputSetup(const QString &iniFile = QString(), QObject *parent = nullptr);

    // Reads the outputs (and makes the identifier if there is none yet).
    void Load();

    int Count() const { return static_cast<int>(m_outputs.size()); }
    const OutputConfig &At(int index) const { return m_outputs[static_cast<std::size_t>(index)]; }
    const std::vector<OutputConfig> &Outputs() const { return m_outputs; }
    const E131Cid &Cid() const { return m_cid; }

    // Each saved at once; Changed follows.
    int Add(const OutputConfig &config);
    void Remove(int index);
    void Set(int index, const OutputConfig &config);

    // Writes them all (each change above already has).
    void Save();

signals:
    // One output added (at the end), removed, or given new fields.
    void Added(int index);
    void Removed(int index);
    void ChangedAt(int index);
    // After any of these, and after Load.
    void Changed();

private:
    std::unique_ptr<QSettings> Settings() const;

    QString m_iniFile;
    std::vector<OutputConfig> m_outputs;
    E131Cid m_cid{};
};
