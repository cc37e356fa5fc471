// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Loads Qt's own Chinese texts (standard menus, dialogs and buttons: the edit boxes'
// right-click menu, the file dialogs, "确定"/"取消") into the application, which must
// exist. False when the translation files are not installed; the texts stay English then.
bool loadQtChineseTranslations();

} // namespace platform
