// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Summary.h"

using namespace Qt::Literals::StringLiterals;

namespace store {

QStringList summarySchema() {
    return {
        u"CREATE TABLE hyhd (hykh TEXT PRIMARY KEY, zhsj TEXT NOT NULL DEFAULT '', "
        "xfje INTEGER NOT NULL DEFAULT 0)"_s,
        u"CREATE INDEX hyhd_zhsj ON hyhd(zhsj)"_s,
        u"CREATE INDEX hyhd_xfje ON hyhd(xfje)"_s,
        u"CREATE TABLE rjhz (rq TEXT PRIMARY KEY, bs INTEGER NOT NULL DEFAULT 0, "
        "jf INTEGER NOT NULL DEFAULT 0, ff INTEGER NOT NULL DEFAULT 0, "
        "kc INTEGER NOT NULL DEFAULT 0)"_s,
        u"CREATE TABLE xfhz (rq TEXT PRIMARY KEY, bs INTEGER NOT NULL DEFAULT 0, "
        "je INTEGER NOT NULL DEFAULT 0, gw INTEGER NOT NULL DEFAULT 0, "
        "th INTEGER NOT NULL DEFAULT 0)"_s,
        u"CREATE TABLE yhd (yf TEXT PRIMARY KEY, hd INTEGER NOT NULL DEFAULT 0, "
        "hthd INTEGER NOT NULL DEFAULT 0)"_s,
        u"CREATE TABLE lbrs (klb TEXT PRIMARY KEY, rs INTEGER NOT NULL DEFAULT 0)"_s,
        u"CREATE TABLE czhz (rq TEXT PRIMARY KEY, cz INTEGER NOT NULL DEFAULT 0, "
        "xf INTEGER NOT NULL DEFAULT 0)"_s,
        u"CREATE TABLE zhz (id INTEGER PRIMARY KEY, hys INTEGER NOT NULL DEFAULT 0, "
        "jf INTEGER NOT NULL DEFAULT 0, czbj INTEGER NOT NULL DEFAULT 0, "
        "czzs INTEGER NOT NULL DEFAULT 0)"_s,
        u"INSERT INTO zhz(id) VALUES(1)"_s,
    };
}

} // namespace store
