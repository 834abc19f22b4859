#include "BeatDetect.h"

#include <QThread>

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint_t kWindow = 1024;
constexpr uint_t kHop = 256;

// Onset methods that see different things: energy finds a tone over a
// noisy bed, hfc sharp percussion, specflux changes of the spectrum. Each
// found moment is a candidate a beat may sit on.
const char *const kOnsetMethods[] = {"energy", "hfc", "specflux"};
constexpr int kOnsets = 3;

struct Aubio
{
    aubio_tempo_t *tempo = nullptr;
    aubio_onset_t *onset[kOnsets] = {};
    fvec_t *in = nullptr;
    fvec_t *out = nullptr;
    ~Aubio()
    {
        if (tempo)
            del_aubio_tempo(tempo);
        for (aubio_onset_t *o : onset)
            if (o)
                del_aubio_onset(o);
        if (in)
            del_fvec(in);
        if (out)
            del_fvec(out);
    }
};

std::int64_t toUs(double samples, int rate)
{
    return std::llround(samples * 1e6 / rate);
}

// The onset nearest to `us` within `within`, or -1.
std::int64_t nearestOnset(const std::vector<std::int64_t> &onsets, std::int64_t us, std::int64_t within)
{
    auto at = std::lower_bound(onsets.begin(), onsets.end(), us);
    std::int64_t best = -1;
    std::int64_t bestDistance = within + 1;
    if (at != onsets.end() && *at - us < bestDistance) {
        best = *at;
        bestDistance = *at - us;
    }
    if (at != onsets.begin() && us - *(at - 1) < bestDistance)
        best = *(at - 1);
    return best;
}

} // namespace

