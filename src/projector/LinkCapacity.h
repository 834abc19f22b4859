#pragma once

#include <QString>

#include <cstdint>

// What the line to the projector carries: every picture tick sends 2 bytes
// (200 a second), every show step a 15-byte frame, and a byte takes 10 bits
// on the line (start bit, 8 data bits, stop bit).
int MaxFramesPerSecond(unsigned baud);

// The status-bar note when a show of `fps` frames a second needs more than a
// line of `baud` carries, with the frames skipped so far (each replaced by a
// newer one before the line could start it); empty when the line keeps up
// and nothing was skipped. An fps of
// 0 stands for an unpaced show, more than 1000 a second; below 0 for a rate
// not known (the note then only counts what was skipped).
QString CapacityNote(unsigned baud, int fps, std::uint64_t skipped = 0);
