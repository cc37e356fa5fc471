// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Desktop.h"
#include "platform/Prompt.h"

namespace platform {

// The program's prompt: QMessageBox and QFileDialog, parented to the active window.
class DialogPrompt final : public Prompt {
public:
    void message(const QString& text, const QString& title, MessageIcon icon) override;
    bool ask(const QString& text, const QString& title) override;
    QString openFile(const QString& caption, const QString& directory,
                     const QString& filter) override;
    QString saveFile(const QString& caption, const QString& suggestedPath,
                     const QString& filter) override;
    QString chooseDirectory(const QString& caption, const QString& directory) override;
    std::optional<QString> text(const QString& label, const QString& title) override;
};

// Opens files and addresses with QDesktopServices.
class DesktopServices final : public Desktop {
public:
    bool openFile(const QString& path) override;
    bool openUrl(const QString& url) override;
};

} // namespace platform
