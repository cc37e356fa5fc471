#pragma once

#include "store/Session.h"

class QWidget;

namespace auth {

// The permission check of every guarded function: reads permission column a<number>
// (1 … 29) of the logged-in operator each time. When it is not held, shows the
// self-closing notice "您没有此操作权限!" and answers false.
bool checkPermission(const store::Session& session, int number, QWidget* parent = nullptr);

} // namespace auth
