#include "BeatDetect.h"

#include <QThread>

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint_t kWindow = 1024;
constexpr uint_t kHop = 256;

// aubio's onset detectors, each with its own view of the sound: energy
// finds a tone over a noisy bed, specflux changes of the spectrum (drums,
// plucked and struck notes). Their detection functions, added up, are the
// onset strength the beats are tracked on; the onsets they find are the
// exact moments the beats are put on.
const char *const kOnsetMethods[] = {"energy", "specflux"};
constexpr int kOnsets = 2;

// The tempo range searched, and the one preferred where a song can be
// counted at two speeds (a beat of 60 or of 120): a log-Gaussian around
// 120 BPM, one octave wide.
constexpr double kMinBpm = 50;
constexpr double kMaxBpm = 220;
constexpr double kPreferredBpm = 120;
constexpr double kPreferenceOctaves = 1.0;

// The tempo is measured in windows of 6 s, one a second, and followed from
// window to window (Viterbi) at this cost for a change of log tempo
// squared: a change must be heard over a few windows to be taken.
constexpr double kTempoWindowS = 6;
constexpr double kTempoStepS = 1;
constexpr double kTempoChangeCost = 30;
// How strongly a beat keeps to the tempo against the onsets (cost per
// squared log of the interval over the period).
constexpr double kTightness = 30;
// Onset strength counts above the mean of this much around it.
constexpr double kLocalMeanS = 0.15;
// Beats at the start and the end weaker than this share of the median
// beat are the song's silence or fade, not its beat.
constexpr double kTrimShare = 0.25;
// A beat goes onto a detected onset this near.
constexpr std::int64_t kSnapUs = 25'000;

