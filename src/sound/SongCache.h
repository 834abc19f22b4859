#pragma once

#include "AudioFile.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The songs decoded last, by path, so that Undo and Redo of a song change
// need not decode it again. A decoded song is large (a 3-minute song is some
// 60 MB), so only a few are kept; an older one is decoded again when asked
// for, and so is a file that changed since.
class SongCache
{
public:
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    using Loader =
        std::function<std::shared_ptr<const AudioData>(const QString &path, QString *error, const Progress &progress)>;

    static constexpr std::size_t kKept = 3;

    explicit SongCache(Loader load = LoadAudioFile) : m_load(std::move(load)) {}

    // The song at `path`; null with `error` when it does not decode (or
    // `progress`, told how far decoding has come, answered false).
    std::shared_ptr<const AudioData> Get(const QString &path, QString *error, const Progress &progress = {});

private:
    struct Entry
    {
        QString path;
        QDateTime modified;
        qint64 size;
        std::shared_ptr<const AudioData> audio;
    };

    Loader m_load;
    std::vector<Entry> m_entries;   // used last first
};
