#pragma once

#include "LinePattern.h"

#include <array>
#include <cstdint>

// One line for the projector: start byte, 13 data bytes, end byte.
constexpr int kLineFrameSize = 15;
using LineFrame = std::array<std::uint8_t, kLineFrameSize>;
constexpr std::uint8_t kFrameStart = 0x11;
constexpr std::uint8_t kFrameEnd = 0x99;

// Sent on every picture tick while connected ("dx").
constexpr std::array<std::uint8_t, 2> TickMessage{0x64, 0x78};

// Cell 8k + b goes into bit b of data byte k; bits past cell 99 stay 0.
LineFrame PackLineFrame(const LinePattern &pattern);

// The cells carried by a frame's 13 data bytes; bits past cell 99 are ignored.
LinePattern UnpackLineFrame(const std::uint8_t *data);
