#include "PulseOutput.h"

std::unique_ptr<SongOutput> MakeSongOutput()
{
    return std::make_unique<PulseOutput>();
}
