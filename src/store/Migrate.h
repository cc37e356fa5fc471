// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace platform {
class DataHome;
}

namespace store {

// One figure compared between the two databases of a copy: a table's rows, a sum, the
// layout version.
struct CopyFigure {
    QString label;
    QString source;
    QString target;
    bool same() const { return source == target; }
};

// What a copy did and what its proof found.
struct CopyOutcome {
    QList<CopyFigure> figures;
    qint64 rows = 0; // rows copied, every table together
    int tables = 0;  // tables copied
    bool targetServer = false;
    bool proved() const;
};

// The stages of a copy, for a progress line.
enum class CopyStage {
    Counting, // reading the source's figures
    Copying,  // the rows, `done` of `total`
    Indexing, // building the target's indexes again
    Proving,  // reading the target's figures
    Tidying,  // the server's statistics of the new tables
};

struct CopyOptions {
    // Called often during long work: the stage, and for Copying the rows done of all.
    std::function<void(CopyStage stage, qint64 done, qint64 total)> progress;
    // For the checks of the proof only: a statement (in the program's dialect) run on the
    // target after the rows are written and before its figures are read.
    QString beforeProof;
};

// Copies the database of data home `source` into that of `target`, both as their
// Config.ini names them (the encrypted file, or a server with `[db] server`), with every
// table of the schema as it is: the summaries, the ledgers and the audit log included, the
// counters of new rows continuing after the copied ones, the layout version the same.
//
// The source is read in one snapshot and never written. It must be at this program's
// layout version. The target must hold no data: a file target must not exist yet and is
// made; a server target is an existing database, empty or holding no more than a new
// database's first rows (the tables are made when it has none).
//
// Afterwards both are compared: the rows of every table, the sums of members' points and
// of the points history, the stored-value balances, the uses left on count cards and the
// gift stock. When any figure differs the copy is not kept (a file target is removed, a
// server target's transaction rolled back) and the outcome says so with !proved().
// A failure says what went wrong; nothing of the target is left behind then either.
Fetched<CopyOutcome> copyDatabase(const platform::DataHome& source,
                                  const QByteArray& sourcePassword,
                                  const platform::DataHome& target,
                                  const QByteArray& targetPassword,
                                  const CopyOptions& options = {});

} // namespace store