struct Aubio
{
    aubio_onset_t *onset[kOnsets] = {};
    fvec_t *in = nullptr;
    fvec_t *out = nullptr;
    ~Aubio()
    {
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

// The detection functions, one value per hop, made comparable (each over
// its 95th percentile; energy as its rise) and added; then what stands
// above the local mean, in units of its standard deviation. Empty for a
// song without a change in it (silence).
std::vector<double> onsetStrength(const std::vector<float> (&functions)[kOnsets], double framesPerSecond)
{
    const std::size_t n = functions[0].size();
    std::vector<double> sum(n, 0.0);
    for (int k = 0; k < kOnsets; ++k) {
        std::vector<double> d(functions[k].begin(), functions[k].end());
        if (std::strcmp(kOnsetMethods[k], "energy") == 0) {
            for (std::size_t i = n; i-- > 1;)
                d[i] = std::max(0.0, d[i] - d[i - 1]);
            if (n > 0)
                d[0] = 0;
        }
        std::vector<double> sorted = d;
        const std::size_t at = sorted.size() * 95 / 100;
        std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
        const double scale = at < sorted.size() && sorted[at] > 0 ? sorted[at] : 1.0;
        for (std::size_t i = 0; i < n; ++i)
            sum[i] += d[i] / scale;
    }
    const std::size_t half = std::max<std::size_t>(1, static_cast<std::size_t>(framesPerSecond * kLocalMeanS));
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + sum[i];
    std::vector<double> strength(n);
    double mean = 0, square = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t lo = i >= half ? i - half : 0;
        const std::size_t hi = std::min(n, i + half + 1);
        strength[i] = std::max(0.0, sum[i] - (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo));
        mean += strength[i];
        square += strength[i] * strength[i];
    }
    if (n == 0)
        return {};
    mean /= n;
    const double deviation = std::sqrt(std::max(0.0, square / n - mean * mean));
    if (!(deviation > 1e-9))
        return {};
    for (double &v : strength)
        v /= deviation;
    return strength;
}

// The beat period, in hops, at each hop: in each window the periods are
// scored by the autocorrelation of the onset strength at the period and at
// twice it, weighed by the preference; the tempo is then followed through
// the windows, changing where the song does.
std::vector<int> periodCurve(const std::vector<double> &strength, double framesPerSecond, int lagMin, int lagMax)
{
    const int n = static_cast<int>(strength.size());
    const int window = std::max(1, static_cast<int>(framesPerSecond * kTempoWindowS));
    const int step = std::max(1, static_cast<int>(framesPerSecond * kTempoStepS));
    const int lags = lagMax - lagMin + 1;
    const double preferred = framesPerSecond * 60 / kPreferredBpm;
    std::vector<double> preference(lags);
    for (int j = 0; j < lags; ++j) {
        const double octaves = std::log2((lagMin + j) / preferred) / kPreferenceOctaves;
        preference[j] = std::exp(-0.5 * octaves * octaves);
    }

    std::vector<std::vector<double>> score;   // per window, log of the relative score per period
    std::vector<double> ac(2 * lagMax + 3);
    for (int centre = 0;; centre += step) {
        const int lo = std::max(0, centre - window / 2);
        const int hi = std::min(n, centre + window / 2);
        for (int lag = lagMin - 1; lag <= 2 * lagMax + 2; ++lag) {
            double sum = 0;
            for (int i = lo; i + lag < hi; ++i)
                sum += strength[i] * strength[i + lag];
            ac[lag] = sum;
        }
        // A beat rarely falls on a whole hop: each lag also counts its neighbours.
        auto at = [&](int lag) { return 0.5 * ac[lag - 1] + ac[lag] + 0.5 * ac[lag + 1]; };
        std::vector<double> s(lags);
        double best = 0;
        for (int j = 0; j < lags; ++j) {
            const int lag = lagMin + j;
            s[j] = (at(lag) + 0.5 * at(2 * lag)) * preference[j];
            best = std::max(best, s[j]);
        }
        for (double &v : s)
            v = std::log(1e-3 + (best > 0 ? v / best : 0));
        score.push_back(std::move(s));
        if (centre >= n)
            break;
    }

    const int windows = static_cast<int>(score.size());
    std::vector<double> change(static_cast<std::size_t>(lags) * lags);
    for (int i = 0; i < lags; ++i)
        for (int j = 0; j < lags; ++j) {
            const double d = std::log(static_cast<double>(lagMin + j) / (lagMin + i));
            change[static_cast<std::size_t>(i) * lags + j] = kTempoChangeCost * d * d;
        }
    std::vector<double> total = score[0], next(lags);
    std::vector<std::vector<int>> from(windows, std::vector<int>(lags));
    for (int w = 1; w < windows; ++w) {
        for (int j = 0; j < lags; ++j) {
            double best = -1e300;
            int bestFrom = j;
            for (int i = 0; i < lags; ++i) {
                const double v = total[i] - change[static_cast<std::size_t>(i) * lags + j];
                if (v > best) {
                    best = v;
                    bestFrom = i;
                }
            }
            next[j] = best + score[w][j];
            from[w][j] = bestFrom;
        }
        total.swap(next);
    }
    std::vector<int> path(windows);
    path[windows - 1] = static_cast<int>(std::max_element(total.begin(), total.end()) - total.begin());
    for (int w = windows - 1; w > 0; --w)
        path[w - 1] = from[w][path[w]];

    std::vector<int> period(n);
    for (int i = 0; i < n; ++i)
        period[i] = lagMin + path[std::min(windows - 1, (i + step / 2) / step)];
    return period;
}

// The beats, as hops: the chain through the onset strength with the most
// strength less the cost of intervals away from the period (dynamic
// programming). An interval may fit the period where it starts or where it
// ends, so the chain passes a change of tempo without a stumble.
std::vector<int> trackBeats(const std::vector<double> &strength, const std::vector<int> &period, int lagMin, int lagMax)
{
    const int n = static_cast<int>(strength.size());
    const int longest = 2 * lagMax;
    // cost[(p - lagMin) * (longest + 1) + d]: an interval of d hops at a period of p hops.
    std::vector<double> cost(static_cast<std::size_t>(lagMax - lagMin + 1) * (longest + 1));
    for (int p = lagMin; p <= lagMax; ++p)
        for (int d = 1; d <= longest; ++d) {
            const double l = std::log(static_cast<double>(d) / p);
            cost[static_cast<std::size_t>(p - lagMin) * (longest + 1) + d] = kTightness * l * l;
        }
    auto costOf = [&](int p, int d) { return cost[static_cast<std::size_t>(p - lagMin) * (longest + 1) + d]; };

    std::vector<double> score(n);
    std::vector<int> previous(n, -1);
    for (int i = 0; i < n; ++i) {
        const int p = period[i];
        const int before = period[std::max(0, i - 2 * p)];
        const int lo = std::max(0, i - 2 * std::max(p, before));
        const int hi = i - std::max(1, p / 2);
        double best = 0;
        for (int m = lo; m <= hi; ++m) {
            const int d = i - m;
            const double v = score[m] - std::min(costOf(p, d), costOf(period[m], d));
            if (v > best) {
                best = v;
                previous[i] = m;
            }
        }
        score[i] = strength[i] + best;
    }
    if (n == 0)
        return {};
    int last = n - 1;
    for (int i = std::max(0, n - period[n - 1]); i < n; ++i)
        if (score[i] > score[last])
            last = i;
    std::vector<int> beats;
    for (int i = last; i >= 0; i = previous[i])
        beats.push_back(i);
    std::reverse(beats.begin(), beats.end());
    return beats;
}

} // namespace

