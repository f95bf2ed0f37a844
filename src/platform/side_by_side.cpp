// Work on many independent items shared out among a few threads.
#include "platform/side_by_side.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace timbrel::platform {

void SideBySide(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work, std::size_t least) {
  const std::size_t workers =
      std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, count / std::max<std::size_t>(least, 1)});
  if (workers < 2) return work(0, count);
  try {
    std::vector<std::jthread> threads;  // joined before a catch runs
    const std::size_t share = (count + workers - 1) / workers;
    for (std::size_t from = 0; from < count; from += share)
      threads.emplace_back(work, from, std::min(count, from + share));
  } catch (const std::system_error&) {
    work(0, count);  // the same answers, one after another
  }
}

}  // namespace timbrel::platform
