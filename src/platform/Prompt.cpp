// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Prompt.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {
Prompt* installed = nullptr;
}

Prompt& prompt() {
    if (installed == nullptr) {
        std::fputs("hyjf: no prompt installed\n", stderr);
        std::abort();
    }
    return *installed;
}

Prompt* installPrompt(Prompt* p) {
    Prompt* old = installed;
    installed = p;
    return old;
}

QString defaultTitle() {
    return QStringLiteral("提示");
}

void say(const QString& text, const QString& title, MessageIcon icon) {
    prompt().message(text, title, icon);
}

bool ask(const QString& text, const QString& title) {
    return prompt().ask(text, title);
}

} // namespace platform
