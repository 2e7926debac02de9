// The configuration file: lines KEY = VALUE, each KEY an option of the table without its dashes.
#pragma once

#include <filesystem>

#include "host/options/options.hpp"

namespace velvetreel::host {

// Sets what the configuration file `file` says; throws OptionFailure naming FILE:LINE. A file
// that is not there is an error only when it was `asked_for` (--config).
void apply_config_file(Options& options, const std::filesystem::path& file, bool asked_for);

}  // namespace velvetreel::host
