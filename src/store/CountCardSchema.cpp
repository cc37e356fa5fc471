// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/WalletSchema.h"

namespace store {

// Plans (jcxm) with their items (jcxmmx); cards sold (jck) with their uses left per item
// (jckmx); the append-only ledger of sales, uses, reversals and refunds (jcmx). Uses are
// whole numbers, money is INTEGER fen.
QStringList countCardSchema() {
    // Order matters: each index or trigger follows the table it names, since SQLite refuses to
    // create one on a missing table. The id columns carry no foreign keys, so the engine accepts
    // an orphan row. Several rules live in the schema itself: taking 3 uses from a jckmx row with
    // sycs 2 would give -1, so the CHECK fails the statement; plan names differing only in ASCII
    // case clash; a repeated mjh is refused. jcmx_reverse_once covers only '冲正' rows, so a second
    // reversal with cxid 7 fails, while NULL cxids never collide. With UPDATE and DELETE aborted
    // by the triggers, a correction to jcmx has to be a new row.
    return {
        QStringLiteral("CREATE TABLE jcxm (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "mc TEXT NOT NULL DEFAULT '', jg INTEGER NOT NULL DEFAULT 0, "
                       "yxts INTEGER NOT NULL DEFAULT 0, jsrq TEXT, "
                       "klb TEXT NOT NULL DEFAULT '', qy INTEGER NOT NULL DEFAULT 1, "
                       "bz TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE UNIQUE INDEX jcxm_mc ON jcxm(mc COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE jcxmmx (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "xmid INTEGER NOT NULL, xm TEXT NOT NULL DEFAULT '', "
                       "cs INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX jcxmmx_xmid ON jcxmmx(xmid)"),
        QStringLiteral("CREATE TABLE jck (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "hyid INTEGER NOT NULL, xmid INTEGER NOT NULL, "
                       "mc TEXT NOT NULL DEFAULT '', sfje INTEGER NOT NULL DEFAULT 0, "
                       "gmsj TEXT NOT NULL DEFAULT '', yxq TEXT, tk INTEGER NOT NULL DEFAULT 0, "
                       "dh TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE INDEX jck_hyid ON jck(hyid)"),
        QStringLiteral("CREATE TABLE jckmx (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "jckid INTEGER NOT NULL, xm TEXT NOT NULL DEFAULT '', "
                       "zcs INTEGER NOT NULL DEFAULT 0, "
                       "sycs INTEGER NOT NULL DEFAULT 0 CHECK (sycs >= 0))"),
        QStringLiteral("CREATE INDEX jckmx_jckid ON jckmx(jckid)"),
        QStringLiteral(
            "CREATE TABLE jcmx (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "jckid INTEGER NOT NULL, hyid INTEGER NOT NULL, "
            "hykh TEXT NOT NULL DEFAULT '', hyxm TEXT NOT NULL DEFAULT '', "
            "lx TEXT NOT NULL, mc TEXT NOT NULL DEFAULT '', xm TEXT NOT NULL DEFAULT '', "
            "csbd INTEGER NOT NULL DEFAULT 0, sycs INTEGER NOT NULL DEFAULT 0, "
            "je INTEGER NOT NULL DEFAULT 0, zffs TEXT NOT NULL DEFAULT '', "
            "dh TEXT NOT NULL DEFAULT '', cxid INTEGER, mjh TEXT NOT NULL, "
            "bz TEXT NOT NULL DEFAULT '', sj TEXT NOT NULL DEFAULT '', "
            "jsr TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE UNIQUE INDEX jcmx_mjh ON jcmx(mjh)"),
        QStringLiteral("CREATE INDEX jcmx_hyid ON jcmx(hyid, id)"),
        QStringLiteral("CREATE INDEX jcmx_sj ON jcmx(sj)"),
        QStringLiteral("CREATE INDEX jcmx_jckid ON jcmx(jckid)"),
        QStringLiteral("CREATE UNIQUE INDEX jcmx_reverse_once ON jcmx(cxid) WHERE lx = '冲正'"),
        QStringLiteral("CREATE TRIGGER jcmx_no_update BEFORE UPDATE ON jcmx "
                       "BEGIN SELECT RAISE(ABORT, '计次明细只能追加'); END"),
        QStringLiteral("CREATE TRIGGER jcmx_no_delete BEFORE DELETE ON jcmx "
                       "BEGIN SELECT RAISE(ABORT, '计次明细只能追加'); END"),
    };
}

} // namespace store
