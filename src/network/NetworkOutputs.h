#pragma once

#include "NetworkOutput.h"

#include <QObject>

#include <memory>
#include <vector>

class OutputSetup;

// The machine's network outputs as the setup has them, kept in step with
// it: an output added starts sending, one removed goes dark and is gone,
// one changed takes its new fields (NetworkOutput::SetConfig). A show plays
// to each of Outputs().
class NetworkOutputs : public QObject
{
    Q_OBJECT
public:
    explicit NetworkOutputs(OutputSetup &setup, QObject *parent = nullptr);
    ~NetworkOutputs() override;

    const std::vector<std::unique_ptr<NetworkOutput>> &Outputs() const { return m_outputs; }
    // Every frame to every output.
    void SendFrame(const LinePattern &pattern);
    void SendDark();
    // For the tests: multicast through this interface (see NetworkOutput).
    void SetMulticastInterface(const QString &address);

signals:
    // An output's note (unreachable, host not found), for the status bar.
    void Note(const QString &text);
    // Outputs() was added to, taken from or made anew.
    void OutputsChanged();

private:
    std::unique_ptr<NetworkOutput> Make(int index);
    void Rebuild();

    OutputSetup &m_setup;
    std::vector<std::unique_ptr<NetworkOutput>> m_outputs;
    QString m_multicastInterface;
};
