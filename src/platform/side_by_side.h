// A parallel-for: work on many independent items shared out among the pool's threads.
#pragma once

#include <cstddef>
#include <functional>

namespace timbrel::platform {

// work(from, to) over [0, count) in pieces that never overlap, on the calling thread and the
// pool's (platform/executor.h), when there are at least `least` items for each; on the calling
// thread alone when the items are few, no thread is to be had, or the call comes from inside
// such work. All of it is done when it returns; what a piece throws is thrown here, and after
// a failure no further piece is begun. Called from a Task that is cancelled, it begins none.
void SideBySide(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work,
                std::size_t least = 512);

}  // namespace timbrel::platform
