#include "run/end_report.h"

#include <cstring>
#include <iostream>
#include <string>

#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/host_files.h"
#include "run/run_summary.h"

namespace timbrel {

EndReport::EndReport(RunContext& ctx) : ctx_(ctx), start_(ctx.system.Milliseconds()) {
  ctx.statistics.keepAreas = !ctx.options.ReportFile.empty();
}

void EndReport::Tell(const Stop& end) const {
  const std::int64_t elapsed = ctx_.system.Milliseconds() - start_;
  const RunOptions& o = ctx_.options;
  // The check's own document is all it prints.
  if (o.CheckOnly) {
    std::cout.flush();
    return;
  }
  // Quiet is silent when there is nothing to tell, as cron mails whatever is printed.
  if (o.Summary || (o.Quiet && !AllWentWell(ctx_, end.level))) std::cout << QuietLine(ctx_, end, elapsed) << "\n";
  if (!o.ReportFile.empty()) {
    const std::string report = RunReport(ctx_, end, elapsed);
    if (const int e = platform::ReplaceHostFile(platform::RealHostFiles(), o.ReportFile, report); e != 0)
      std::cerr << "timbrel: the report " << o.ReportFile << " could not be written: " << std::strerror(e) << "\n";
  }
  std::cout.flush();
}

}  // namespace timbrel
