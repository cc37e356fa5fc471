// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/Permissions.h"
#include "store/Session.h"

class QWidget;

namespace auth {

// The permission check of every guarded function: reads the right's column of the
// logged-in operator each time. When it is not held (or cannot be read), shows the
// self-closing notice "您没有此操作权限!" and answers false.
bool checkPermission(const store::Session& session, Right right, QWidget* parent = nullptr);

} // namespace auth
