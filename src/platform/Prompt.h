// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace platform {

enum class MessageIcon { Information, Warning, Critical };

// Every message box, yes/no question and file dialog of the program goes through the
// installed prompt. The program installs the dialog-based one; tests install a scripted one.
class Prompt {
public:
    virtual ~Prompt() = default;
    virtual void message(const QString& text, const QString& title, MessageIcon icon) = 0;
    // A Yes/No question; true means Yes.
    virtual bool ask(const QString& text, const QString& title) = 0;
    // File dialogs return the chosen path, or an empty text when cancelled.
    virtual QString openFile(const QString& caption, const QString& directory,
                             const QString& filter) = 0;
    virtual QString saveFile(const QString& caption, const QString& suggestedPath,
                             const QString& filter) = 0;
    virtual QString chooseDirectory(const QString& caption, const QString& directory) = 0;
    // One line of text typed by the operator; nullopt when cancelled.
    virtual std::optional<QString> text(const QString& label, const QString& title) = 0;
};

// The prompt in use. The program must install one before the first window opens.
Prompt& prompt();
// Installs `prompt` (not owned) and returns the one it replaces.
Prompt* installPrompt(Prompt* prompt);

QString defaultTitle(); // "提示"

// Shorthands for the installed prompt.
void say(const QString& text, const QString& title = defaultTitle(),
         MessageIcon icon = MessageIcon::Information);
bool ask(const QString& text, const QString& title = QStringLiteral("询问"));
// Asks why `what` is done, for the audit log, until a reason is typed; nullopt when the
// operator cancels (the work is then not done).
std::optional<QString> askReason(const QString& what);

} // namespace platform
