#pragma once

#include <QLockFile>
#include <QString>

namespace platform {

// Marks this copy of the program as running for one data home. The mark is a lock file
// holding the process id; a copy that crashed leaves a lock whose process is gone, and
// the next start takes it over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& dataHomeDir);
    // True when this copy now holds the mark; false when another live copy holds it.
    bool acquire();

private:
    QLockFile lock_;
};

} // namespace platform
