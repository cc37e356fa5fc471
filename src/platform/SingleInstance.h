// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QString>

namespace platform {

// Marks this copy of the program as running for one data home. The mark is a lock file
// holding the process id; a copy that crashed leaves a lock whose process is gone, and
// the next start takes it over.
class SingleInstance {
public:
    enum class Outcome {
        Acquired,        // this copy now holds the mark
        HeldByOther,     // another live copy holds it
        HomeMissing,     // the data home does not exist
        HomeNotFolder,   // the data home is a file
        HomeNotWritable, // the mark cannot be written into the data home
    };

    explicit SingleInstance(const QString& dataHomeDir);
    [[nodiscard]] Outcome acquire();
    const QString& dataHomeDir() const { return dir_; }

private:
    QString dir_;
    QLockFile lock_;
};

// The program's text for a data home it cannot use, naming the folder `dir`: missing, a
// file, or not writable (every other outcome).
QString dataHomeProblem(SingleInstance::Outcome outcome, const QString& dir);

} // namespace platform
