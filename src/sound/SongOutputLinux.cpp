#include "PulseOutput.h"

#include <csignal>

std::unique_ptr<SongOutput> MakeSongOutput()
{
    // A sound server that goes away mid-song leaves a socket that libpulse
    // may still write to: that write is to fail (and the song to say so),
    // not to end the program with whatever the user has not saved.
    static const bool ignored = [] {
        struct sigaction now {};
        if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    static_cast<void>(ignored);
    return std::make_unique<PulseOutput>();
}
