#include "NetworkOutputs.h"

#include "OutputSetup.h"

NetworkOutputs::NetworkOutputs(OutputSetup &setup, QObject *parent) : QObject(parent), m_setup(setup)
{
    connect(&m_setup, &OutputSetup::Added, this, [this](int index) {
        m_outputs.insert(m_outputs.begin() + index, Make(index));
        emit OutputsChanged();
    });
    connect(&m_setup, &OutputSetup::Removed, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(m_outputs.size()))
            return;
        m_outputs.erase(m_outputs.begin() + index);   // dark as it goes
        emit OutputsChanged();
    });
    connect(&m_setup, &OutputSetup::ChangedAt, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_outputs.size()))
            m_outputs[static_cast<std::size_t>(index)]->SetConfig(m_setup.At(index));
    });
    // A load replaces the list: made anew when it no longer matches.
    connect(&m_setup, &OutputSetup::Changed, this, [this] {
        bool same = static_cast<int>(m_outputs.size()) == m_setup.Count();
        for (int i = 0; same && i < m_setup.Count(); ++i)
            same = m_outputs[static_cast<std::size_t>(i)]->Config() == m_setup.At(i);
        if (!same)
            Rebuild();
    });
    Rebuild();
}

NetworkOutputs::~NetworkOutputs() = default;

std::unique_ptr<NetworkOutput> NetworkOutputs::Make(int index)
{
    auto output = std::make_unique<NetworkOutput>(m_setup.At(index), m_setup.Cid());
    if (!m_multicastInterface.isEmpty())
        output->SetMulticastInterface(m_multicastInterface);
    connect(output.get(), &NetworkOutput::Note, this, &NetworkOutputs::Note);
    return output;
}

void NetworkOutputs::Rebuild()
{
    m_outputs.clear();
    for (int i = 0; i < m_setup.Count(); ++i)
        m_outputs.push_back(Make(i));
    emit OutputsChanged();
}

void NetworkOutputs::SendFrame(const LinePattern &pattern)
{
    for (const auto &output : m_outputs)
        output->SendFrame(pattern);
}

void NetworkOutputs::SendDark()
{
    for (const auto &output : m_outputs)
        output->SendDark();
}

void NetworkOutputs::SetMulticastInterface(const QString &address)
{
    m_multicastInterface = address;
    for (const auto &output : m_outputs)
        output->SetMulticastInterface(address);
}
