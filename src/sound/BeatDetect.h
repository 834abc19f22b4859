#pragma once

#include "AudioFile.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QThread;

// Finds the beats of a song, also where its tempo changes: aubio's onset
// detectors give the onset strength and the exact moments; the tempo is
// measured in overlapping windows and followed through them, and the beats
// are the chain through the onsets that best keeps to that tempo (dynamic
// programming); each beat is then put on the onset next to it. Returns the
// beats in microseconds, sorted.
//
// `progress` (may be empty) is called now and then with 0 .. 100; when it
// returns false the work stops and the result is empty, `canceled` true.
std::vector<std::int64_t> DetectBeats(const AudioData &audio, const std::function<bool(int)> &progress,
                                      bool *canceled = nullptr);

// F-measure of found beats against the true ones, a hit within `toleranceUs`
// (each true beat matched at most once).
double BeatFMeasure(const std::vector<std::int64_t> &found, const std::vector<std::int64_t> &truth,
                    std::int64_t toleranceUs);

// DetectBeats in a worker thread: the window stays responsive. Progress and
// the result arrive as signals in the thread that started it. Starting anew
// or Cancel drops the running detection; its result never arrives.
class BeatDetectJob : public QObject
{
    Q_OBJECT
public:
    explicit BeatDetectJob(QObject *parent = nullptr);
    ~BeatDetectJob() override;

    void Start(std::shared_ptr<const AudioData> audio);
    void Cancel();
    bool IsRunning() const { return m_thread != nullptr; }

signals:
    void Progress(int percent);
    void Finished(const QList<qint64> &beatsUs);

private:
    void FinishThread();

    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    int m_run = 0;
};