std::vector<std::int64_t> DetectBeats(const AudioData &audio, const std::function<bool(int)> &progress,
                                      bool *canceled)
{
    if (canceled)
        *canceled = false;
    const std::int64_t frames = audio.Frames();
    if (frames == 0)
        return {};
    const uint_t rate = static_cast<uint_t>(audio.sampleRate);
    Aubio a;
    for (int i = 0; i < kOnsets; ++i)
        if (!(a.onset[i] = new_aubio_onset(kOnsetMethods[i], kWindow, kHop, rate)))
            return {};
    a.in = new_fvec(kHop);
    a.out = new_fvec(1);
    if (!a.in || !a.out)
        return {};

    auto report = [&](int percent) {
        if (progress && !progress(percent)) {
            if (canceled)
                *canceled = true;
            return false;
        }
        return true;
    };

    // One pass through the song: the detection functions and the onsets.
    std::vector<float> functions[kOnsets];
    std::vector<std::int64_t> onsets;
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
        for (int k = 0; k < kOnsets; ++k) {
            aubio_onset_do(a.onset[k], a.in, a.out);
            functions[k].push_back(aubio_onset_get_descriptor(a.onset[k]));
            if (fvec_get_sample(a.out, 0) != 0)
                onsets.push_back(toUs(aubio_onset_get_last(a.onset[k]), audio.sampleRate));
        }
        const int percent = static_cast<int>(pos * 90 / frames);
        if (percent != lastPercent) {
            lastPercent = percent;
            if (!report(percent))
                return {};
        }
    }
    std::sort(onsets.begin(), onsets.end());

    const double framesPerSecond = static_cast<double>(rate) / kHop;
    const std::vector<double> strength = onsetStrength(functions, framesPerSecond);
    const int lagMin = static_cast<int>(std::floor(framesPerSecond * 60 / kMaxBpm));
    const int lagMax = static_cast<int>(std::ceil(framesPerSecond * 60 / kMinBpm));
    std::vector<std::int64_t> beats;
    if (strength.size() >= static_cast<std::size_t>(2 * lagMin) && lagMin >= 2) {
        const std::vector<int> period = periodCurve(strength, framesPerSecond, lagMin, lagMax);
        if (!report(95))
            return {};
        const std::vector<int> hops = trackBeats(strength, period, lagMin, lagMax);

        // Weak beats at either end are left out: silence before the song
        // starts, or its fade.
        std::vector<double> levels;
        for (int h : hops)
            levels.push_back(strength[h]);
        std::vector<double> sorted = levels;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double floor = sorted.empty() ? 0 : kTrimShare * sorted[sorted.size() / 2];
        std::size_t first = 0, end = hops.size();
        while (first < end && levels[first] < floor)
            ++first;
        while (end > first && levels[end - 1] < floor)
            --end;

        for (std::size_t k = first; k < end; ++k) {
            // A hop's strength answers the sound up to its end: the onset
            // lies about one hop before.
            const std::int64_t at = toUs(static_cast<double>(hops[k] - 1) * kHop, audio.sampleRate);
            const std::int64_t onset = nearestOnset(onsets, at, kSnapUs);
            beats.push_back(onset >= 0 ? onset : std::max<std::int64_t>(0, at));
        }
        std::sort(beats.begin(), beats.end());
        beats.erase(std::unique(beats.begin(), beats.end()), beats.end());
    }
    report(100);
    return beats;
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
                FinishThread();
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
    FinishThread();
}

void BeatDetectJob::FinishThread()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}
