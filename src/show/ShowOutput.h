#pragma once

#include "base/LinePattern.h"

// Where a show's frames go: the projector link.
class ShowOutput
{
public:
    virtual bool IsOpen() const = 0;
    // One line as a frame: 0 when written or when the link is closed
    // (nothing sent), 1 when the write failed.
    virtual int SendLineFrame(const LinePattern &pattern) = 0;
    // The show stopped: nothing more of it reaches the projector.
    virtual void DiscardQueued() = 0;
    // The show asks this many steps a second of the link (0: more than 1000).
    virtual void NoteCapacity(int stepsPerSecond) = 0;

protected:
    ~ShowOutput() = default;
};
