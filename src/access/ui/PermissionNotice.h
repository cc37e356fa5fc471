// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/TimedNotice.h"

namespace auth {

// The self-closing notice " 会员积分管理系统" with "您没有此操作权限!": a small always-on-top
// tool window without buttons that closes itself after a second and deletes itself.
class PermissionNotice : public platform::TimedNotice {
    Q_OBJECT
public:
    static constexpr int lifetimeMs = 1000;

    explicit PermissionNotice(QWidget* parent = nullptr);
};

} // namespace auth
