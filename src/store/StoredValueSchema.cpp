// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/WalletSchema.h"

namespace store {

// Amounts are whole fen (INTEGER); the balance row czye holds the sum of the member's ledger
// rows in czmx, principal (bj) and bonus (zs) apart, and neither may go below zero.
QStringList storedValueSchema() {
    // The statements have to run in this order, since the indexes, the triggers and the czsz row
    // need their tables to exist. Nothing here derives czye from czmx, so a writer must change
    // both in one transaction. The CHECKs make a write that would take bj or zs below zero fail.
    // czmx_refund_once covers only '退款' rows: a second one with cxid 7 is rejected, while rows of
    // another lx may repeat 7, and NULL cxids never collide. Because the two triggers abort every
    // UPDATE and DELETE on czmx, a correction has to be a new row with its own mjh, and the czhz
    // summary needs only an insert trigger.
    return {
        QStringLiteral("CREATE TABLE czye (hyid INTEGER PRIMARY KEY, "
                       "bj INTEGER NOT NULL DEFAULT 0 CHECK (bj >= 0), "
                       "zs INTEGER NOT NULL DEFAULT 0 CHECK (zs >= 0), "
                       "zfmm TEXT NOT NULL DEFAULT '', mmcw INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE czmx (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "hyid INTEGER NOT NULL, hykh TEXT NOT NULL DEFAULT '', "
                       "hyxm TEXT NOT NULL DEFAULT '', lx TEXT NOT NULL, "
                       "je INTEGER NOT NULL DEFAULT 0, bjbd INTEGER NOT NULL DEFAULT 0, "
                       "zsbd INTEGER NOT NULL DEFAULT 0, bjye INTEGER NOT NULL DEFAULT 0, "
                       "zsye INTEGER NOT NULL DEFAULT 0, zffs TEXT NOT NULL DEFAULT '', "
                       "dh TEXT NOT NULL DEFAULT '', cxid INTEGER, mjh TEXT NOT NULL, "
                       "bz TEXT NOT NULL DEFAULT '', sj TEXT NOT NULL DEFAULT '', "
                       "jsr TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE UNIQUE INDEX czmx_mjh ON czmx(mjh)"),
        QStringLiteral("CREATE INDEX czmx_hyid ON czmx(hyid, id)"),
        QStringLiteral("CREATE INDEX czmx_sj ON czmx(sj)"),
        QStringLiteral("CREATE INDEX czmx_dh ON czmx(dh)"),
        QStringLiteral("CREATE INDEX czmx_cxid ON czmx(cxid)"),
        QStringLiteral("CREATE UNIQUE INDEX czmx_refund_once ON czmx(cxid) WHERE lx = '退款'"),
        QStringLiteral("CREATE TRIGGER czmx_no_update BEFORE UPDATE ON czmx "
                       "BEGIN SELECT RAISE(ABORT, '储值明细只能追加'); END"),
        QStringLiteral("CREATE TRIGGER czmx_no_delete BEFORE DELETE ON czmx "
                       "BEGIN SELECT RAISE(ABORT, '储值明细只能追加'); END"),
        QStringLiteral("CREATE TABLE czgz (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "klb TEXT NOT NULL DEFAULT '', lx INTEGER NOT NULL DEFAULT 0, "
                       "mje INTEGER NOT NULL DEFAULT 0, zsje INTEGER NOT NULL DEFAULT 0, "
                       "zsbl INTEGER NOT NULL DEFAULT 0, ksrq TEXT, jsrq TEXT)"),
        QStringLiteral(
            "CREATE TABLE czsz (id INTEGER PRIMARY KEY, mmxe INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("INSERT INTO czsz(id, mmxe) VALUES (1, 0)"),
    };
}

} // namespace store
