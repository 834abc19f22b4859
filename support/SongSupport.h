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

// Beat times from `firstUs` on, every 60/bpm s, until `seconds` less room
// for a click; from `changeUs` on (when not negative) every 60/bpmAfter s.
inline std::vector<std::int64_t> BeatGrid(double bpm, double seconds, std::int64_t firstUs = 250'000,
                                          std::int64_t changeUs = -1, double bpmAfter = 0, int rate = 44100)
{
    std::vector<std::int64_t> beats;
    const std::int64_t frames = static_cast<std::int64_t>(seconds * rate);
    const std::int64_t clickFrames = rate / 50;   // 20 ms
    std::int64_t from = firstUs;
    double periodUs = 60e6 / bpm;
    for (int k = 0;; ++k) {
        std::int64_t us = from + static_cast<std::int64_t>(std::llround(k * periodUs));
        if (changeUs >= 0 && us >= changeUs && bpmAfter > 0) {
            // The first beat on or after the change starts the new tempo.
            from = us;
            k = 0;
            periodUs = 60e6 / bpmAfter;
            changeUs = -1;
        }
        if (us * rate / 1'000'000 + clickFrames >= frames)
            break;
        beats.push_back(us);
    }
    return beats;
}

// `seconds` of noise at `noise` (0 .. 1) with a click at each of `beatsUs`.
// Each click: a short decaying tone burst. With `accentEvery` > 0 every
// that many beats, from the first, is a bar's first beat, marked as a
// metronome does: louder and higher (the others then softer).
inline ClickTrack MakeClicksAt(std::vector<std::int64_t> beatsUs, double seconds, int rate = 44100,
                               int channels = 2, float noise = 0.05f, int accentEvery = 0, unsigned seed = 7)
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
    const std::int64_t clickFrames = rate / 50;   // 20 ms
    for (std::size_t k = 0; k < beatsUs.size(); ++k) {
        const std::int64_t at = beatsUs[k] * rate / 1'000'000;
        const bool accent = accentEvery > 0 && k % accentEvery == 0;
        const float level = accentEvery == 0 || accent ? 0.8f : 0.5f;
        const double tone = accent ? 1500.0 : 1000.0;
        for (std::int64_t i = 0; i < clickFrames && at + i < frames; ++i) {
            const float v = level * std::exp(-6.0f * i / clickFrames)
                            * static_cast<float>(std::sin(2 * M_PI * tone * i / rate));
            for (int c = 0; c < channels; ++c)
                audio->samples[static_cast<std::size_t>((at + i) * channels + c)] += v;
        }
    }
    track.audio = audio;
    track.beatsUs = std::move(beatsUs);
    return track;
}

// `seconds` of noise at `noise` (0 .. 1) with a click every 60/bpm s, the
// first after `firstUs`.
inline ClickTrack MakeClickTrack(double bpm, double seconds, int rate = 44100, int channels = 2,
                                 float noise = 0.05f, std::int64_t firstUs = 250'000, unsigned seed = 7)
{
    return MakeClicksAt(BeatGrid(bpm, seconds, firstUs, -1, 0, rate), seconds, rate, channels, noise, 0, seed);
}

} // namespace lumiplex_test
