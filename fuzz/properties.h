// What the targets hold every output to, beyond not crashing: a JSON document that a strict
// reader takes, and text for a terminal that carries no control byte of its own.
#pragma once

#include <string_view>

namespace timbrel::fuzz {

// One JSON value and nothing after it but blanks, in well-formed UTF-8 throughout.
bool ValidJson(std::string_view document);
// The value of a JSON string literal (quotes included) as UTF-8; false when it is none.
bool JsonStringValue(std::string_view literal, std::string& value);
// Well-formed UTF-8 holding no control code but the line ends (CR, LF), no DEL and no C1 control.
bool TerminalSafe(std::string_view text);

// Aborts, showing what failed, unless `holds`: a finding for the fuzzer.
void Require(bool holds, const char* what, std::string_view output);

}  // namespace timbrel::fuzz
