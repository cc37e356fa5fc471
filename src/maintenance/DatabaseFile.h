// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace store {
class Database;
}

namespace maintenance {

// Called now and then from inside long work on the database, so that a window can repaint.
using Tick = std::function<void()>;

// Calls `tick` every few thousand steps of the statements run on `db` while it lives.
class Ticking {
public:
    Ticking(store::Database& db, Tick tick);
    ~Ticking();
    Ticking(const Ticking&) = delete;
    Ticking& operator=(const Ticking&) = delete;

private:
    store::Database& db_;
    Tick tick_;
};

// Writes a consistent copy of the open database, keyed with `password` and with the same
// page settings, to `target`: into a new file beside it first, which then takes the
// target's name (a file of that name is replaced only then). The copy holds no free pages,
// so it is also the compacted form of the database. The failure text is technical.
store::Result exportCopy(store::Database& db, const QByteArray& password, const QString& target,
                         const Tick& tick = {});

// Writes a copy of the open database's file itself to `target`, the same way: the log is
// written back into the file first, and writers are held off while the file is copied,
// so the copy is one moment of the database. The copy goes into a new private file beside
// the target, is flushed to the disk and proved by opening it with `password` before it
// takes the target's name. When the log cannot be emptied (another connection is reading
// it), the copy is a keyed export instead (exportCopy). The failure text is technical.
store::Result copyDatabaseFile(store::Database& db, const QByteArray& password,
                               const QString& target, const Tick& tick = {});

// Proves that `path` is a whole database file of this program that opens with `password`:
// a plain SQLite file, a file keyed otherwise, a cut-off or damaged file, a file without
// our tables and one of a newer program are refused. The check opens the file and may
// leave it in the journal mode the program uses; the caller passes a copy of its own.
store::Result checkCandidate(const QString& path, const QByteArray& password,
                             const Tick& tick = {});

// Puts the checked file `candidate` (in the database's folder), flushed to the disk first,
// in place of the open database's file and opens it on `db`. The connection is closed for the
// exchange; the old file is kept until the new one is open, and when the new one does not open the
// old one is put back and opened again. The candidate is gone afterwards either way. When even the
// old file cannot be opened again, `db` is left closed (check db.isOpen()).
store::Result replaceDatabase(store::Database& db, const QByteArray& password,
                              const QString& candidate);

// Copies the file an operator chose, `source`, to the new private file `target`, and checks
// the file as checkCandidate checks a candidate while it is copied: read only and as it lies,
// so a backup on a read-only medium is checked too and nothing is written beside it. Only a
// plain file is copied: a symbolic link (which may lead anywhere, or nowhere), a folder or a
// device is refused, and so is a file that changed during the copy. The copy is proved by
// its size and by opening it. Its write-back to the disk is started, not awaited;
// replaceDatabase flushes it. A refused or failed copy leaves no `target`. The failure text
// is technical.
store::Result copyCheckedFile(const QString& source, const QString& target,
                              const QByteArray& password, const Tick& tick = {});

// Checks the file an operator chose, `source`, as copyCheckedFile checks it, without copying
// it: read only and as it lies, nothing written beside it; a symbolic link, a folder or a
// device is refused. The failure text is technical.
store::Result checkChosenFile(const QString& source, const QByteArray& password,
                              const Tick& tick = {});

// Flushes the file at `path` to the disk (a link is refused). The failure text is technical.
store::Result flushFile(const QString& path);

// Removes a database file with the journal files SQLite may keep beside it.
void removeDatabaseFiles(const QString& path);

} // namespace maintenance
