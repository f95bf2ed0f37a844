// Work on many independent items shared out among a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace timbrel::platform {

// work(from, to) over [0, count) in shares of at least `least` items on up to eight threads, or
// on the calling thread alone when the items are few or no thread is to be had. The shares
// never overlap, and all of them are done when it returns.
void SideBySide(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work,
                std::size_t least = 512);

}  // namespace timbrel::platform
