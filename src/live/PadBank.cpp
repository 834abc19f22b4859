#include "PadBank.h"

#include <QJsonArray>
#include <QListWidget>

#include <algorithm>

void PadBank::SetPad(int pad, const Cue &cue)
{
    m_pads[static_cast<std::size_t>(pad)] = cue;
}

std::vector<const QListWidgetItem *> PadBank::SelectedRows(const QListWidget &list)
{
    std::vector<const QListWidgetItem *> rows;
    for (int row = 0; row < list.count(); ++row)
        if (const QListWidgetItem *item = list.item(row); item->isSelected())
            rows.push_back(item);
    return rows;
}

std::vector<const QListWidgetItem *> PadBank::PlayableRows(int pad, const QListWidget &list) const
{
    const Cue &cue = Pad(pad);
    std::vector<std::pair<int, const QListWidgetItem *>> placed;
    placed.reserve(cue.rows.size());
    for (const QListWidgetItem *item : cue.rows) {
        // row() looks the item up by identity; a cue's few rows against the
        // list's, once per firing.
        const int row = list.row(item);
        if (row >= 0)
            placed.emplace_back(row, item);
    }
    std::sort(placed.begin(), placed.end());
    std::vector<const QListWidgetItem *> rows;
    rows.reserve(placed.size());
    for (const auto &entry : placed)
        rows.push_back(entry.second);
    return rows;
}

int PadBank::PadForNote(const MidiNote &note) const
{
    if (!note.IsSet())
        return -1;
    for (int pad = 0; pad < kPadCount; ++pad)
        if (Pad(pad).note == note)
            return pad;
    return -1;
}

int PadBank::LearnNote(int pad, const MidiNote &note)
{
    const int had = PadForNote(note);
    if (had >= 0 && had != pad)
        m_pads[static_cast<std::size_t>(had)].note = MidiNote{};
    m_pads[static_cast<std::size_t>(pad)].note = note;
    return had == pad ? -1 : had;
}

void PadBank::ForgetRow(const QListWidgetItem *row)
{
    for (Cue &cue : m_pads)
        cue.rows.erase(std::remove(cue.rows.begin(), cue.rows.end(), row), cue.rows.end());
}

void PadBank::Clear()
{
    m_pads = {};
}

bool PadBank::IsEmpty() const
{
    return std::all_of(m_pads.begin(), m_pads.end(), [](const Cue &cue) { return cue.IsDefault(); });
}

QString CueModeText(CueMode mode)
{
    switch (mode) {
    case CueMode::Once:
        return QStringLiteral("Once");
    case CueMode::Loop:
        return QStringLiteral("Loop");
    case CueMode::WhileHeld:
        return QStringLiteral("While held");
    }
    return {};
}

QString CueModeKey(CueMode mode)
{
    switch (mode) {
    case CueMode::Once:
        return QStringLiteral("once");
    case CueMode::Loop:
        return QStringLiteral("loop");
    case CueMode::WhileHeld:
        return QStringLiteral("held");
    }
    return {};
}

QJsonObject PadsPart(const PadBank &pads, const QListWidget &list)
{
    QJsonArray entries;
    for (int pad = 0; pad < kPadCount; ++pad) {
        const Cue &cue = pads.Pad(pad);
        if (cue.IsDefault())
            continue;
        QJsonObject entry{{QStringLiteral("pad"), pad + 1}};
        QJsonArray rows;
        for (const QListWidgetItem *item : pads.PlayableRows(pad, list))
            rows.append(list.row(item));
        entry.insert(QStringLiteral("rows"), rows);
        entry.insert(QStringLiteral("mode"), CueModeKey(cue.mode));
        if (cue.note.IsSet())
            entry.insert(QStringLiteral("note"), QJsonObject{{QStringLiteral("channel"), cue.note.channel + 1},
                                                             {QStringLiteral("note"), cue.note.note}});
        entries.append(entry);
    }
    return QJsonObject{{QStringLiteral("pads"), entries}};
}

namespace {

// A whole number from `low` to `high`, or false.
bool WholeIn(const QJsonValue &value, int low, int high, int *out)
{
    const double d = value.toDouble(-1e300);
    if (!value.isDouble() || d < low || d > high || d != static_cast<int>(d))
        return false;
    *out = static_cast<int>(d);
    return true;
}

QString PutEntry(const QJsonValue &value, const QListWidget &list, PadBank &pads, std::array<bool, kPadCount> &seen)
{
    const QJsonObject entry = value.toObject();
    int number = 0;
    if (!value.isObject() || !WholeIn(entry.value(QLatin1String("pad")), 1, kPadCount, &number))
        return QStringLiteral("a pad has no number from 1 to %1").arg(kPadCount);
    if (seen[static_cast<std::size_t>(number - 1)])
        return QStringLiteral("pad %1 is there twice").arg(number);
    seen[static_cast<std::size_t>(number - 1)] = true;
    Cue cue;
    const QJsonValue rows = entry.value(QLatin1String("rows"));
    if (!rows.isUndefined()) {
        if (!rows.isArray())
            return QStringLiteral("pad %1 has no rows").arg(number);
        int last = -1;
        for (const QJsonValue &row : rows.toArray()) {
            int index = 0;
            if (!WholeIn(row, 0, list.count() - 1, &index))
                return QStringLiteral("pad %1 names a row the list does not have (it has %2)")
                    .arg(number)
                    .arg(list.count());
            // In list order, each once: what this program writes.
            if (index <= last)
                return QStringLiteral("pad %1 has its rows out of order").arg(number);
            last = index;
            cue.rows.push_back(list.item(index));
        }
    }
    const QJsonValue mode = entry.value(QLatin1String("mode"));
    if (!mode.isUndefined()) {
        bool known = false;
        for (CueMode m : {CueMode::Once, CueMode::Loop, CueMode::WhileHeld})
            if (mode.toString() == CueModeKey(m)) {
                cue.mode = m;
                known = true;
            }
        if (!known)
            return QStringLiteral("pad %1 plays in no mode this version knows").arg(number);
    }
    const QJsonValue note = entry.value(QLatin1String("note"));
    if (!note.isUndefined()) {
        const QJsonObject object = note.toObject();
        int channel = 0;
        int key = 0;
        if (!note.isObject() || !WholeIn(object.value(QLatin1String("channel")), 1, 16, &channel)
            || !WholeIn(object.value(QLatin1String("note")), 0, 127, &key))
            return QStringLiteral("pad %1 has no MIDI note (channel 1 to 16, note 0 to 127)").arg(number);
        const MidiNote midi{channel - 1, key};
        if (pads.PadForNote(midi) >= 0)
            return QStringLiteral("pad %1 has the note of another pad").arg(number);
        cue.note = midi;
    }
    pads.SetPad(number - 1, cue);
    return {};
}

} // namespace

QString PutPadsPart(const QJsonObject &part, const QListWidget &list, PadBank &pads)
{
    pads.Clear();
    if (part.isEmpty())
        return {};
    const QJsonValue entries = part.value(QLatin1String("pads"));
    if (!entries.isArray())
        return QStringLiteral("it holds no pads");
    std::array<bool, kPadCount> seen{};
    for (const QJsonValue &value : entries.toArray()) {
        const QString error = PutEntry(value, list, pads, seen);
        if (!error.isEmpty()) {
            pads.Clear();
            return error;
        }
    }
    return {};
}

QString PadsKept::Put(const QJsonObject &object, const QString &)
{
    const QString error = PutPadsPart(object, m_list, m_pads);
    emit WasPut();
    return error;
}
