// What the host is told once a run has ended, beside the screen: the line of --quiet and
// --summary and the report of --report.
#pragma once

#include <cstdint>

namespace timbrel {

struct RunContext;
struct Stop;

class EndReport {
 public:
  // Made as the run starts: its time counts from here, and a report keeps each area's figures.
  explicit EndReport(RunContext& ctx);

  // After the screen is closed, with how the run ended (level 0 when it ran through); standard
  // output flushed.
  void Tell(const Stop& end) const;

 private:
  RunContext& ctx_;
  std::int64_t start_;
};

}  // namespace timbrel
