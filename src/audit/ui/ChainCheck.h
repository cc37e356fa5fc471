// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Background.h"
#include "store/Session.h"

class QObject;

namespace audit {

// The check of the audit log after a login: when the logged-in operator holds 操作日志, the
// chain is walked in the background on a connection of its own, and a broken chain is told
// ("操作日志校验失败：第 12 条的内容与校验值不符（记录被改动）") once it is found; a chain
// that holds, or a log that cannot be read, says nothing. The program works on meanwhile.
// Destroying `context` or cancelling the job abandons the check. Without the right no job
// starts (the returned job is not valid).
store::Job checkChainAfterLogin(const store::Session& session, QObject* context);

} // namespace audit
