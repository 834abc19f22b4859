#pragma once

#include "base/LinePattern.h"

#include <vector>

// Lines made from lines: what the frame commands do to the cells, without
// any window.

// The line moved `by` cells to the right (negative: to the left); what
// leaves one end comes back at the other.
LinePattern ShiftLine(const LinePattern &line, int by);
LinePattern MirrorLine(const LinePattern &line);
LinePattern InvertLine(const LinePattern &line);

// What an animation does when its line reaches an end of the strip.
enum class FrameEdge { Wrap, Bounce };

// `count` frames following `line`: frame i (from 1) is the line moved i * step
// cells. Wrap: shifted round as ShiftLine does. Bounce: the lit cells move
// as one block and turn back where the block meets an end; a line whose lit
// cells span the whole strip (or none) stays as it is.
std::vector<LinePattern> AnimateFrames(const LinePattern &line, int count, int step, FrameEdge edge);
