/*
 * Answers from the entries when path, time and size all match; otherwise loads the song and puts
 * it in front, leaving the longest unused at the back.
 */
#include "SongCache.h"

#include <QFileInfo>

std::shared_ptr<const AudioData> SongCache::Get(const QString &path, QString *error, const Progress &progress)
{
    const QFileInfo info(path);
    // Read before loading, so a file changed during decoding no longer matches next time.
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->path != path)
            continue;
        if (it->modified == modified && it->size == size) {
            // Moved out first, since erasing destroys the entry.
            Entry entry = std::move(*it);
            m_entries.erase(it);
            m_entries.insert(m_entries.begin(), std::move(entry));
            return m_entries.front().audio;
        }
        m_entries.erase(it);   // the file changed: decoded anew below
        break;
    }
    std::shared_ptr<const AudioData> audio = m_load(path, error, progress);
    if (!audio)
        return nullptr;
    m_entries.insert(m_entries.begin(), Entry{path, modified, size, audio});
    if (m_entries.size() > kKept)
        m_entries.resize(kKept);
    return audio;
}
