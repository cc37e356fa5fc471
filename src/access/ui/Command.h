// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/Permissions.h"
#include "platform/ui/Pictures.h"
#include "store/Session.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform {
class Desktop;
class Prompt;
} // namespace platform

namespace auth {

// What a function opened from the main window is given: the running program's session
// (main connection, logged-in operator, data home, clock), the prompt and the desktop in
// use, and the window to open over.
struct AppContext {
    store::Session session;
    platform::Prompt* prompt = nullptr;
    platform::Desktop* desktop = nullptr;
    QWidget* parent = nullptr;
};

// The context for a window that opens another feature's window over itself: its session,
// the installed prompt and desktop.
AppContext contextFor(const store::Session& session, QWidget* parent);

// The menus of the main window's menu bar, left to right.
enum class Menu { System, Cards, Business, Reports, Gifts, Messages, Help };

// Where a command stands in its menu. Items of one menu are ordered by group, then by
// order; a separator stands between two groups.
struct MenuPlace {
    Menu menu = Menu::System;
    int group = 0;
    int order = 0;
};

// A toolbar button of a command: its caption, its picture and its place on the toolbar
// (same rules as in a menu).
struct ToolPlace {
    QString caption{};
    platform::Picture picture = platform::Picture::Help;
    int group = 0;
    int order = 0;
};

// One function of the main window's menu bar and toolbar. Each feature declares its own
// commands; the main window only puts them in their places.
struct Command {
    QString caption{};                  // text of the menu item, also its objectName
    std::optional<Right> right{};       // asked for before it opens; none for free functions
    std::optional<MenuPlace> menu{};    // none: only on the toolbar
    std::optional<ToolPlace> toolbar{}; // none: only in the menu
    // Opens the function's window or runs it. Empty while the window does not exist yet:
    // the command then stops after the permission check.
    std::function<void(const AppContext&)> open{};
};

using Commands = QList<Command>;

// Runs a command: the permission check first (a refusal shows the permission notice over
// the context's window), then its open function. False when refused.
bool runCommand(const Command& command, const AppContext& context);

} // namespace auth
