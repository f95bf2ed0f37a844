// Lookups in the catalogue of outputs, and the settings rule read from it.
#include "index/catalogue.h"

#include "config/server_config.h"
#include "frame/run_context.h"

namespace timbrel {

Switches Given(const RunOptions& options) {
  // Each given switch sets its own bit, so -A with -R gives 1 | 4 = 5; the result can be tested
  // against an output's writtenBy and neededBy.
  Switches given = 0;
  for (const SwitchEntry& s : kSwitches)
    if (options.*s.given) given |= Bit(s.id);
  return given;
}

const Output* CatalogueEntry(std::string_view setting) {
  for (const Output& out : kCatalogue)
    if (out.setting == setting) return &out;
  return nullptr;
}

const Output* CatalogueEntry(ServerIndex index, Part part) {
  for (const Output& out : kCatalogue)
    if (out.index == index && PartOf(out.record) == part) return &out;
  return nullptr;
}

std::string_view OutputName(const Output& output, const RunOptions& options, const ServerSettings& settings) {
  // Only the entries with a listName take part, and a list is written by its one switch, so
  // equality of the bits finds it. The databases fall through to their setting, and a key without
  // a setting gives an empty name.
  for (const SwitchEntry& s : kSwitches)
    if (s.listName != nullptr && output.writtenBy == Bit(s.id)) return (options.*s.listName).View();
  const PString<67>* value = SettingValue(settings, output.setting);
  return value == nullptr ? std::string_view() : value->View();
}

std::vector<MissingSetting> MissingSettings(const RunOptions& options, const ServerSettings& settings) {
  std::vector<MissingSetting> missing;
  const Switches given = Given(options);
  for (const SwitchEntry& s : kSwitches) {
    if ((given & Bit(s.id)) == 0) continue;
    for (const FileSetting& setting : kFileSettings) {
      const Output* out = CatalogueEntry(setting.key);
      // A setting is added once for each given switch that needs it: with -C and -R both given, a
      // DATABASE of two characters appears twice, first under "-C".
      if (out != nullptr && (out->neededBy & Bit(s.id)) != 0 && (settings.*setting.value).Size() < 3)
        missing.push_back({setting.key, s.name});
    }
  }
  return missing;
}

void RequireSettings(RunContext& ctx, const ServerSettings& settings) {
  if (!MissingSettings(ctx.options, settings).empty()) ReportConfigError(ctx);
}

}  // namespace timbrel
