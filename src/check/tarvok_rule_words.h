// The words of the findings of the format's rules.
#pragma once

#include <string>

#include "check/tarvok_findings.h"

namespace tarvok {

// The message of a finding of the rules' kinds (header to not-ebml, and
// the notes version, unknown-id, webm and doctype).
std::string ruleWords(const Finding& finding);

}  // namespace tarvok
