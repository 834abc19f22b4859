#pragma once

// Generated songs: clicks at known beat times over noise.

#include "sound/AudioFile.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace lumiplex_test {

struct ClickTrack
{
    std::shared_ptr<AudioData> audio;
    std::vector<std::int64_t> beatsUs;
};

// `seconds` of noise at `noise` (0 .. 1) with a click every 60/bpm s, the
// first after `firstUs`. Each click: a short decaying tone burst.
inline ClickTrack MakeClickTrack(double bpm, double seconds, int rate = 44100, int channels = 2,
                                 float noise = 0.05f, std::int64_t firstUs = 250'000, unsigned seed = 7)
{
    ClickTrack track;
    auto audio = std::make_shared<AudioData>();
    audio->sampleRate = rate;
    audio->channels = channels;
    const std::int64_t frames = static_cast<std::int64_t>(seconds * rate);
    audio->samples.assign(static_cast<std::size_t>(frames * channels), 0.0f);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-noise, noise);
    for (float &s : audio->samples)
        s = uniform(random);
    const double periodUs = 60e6 / bpm;
    const std::int64_t clickFrames = rate / 50;   // 20 ms
    for (int k = 0;; ++k) {
        const std::int64_t us = firstUs + static_cast<std::int64_t>(std::llround(k * periodUs));
        const std::int64_t at = us * rate / 1'000'000;
        if (at + clickFrames >= frames)
            break;
        track.beatsUs.push_back(us);
        for (std::int64_t i = 0; i < clickFrames; ++i) {
            const float v = 0.8f * std::exp(-6.0f * i / clickFrames)
                            * static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / rate));
            for (int c = 0; c < channels; ++c)
                audio->samples[static_cast<std::size_t>((at + i) * channels + c)] += v;
        }
    }
    track.audio = audio;
    return track;
}

} // namespace lumiplex_test
