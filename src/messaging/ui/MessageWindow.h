// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messaging/MessageSettings.h"
#include "messaging/PhoneLink.h"
#include "store/Session.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace messaging {

// "Android短信猫": connects to the SMS modem app on a phone and sends one text to a list of
// numbers. Not modal: it stays open beside the other windows so that the counter windows
// can send their notices through its connection. Holds local UDP port 19730 while open.
class MessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageWindow(const store::Session& session, QWidget* parent = nullptr);
    ~MessageWindow() override;

    PhoneLink& link() { return link_; }

    // Puts the numbers into the recipient list, one per line.
    void setRecipients(const QStringList& mobiles);
    // One notice to one number; the operator sees why when it cannot go.
    bool sendNotice(const QString& mobile, const QString& text);

    void done(int result) override;

private:
    void connectPhone();
    void sendAll();
    void loadLast();
    void openAppPage();
    void showLength();
    void log(const QString& line);
    // Stores the boxes for "载入上次发送情况" and releases the port. Runs once.
    void finish();

    store::Session session_;
    MessageSettings settings_;
    PhoneLink link_;
    bool finished_ = false;
    QLineEdit* address_;
    QPlainTextEdit* recipients_;
    QLabel* lengthLabel_;
    QPlainTextEdit* text_;
    QPlainTextEdit* log_;
    QPushButton* send_;
};

} // namespace messaging
