#include "MidiIn.h"

#include <RtMidi.h>

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__UNIX_JACK__)
#include <jack/jack.h>
#endif

namespace {

constexpr char kClientName[] = "Lumiplex";

struct System
{
    RtMidi::Api api;
    const char *key;    // in the id
    const char *label;  // shown beside the port's name
};

const System kSystems[] = {
    {RtMidi::LINUX_ALSA, "ALSA", "ALSA"},
    {RtMidi::UNIX_JACK, "JACK", "JACK"},
    {RtMidi::WINDOWS_MM, "MM", nullptr},
};

bool Compiled(RtMidi::Api api)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

bool Asked(MidiIn::Systems systems, RtMidi::Api api)
{
    return systems == MidiIn::Systems::All || api == RtMidi::UNIX_JACK;
}

// RtMidi's warnings (no JACK server, no sequencer) would go to the terminal
// each time the box of inputs opens; what matters comes back as errors.
void Quiet(RtMidiError::Type, const std::string &, void *) {}

void QuietJack()
{
#if defined(__UNIX_JACK__)
    // Without a server libjack says so on stderr at every look.
    static const bool once = [] {
        jack_set_error_function([](const char *) {});
        jack_set_info_function([](const char *) {});
        return true;
    }();
    (void)once;
#endif
}

// An RtMidi input on one system, or null where that system is not there.
std::unique_ptr<RtMidiIn> MakeIn(RtMidi::Api api, QString *error)
{
    try {
        auto in = std::make_unique<RtMidiIn>(api, kClientName);
        in->setErrorCallback(&Quiet, nullptr);
        return in;
    } catch (const RtMidiError &e) {
        if (error)
            *error = QString::fromStdString(e.getMessage());
        return nullptr;
    }
}

QString PortName(RtMidiIn &in, unsigned i)
{
    try {
        return QString::fromStdString(in.getPortName(i));
    } catch (const RtMidiError &) {
        return {};
    }
}

} // namespace

MidiIn::MidiIn(Systems systems, QObject *parent) : QObject(parent), m_systems(systems)
{
    qRegisterMetaType<MidiMessage>();
    QuietJack();
}

MidiIn::~MidiIn()
{
    Close();
}

std::int64_t MidiIn::NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QList<MidiInput> MidiIn::Inputs() const
{
    QList<MidiInput> inputs;
    for (const System &system : kSystems) {
        if (!Compiled(system.api) || !Asked(m_systems, system.api))
            continue;
        std::unique_ptr<RtMidiIn> in = MakeIn(system.api, nullptr);
        if (!in)
            continue;
        const unsigned count = in->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const QString name = PortName(*in, i);
            if (name.isEmpty())
                continue;
            // Our own input port (JACK lists it among the outputs it can
            // connect to only while it is open: never offer it).
            if (name.startsWith(QLatin1String(kClientName) + QLatin1Char(':')))
                continue;
            MidiInput input;
            input.id = QLatin1String(system.key) + QLatin1Char(':') + name;
            input.name = system.label ? name + QStringLiteral(" (") + QLatin1String(system.label) + QLatin1Char(')')
                                      : name;
            inputs.append(input);
        }
    }
    return inputs;
}

bool MidiIn::Open(const QString &id, QString *error)
{
    Close();
    const int colon = id.indexOf(QLatin1Char(':'));
    const QString key = id.left(colon);
    const QString name = id.mid(colon + 1);
    const System *system = nullptr;
    for (const System &s : kSystems)
        if (colon > 0 && key == QLatin1String(s.key) && Compiled(s.api) && Asked(m_systems, s.api))
            system = &s;
    if (!system) {
        *error = QStringLiteral("this program reads no MIDI input of the kind \"%1\"").arg(id);
        return false;
    }
    QString why;
    std::unique_ptr<RtMidiIn> in = MakeIn(system->api, &why);
    if (!in) {
        *error = why;
        return false;
    }
    const unsigned count = in->getPortCount();
    unsigned port = count;
    for (unsigned i = 0; i < count && port == count; ++i)
        if (PortName(*in, i) == name)
            port = i;
    if (port == count) {
        *error = QStringLiteral("the MIDI input \"%1\" is not there").arg(name);
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        ++m_generation;
        m_haveTime = false;
    }
    try {
        // Sysex and active sensing are of no use here; the clock is.
        in->ignoreTypes(true, false, true);
        in->setCallback(&MidiIn::OnMessage, this);
        in->openPort(port, "MIDI in");
    } catch (const RtMidiError &e) {
        *error = QString::fromStdString(e.getMessage());
        return false;
    }
    m_in = std::move(in);
    m_openId = id;
    return true;
}

void MidiIn::Close()
{
    if (m_in) {
        // Closing stops RtMidi's thread: no callback comes after this.
        try {
            m_in->cancelCallback();
            m_in->closePort();
        } catch (const RtMidiError &) {
        }
        m_in.reset();
    }
    m_openId.clear();
    std::lock_guard<std::mutex> hold(m_mutex);
    ++m_generation;
    m_pending.clear();
}

void MidiIn::OnMessage(double deltaSeconds, std::vector<unsigned char> *bytes, void *self)
{
    if (bytes)
        static_cast<MidiIn *>(self)->Take(deltaSeconds, *bytes);
}

void MidiIn::Take(double deltaSeconds, const std::vector<unsigned char> &bytes)
{
    const std::int64_t arrived = NowUs();
    const MidiMessage message = DecodeMidi(bytes.data(), bytes.size());
    if (message.kind == MidiMessage::Kind::Other)
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The input's own times (deltas between messages) keep the pulses'
        // spacing as the system saw it; they are held to the steady clock,
        // and taken afresh from it when they have wandered off.
        m_midiUs += deltaSeconds * 1e6;
        if (!m_haveTime || std::abs(m_midiUs - static_cast<double>(arrived)) > 50'000) {
            m_midiUs = static_cast<double>(arrived);
            m_haveTime = true;
        }
        wake = m_pending.empty();
        m_pending.push_back({message, arrived, std::llround(m_midiUs), m_generation});
    }
    // One wake-up for however many messages come before the window's
    // thread takes them.
    if (wake)
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void MidiIn::Deliver()
{
    std::vector<Arrival> arrivals;
    unsigned generation = 0;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        arrivals.swap(m_pending);
        generation = m_generation;
    }
    QPointer<MidiIn> alive(this);
    for (const Arrival &a : arrivals) {
        // A message of an input closed since is dropped; a slot may close
        // or delete this object on the way.
        if (!alive || a.generation != generation)
            return;
        emit Received(a.message, a.arrivedUs);
        if (!alive)
            return;
        switch (a.message.kind) {
        case MidiMessage::Kind::NoteOn:
            emit NoteOn(a.message.channel, a.message.note, a.message.velocity);
            break;
        case MidiMessage::Kind::NoteOff:
            emit NoteOff(a.message.channel, a.message.note);
            break;
        case MidiMessage::Kind::Clock:
            emit Clock(a.midiUs);
            break;
        case MidiMessage::Kind::Start:
            emit Start();
            break;
        case MidiMessage::Kind::Continue:
            emit Continue();
            break;
        case MidiMessage::Kind::Stop:
            emit Stop();
            break;
        case MidiMessage::Kind::Other:
            break;
        }
        if (!alive)
            return;
        std::lock_guard<std::mutex> hold(m_mutex);
        generation = m_generation;
    }
}
