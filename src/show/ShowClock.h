#pragma once

#include "PreciseWake.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

struct AudioData;

// Milliseconds a timer waits for `atUs` on a clock at `nowUs`: rounded up,
// so that the one woken never finds its time not yet come.
inline int WaitMs(std::int64_t atUs, std::int64_t nowUs)
{
    const std::int64_t wait = atUs - nowUs;
    return wait <= 0 ? 0 : static_cast<int>((wait + 999) / 1000);
}

// The time a show's steps are due on, in microseconds: the steady clock from
// the show's start, or a song's position (plus the offset). It wakes the
// show when asked; whoever is woken reads the time again, since a wake-up
// comes on the clock of the event loop, not on this one.
class ShowClock : public QObject
{
    Q_OBJECT
public:
    ~ShowClock() override = default;

    virtual std::int64_t NowUs() = 0;
    // Emits Woken once the clock has (about) reached `atUs`; at once (from
    // the event loop) when it has already. A later call replaces it.
    virtual void WakeAt(std::int64_t atUs) = 0;
    virtual void CancelWake() = 0;
    // The show is over: no more wake-ups, and a song stops sounding.
    virtual void Stop() { CancelWake(); }
    // The song's own position, for a clock that plays one; -1 otherwise.
    virtual std::int64_t SongUs() { return -1; }

signals:
    void Woken();
    // The song played to its end (a song clock only).
    void Ended();
    // The sound output broke off (a song clock only).
    void Failed(const QString &reason);
};

// The steady clock, from the moment it was made.
class SteadyClock : public ShowClock
{
    Q_OBJECT
public:
    SteadyClock();
    std::int64_t NowUs() override;
    void WakeAt(std::int64_t atUs) override;
    void CancelWake() override;

private:
    std::int64_t m_originUs;
    PreciseWake m_wake;
};

// Where shows get their clocks. Tests hand the window clocks of their own,
// on simulated time.
class ShowClocks
{
public:
    virtual ~ShowClocks() = default;
    virtual std::unique_ptr<ShowClock> Steady() = 0;
    // Plays `audio` from `startUs`; the clock reads the song position plus
    // `offsetUs` (frames go out that much earlier than the sound). Null, with
    // the reason, when the song cannot be played.
    virtual std::unique_ptr<ShowClock> Song(std::shared_ptr<const AudioData> audio, std::int64_t startUs,
                                            std::int64_t offsetUs, QString *error) = 0;
};

// The real ones: the steady clock, and songs through the sound output.
class SystemClocks : public ShowClocks
{
public:
    std::unique_ptr<ShowClock> Steady() override;
    std::unique_ptr<ShowClock> Song(std::shared_ptr<const AudioData> audio, std::int64_t startUs,
                                    std::int64_t offsetUs, QString *error) override;
};
