// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Prompt.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {
// Routes messages, questions and typed text to one replaceable Prompt kept in a plain pointer. The
// pointer starts null and prompt() aborts on null, so installPrompt() has to run before say(),
// ask() or askReason().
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

std::optional<QString> askReason(const QString& what) {
    for (;;) {
        const std::optional<QString> typed = prompt().text(
            what + QStringLiteral("\r\n请输入原因（记入操作日志）："), QStringLiteral("原因"));
        if (!typed)
            return std::nullopt;
        // Blanks alone count as no reason: the operator is told and asked again, until text is
        // typed or the question cancelled.
        if (!typed->trimmed().isEmpty())
            return typed->trimmed();
        say(QStringLiteral("请输入原因!"));
    }
}

} // namespace platform
