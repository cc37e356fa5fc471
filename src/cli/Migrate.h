// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Cli.h"

#include <QString>

namespace platform {
class DataHome;
}

namespace cli {

// `hyjf-cli --home SOURCE migrate TARGET`: copies the database of data home SOURCE into that
// of data home TARGET (each the file or the server its Config.ini names), holding both
// homes' single-copy marks, and prints the comparison of the two. See helpText().
int migrate(const platform::DataHome& source, const QString& targetDir, const Streams& io);

} // namespace cli
