// Work on many independent items shared out among a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace timbrel::platform {

// work(from, to) over [0, count) in pieces that never overlap, on the calling thread and up to
// eleven threads kept for the purpose, when there are at least `least` items for each; on the
// calling thread alone when the items are few, no thread is to be had, or the call comes from
// inside such work. All of it is done when it returns; what a piece throws is thrown here.
void SideBySide(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work,
                std::size_t least = 512);

// At most `most` threads, the caller's included, for the work done side by side or ahead of
// the caller (0: as many as help). With 1 every piece of work is done on the caller, in order:
// a run so gives the outputs that the threads must give too.
void LimitThreads(std::size_t most);
std::size_t ThreadLimit();

}  // namespace timbrel::platform
