// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogPrompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace platform {

namespace {
// Puts the program's questions and messages on screen as modal Qt dialogs and hands files and
// addresses to the desktop. Each dialog is parented to whichever window is active when it opens,
// or to none when the program has no active window. Dialog calls return only once the user has
// closed the dialog, and the button texts of the message, question and text boxes are set here.
QWidget* parentWindow() {
    return QApplication::activeWindow();
}
} // namespace

void DialogPrompt::message(const QString& text, const QString& title, MessageIcon icon) {
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    if (icon == MessageIcon::Warning)
        boxIcon = QMessageBox::Warning;
    else if (icon == MessageIcon::Critical)
        boxIcon = QMessageBox::Critical;
    QMessageBox box(boxIcon, title, text, QMessageBox::Ok, parentWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool DialogPrompt::ask(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    parentWindow());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box with Escape picks No, its only button with a rejecting role, so anything but
    // a chosen Yes is false.
    return box.exec() == QMessageBox::Yes;
}

QString DialogPrompt::openFile(const QString& caption, const QString& directory,
                               const QString& filter) {
    // An empty string means the user cancelled.
    return QFileDialog::getOpenFileName(parentWindow(), caption, directory, filter);
}

QString DialogPrompt::saveFile(const QString& caption, const QString& suggestedPath,
                               const QString& filter) {
    return QFileDialog::getSaveFileName(parentWindow(), caption, suggestedPath, filter);
}

QString DialogPrompt::chooseDirectory(const QString& caption, const QString& directory) {
    return QFileDialog::getExistingDirectory(parentWindow(), caption, directory);
}

std::optional<QString> DialogPrompt::text(const QString& label, const QString& title) {
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // Cancelling gives nullopt, which keeps it apart from OK on an empty field, an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

bool DesktopServices::openFile(const QString& path) {
    // fromLocalFile keeps characters such as # part of the path instead of reading them as URL
    // syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopServices::openUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace platform
