#pragma once

#include <cstddef>

// What a MIDI message says, as far as live play listens: notes, and the
// clock with its Start, Continue and Stop. Everything else is Other.
struct MidiMessage
{
    enum class Kind { Other, NoteOn, NoteOff, Clock, Start, Continue, Stop };

    Kind kind = Kind::Other;
    int channel = 0;    // 0 to 15
    int note = 0;       // 0 to 127
    int velocity = 0;   // 1 to 127 for NoteOn
};

// One whole message, its status byte first. A Note On of velocity 0 is a
// Note Off, as controllers send it. Short or malformed messages are Other.
MidiMessage DecodeMidi(const unsigned char *bytes, std::size_t size);
