// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/Commands.h"

#include "app/ui/AboutWindow.h"
#include "help/ui/HelpWindow.h"
#include "platform/Desktop.h"

#include <QFileInfo>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace app {

namespace {

// The shop's own help.chm, when it has one, opens with the desktop's viewer; otherwise the
// program's help opens at its index.
void showHelp(const auth::AppContext& c) {
    const QString path = c.session.home.helpPath();
    if (QFileInfo(path).isFile())
        c.desktop->openFile(path);
    else
        help::openHelp(c.parent);
}

} // namespace

auth::Commands commands() {
    using auth::Menu;
    using auth::MenuPlace;
    using auth::ToolPlace;
    using platform::Picture;
    return {
        {.caption = u"退出系统"_s,
         .menu = MenuPlace{Menu::System, 3, 90},
         .toolbar = ToolPlace{u"退出"_s, Picture::Exit, 2, 30},
         // Closing the main window asks first and ends the program.
         .open = [](const auth::AppContext& c) { c.parent->window()->close(); }},
        {.caption = u"帮助"_s,
         .menu = MenuPlace{Menu::Help, 1, 10},
         .toolbar = ToolPlace{u"系统帮助"_s, Picture::Help, 2, 10},
         .open = showHelp},
        {.caption = u"关于"_s,
         .menu = MenuPlace{Menu::Help, 2, 10},
         .open = [](const auth::AppContext& c) { AboutWindow(c.parent).exec(); }},
    };
}

} // namespace app
