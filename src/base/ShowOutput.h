#pragma once

#include "LinePattern.h"

#include <cstdint>

// One place a show's frames go: the serial projector, a controller on the
// network. A show hands each output every frame, the dark frame of STOP!,
// Blackout, Esc and Disconnect, and asks each how much earlier than the
// moment it is to be seen a frame must leave.
class ShowOutput
{
public:
    virtual ~ShowOutput() = default;

    // Whether a frame sent now reaches anything.
    virtual bool IsOpen() const = 0;
    // How much earlier than the moment it is to be seen a frame is handed
    // over, in microseconds: what the output takes to carry it plus the
    // delay the user set for it (a light that shows later than it receives).
    // Negative holds frames back (speakers that play later than the sound
    // server says). Asked afresh at every frame, so a change shows at once.
    virtual std::int64_t LeadUs() const { return 0; }
    // One line, to be seen as soon as it can be.
    virtual void SendFrame(const LinePattern &pattern) = 0;
    // What is on its way but not yet started goes: the light stops now.
    virtual void DiscardQueued() = 0;
    // The show stopped (STOP!, its end): an output whose light would stay on
    // the last frame by itself (a strip controller, which is sent it again
    // and again) goes dark; the projector keeps its last line, as it always has.
    virtual void ShowStopped() {}
    // The show asks this many frames a second (0: more than 1000); an output
    // whose line may not carry so many says so.
    virtual void NoteCapacity(int stepsPerSecond) { static_cast<void>(stepsPerSecond); }
    // This many frames came due for it while it was still busy with the one
    // before and were passed over for a newer one: lost to its pace, as if
    // it had skipped them itself.
    virtual void PassedBy(std::uint64_t frames) { static_cast<void>(frames); }
};