std::vector<std::int64_t> DetectBeats(const AudioData &audio, const std::function<bool(int)> &progress,
                                      bool *canceled)
{
    if (canceled)
        *canceled = false;
    std::vector<std::int64_t> beats;
    const std::int64_t frames = audio.Frames();
    if (frames == 0)
        return beats;
    const uint_t rate = static_cast<uint_t>(audio.sampleRate);
    Aubio a;
    a.tempo = new_aubio_tempo("default", kWindow, kHop, rate);
    for (int i = 0; i < kOnsets; ++i)
        if (!(a.onset[i] = new_aubio_onset(kOnsetMethods[i], kWindow, kHop, rate)))
            return beats;
    a.in = new_fvec(kHop);
    a.out = new_fvec(2);
    if (!a.tempo || !a.in || !a.out)
        return beats;

    std::vector<std::int64_t> tracked, onsets;
    int lastPercent = -1;
    const int ch = audio.channels;
    for (std::int64_t pos = 0; pos < frames; pos += kHop) {
        for (uint_t i = 0; i < kHop; ++i) {
            const std::int64_t f = pos + i;
            float sum = 0;
            if (f < frames)
                for (int c = 0; c < ch; ++c)
                    sum += audio.samples[static_cast<std::size_t>(f * ch + c)];
            fvec_set_sample(a.in, sum / ch, i);
        }
        aubio_tempo_do(a.tempo, a.in, a.out);
        if (fvec_get_sample(a.out, 0) != 0)
            tracked.push_back(toUs(aubio_tempo_get_last(a.tempo), audio.sampleRate));
        for (aubio_onset_t *o : a.onset) {
            aubio_onset_do(o, a.in, a.out);
            if (fvec_get_sample(a.out, 0) != 0)
                onsets.push_back(toUs(aubio_onset_get_last(o), audio.sampleRate));
        }

        const int percent = static_cast<int>(pos * 100 / frames);
        if (percent != lastPercent) {
            lastPercent = percent;
            if (progress && !progress(percent)) {
                if (canceled)
                    *canceled = true;
                return {};
            }
        }
    }
    std::sort(onsets.begin(), onsets.end());
    std::sort(tracked.begin(), tracked.end());
    if (tracked.size() < 2) {
        if (progress)
            progress(100);
        return tracked;
    }

    // The beat period: the median interval of the tracker's beats.
    std::vector<std::int64_t> intervals;
    for (std::size_t i = 1; i < tracked.size(); ++i)
        intervals.push_back(tracked[i] - tracked[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    const std::int64_t period = intervals[intervals.size() / 2];
    const std::int64_t fillSnap = period / 8;
    const std::int64_t duration = audio.DurationUs();

    // The tracker keeps the tempo well but may sit off the beat for a while
    // (by a half or a quarter beat). The onsets around each of its beats
    // vote on where in the period the beat really falls; the beat goes onto
    // the onset there.
    for (std::int64_t t : tracked) {
        std::vector<std::int64_t> phases;
        for (auto o = std::lower_bound(onsets.begin(), onsets.end(), t - 4 * period);
             o != onsets.end() && *o <= t + 4 * period; ++o) {
            std::int64_t r = (*o - t) % period;
            if (r < -period / 2)
                r += period;
            else if (r >= period / 2)
                r -= period;
            phases.push_back(r);
        }
        std::int64_t shift = 0;
        std::size_t bestVotes = 1;
        for (std::int64_t p : phases) {
            std::size_t votes = 0;
            for (std::int64_t q : phases) {
                std::int64_t d = std::abs(p - q);
                d = std::min(d, period - d);
                votes += d <= period / 16;
            }
            if (votes > bestVotes || (votes == bestVotes && std::abs(p) < std::abs(shift))) {
                bestVotes = votes;
                shift = p;
            }
        }
        const std::int64_t onset = nearestOnset(onsets, t + shift, fillSnap);
        beats.push_back(onset >= 0 ? onset : t + shift);
    }
    std::sort(beats.begin(), beats.end());
    beats.erase(std::unique(beats.begin(), beats.end()), beats.end());

    std::vector<std::int64_t> filled;
    // Before the first beat: back along the grid while onsets are there.
    for (std::int64_t t = beats.front() - period; t > -fillSnap; t -= period) {
        const std::int64_t onset = nearestOnset(onsets, t, fillSnap);
        if (onset < 0)
            break;
        filled.push_back(onset);
        t = onset;
    }
    // Gaps the tracker left: grid positions that have an onset.
    for (std::size_t i = 1; i < beats.size(); ++i) {
        const std::int64_t gap = beats[i] - beats[i - 1];
        const std::int64_t missing = (gap + period / 2) / period - 1;
        for (std::int64_t k = 1; k <= missing; ++k) {
            const std::int64_t onset = nearestOnset(onsets, beats[i - 1] + gap * k / (missing + 1), fillSnap);
            if (onset >= 0)
                filled.push_back(onset);
        }
    }
    // After the last beat: on along the grid while onsets are there.
    for (std::int64_t t = beats.back() + period; t < duration + fillSnap; t += period) {
        const std::int64_t onset = nearestOnset(onsets, t, fillSnap);
        if (onset < 0)
            break;
        filled.push_back(onset);
        t = onset;
    }
    beats.insert(beats.end(), filled.begin(), filled.end());
    std::sort(beats.begin(), beats.end());
    // Two marks for one beat (the tracker and an onset both put one there): keep one.
    std::vector<std::int64_t> result;
    for (std::int64_t t : beats)
        if (result.empty() || t - result.back() > period / 2)
            result.push_back(t);
    if (progress)
        progress(100);
    return result;
}

double BeatFMeasure(const std::vector<std::int64_t> &found, const std::vector<std::int64_t> &truth,
                    std::int64_t toleranceUs)
{
    if (found.empty() && truth.empty())
        return 1;
    if (found.empty() || truth.empty())
        return 0;
    std::vector<bool> used(truth.size(), false);
    std::size_t hits = 0;
    for (std::int64_t f : found) {
        auto at = std::lower_bound(truth.begin(), truth.end(), f - toleranceUs);
        for (; at != truth.end() && *at <= f + toleranceUs; ++at) {
            const std::size_t i = static_cast<std::size_t>(at - truth.begin());
            if (!used[i]) {
                used[i] = true;
                ++hits;
                break;
            }
        }
    }
    const double precision = static_cast<double>(hits) / found.size();
    const double recall = static_cast<double>(hits) / truth.size();
    return hits == 0 ? 0 : 2 * precision * recall / (precision + recall);
}

BeatDetectJob::BeatDetectJob(QObject *parent) : QObject(parent) {}

BeatDetectJob::~BeatDetectJob()
{
    Cancel();
}

void BeatDetectJob::Start(std::shared_ptr<const AudioData> audio)
{
    Cancel();
    const int run = ++m_run;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    m_thread = QThread::create([this, run, cancel, audio] {
        bool canceled = false;
        const std::vector<std::int64_t> beats = DetectBeats(
            *audio,
            [&](int percent) {
                if (cancel->load())
                    return false;
                // Delivered in the job's thread; dropped there once this run is over.
                QMetaObject::invokeMethod(
                    this, [this, run, percent] {
                        if (run == m_run)
                            emit Progress(percent);
                    },
                    Qt::QueuedConnection);
                return true;
            },
            &canceled);
        if (canceled)
            return;
        const QList<qint64> result(beats.begin(), beats.end());
        QMetaObject::invokeMethod(
            this, [this, run, result] {
                if (run != m_run)
                    return;
                finishThread();
                emit Finished(result);
            },
            Qt::QueuedConnection);
    });
    m_thread->start(QThread::LowPriority);
}

void BeatDetectJob::Cancel()
{
    if (!m_thread)
        return;
    ++m_run;
    m_cancel->store(true);
    finishThread();
}

void BeatDetectJob::finishThread()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}
