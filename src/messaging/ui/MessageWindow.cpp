// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/ui/MessageWindow.h"

#include "messaging/Recipients.h"
#include "platform/Desktop.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace messaging {

namespace {

// Builds the message dialog and ties its controls to one PhoneLink, which reports back through
// signals. Connecting only asks the phone; the link's signal later logs success and stores the
// address. A run takes numbers and text from the boxes to the link, whose signals then fill the
// log and switch the send button back on. Notices from other windows go straight to the same link
// and share the log. Closing releases the link and stores the boxes, which a later window can load
// again.
const QString kInitialText = u"----测试----祝您身体健康，万事如意！"_s;
// A display threshold only: sendAll does not compare the text with it.
constexpr int kSmsLength = 70;

// The recipient list: digits and line breaks only, typed or pasted.
class NumberLines final : public QPlainTextEdit {
public:
    explicit NumberLines(QWidget* parent = nullptr) : QPlainTextEdit(parent) {
        // A tab is not printable, so keyPressEvent would let it through to the editor as text;
        // this setting makes it move the focus instead.
        setTabChangesFocus(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString typed = event->text();
        // Backspace, Enter and the cursor keys carry empty or control text, so they skip the digit
        // check and still reach the editor.
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
        // With Ctrl held the key passes on, which keeps the shortcuts working. Text pasted that
        // way is filtered in insertFromMimeData.
        if (printable && !(event->modifiers() & Qt::ControlModifier)) {
            for (const QChar c : typed) {
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                    event->accept();
                    return;
                }
            }
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        // An input method commits whole words: only their digits are kept.
        const QString committed = event->commitString();
        QString kept = digitsAndLines(committed);
        // digitsAndLines keeps line breaks, which a committed word must not bring in: "12a" and a
        // line break leave "12".
        kept.remove(QLatin1Char('\n'));
        if (kept != committed) {
            // The replacement event keeps the preedit text and the replacement range, so a
            // composition in progress goes on and only the committed text differs.
            QInputMethodEvent digits(event->preeditString(), event->attributes());
            digits.setCommitString(kept, event->replacementStart(), event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&digits);
            return;
        }
        QPlainTextEdit::inputMethodEvent(event);
    }

    // Paste and drop both come through here. setPlainText does not, so numbers from setRecipients
    // and loadLast enter the box unfiltered.
    void insertFromMimeData(const QMimeData* source) override {
        insertPlainText(digitsAndLines(source->text()));
    }

private:
    // Compares with ASCII digits, so full-width digits are dropped too. Dashes, blanks and '\r'
    // vanish without splitting a number: "12-34" becomes "1234".
    static QString digitsAndLines(const QString& text) {
        QString kept;
        for (const QChar c : text) {
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\n'))
                kept.append(c);
        }
        return kept;
    }
};

// Counts code points, not UTF-16 units: an emoji stored as a surrogate pair counts as one, where
// QString::size() would give two.
int characterCount(const QString& text) {
    return int(text.toUcs4().size());
}

} // namespace

MessageWindow::MessageWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), session_(session), settings_(session.home.configPath()) {
    platform::makeFixedDialog(this, u"Android短信猫"_s, QSize(501, 378));
    setModal(false);

    auto* frame = platform::named<QGroupBox>(u"分组框1"_s, this);
    auto* addressLabel = platform::named<QLabel>(u"标签1"_s, u"短信猫IP地址"_s, frame);
    address_ = platform::named<QLineEdit>(u"IP编辑框1"_s, settings_.phone(), frame);
    const QString octet = u"(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)"_s;
    address_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(u"^(%1\\.){3}%1$"_s.arg(octet)), address_));
    address_->setPlaceholderText(u"192.168.1.100"_s);
    auto* connectButton = platform::named<QPushButton>(u"连接手机超级按钮"_s, u"连接手机"_s, frame);
    send_ = platform::named<QPushButton>(u"发送短信超级按钮"_s, u"发送短信"_s, frame);
    auto* exitButton = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, frame);
    // Push buttons in a QDialog are auto-default, so Enter in the address box would also click one
    // of them. With that off, Enter only triggers the returnPressed connection.
    for (QPushButton* b : {connectButton, send_, exitButton})
        b->setAutoDefault(false);

    auto* recipientsLabel = platform::named<QLabel>(u"标签3"_s, u"对方号码(一行一个)"_s, frame);
    recipients_ = new NumberLines(frame);
    recipients_->setObjectName(u"对方号码编辑框"_s);
    recipients_->setFixedWidth(130);

    lengthLabel_ = platform::named<QLabel>(u"标签2"_s, u"短信内容(0/70)"_s, frame);
    auto* loadButton =
        platform::named<QPushButton>(u"载入上次超级按钮"_s, u"载入上次发送情况"_s, frame);
    loadButton->setAutoDefault(false);
    QFont small = loadButton->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    loadButton->setFont(small);
    text_ = platform::named<QPlainTextEdit>(u"短信内容编辑框"_s, kInitialText, frame);
    text_->setTabChangesFocus(true);
    text_->setFixedHeight(72);
    log_ = platform::named<QPlainTextEdit>(u"提示编辑框"_s, frame);
    log_->setTabChangesFocus(true);
    log_->setReadOnly(true);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* top = new QHBoxLayout;
    top->addWidget(addressLabel);
    top->addWidget(address_, 1);
    top->addWidget(connectButton);
    top->addWidget(send_);
    top->addWidget(exitButton);
    auto* left = new QVBoxLayout;
    left->addWidget(recipientsLabel);
    left->addWidget(recipients_, 1);
    auto* textHeader = new QHBoxLayout;
    textHeader->addWidget(lengthLabel_);
    textHeader->addStretch(1);
    textHeader->addWidget(loadButton);
    auto* right = new QVBoxLayout;
    right->addLayout(textHeader);
    right->addWidget(text_);
    right->addWidget(log_, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addLayout(right, 1);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(top);
    frameLayout->addLayout(middle, 1);

    auto* hintFrame = platform::named<QFrame>(u"外形框1"_s, this);
    hintFrame->setFrameShape(QFrame::StyledPanel);
    auto* hint = platform::named<QLabel>(
        u"标签4"_s,
        u"提示：您需要准备一台Android(安卓)手机，并且安装短信猫APP，在同一WIFI网络即可通过电脑连接手机发送短信。 "_s,
        hintFrame);
    hint->setWordWrap(true);
    auto* appLink = platform::named<QLabel>(u"超级链接框1"_s, hintFrame);
    // The href only makes the text clickable. openAppPage ignores it and reads the address from
    // the settings on each click.
    appLink->setText(u"<a href=\"app\">点击获取短信猫APP</a>"_s);
    appLink->setTextFormat(Qt::RichText);
    appLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    auto* hintLayout = new QHBoxLayout(hintFrame);
    hintLayout->setContentsMargins(6, 4, 6, 4);
    hintLayout->addWidget(hint, 1);
    hintLayout->addWidget(appLink, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addWidget(hintFrame);

    // Each call places its second widget right after its first, so the calls must follow the
    // chain. By order of creation the load button would come before the text box.
    setTabOrder(address_, connectButton);
    setTabOrder(connectButton, send_);
    setTabOrder(send_, exitButton);
    setTabOrder(exitButton, recipients_);
    setTabOrder(recipients_, text_);
    setTabOrder(text_, loadButton);
    setTabOrder(loadButton, log_);

    connect(connectButton, &QPushButton::clicked, this, &MessageWindow::connectPhone);
    // With a validator set, QLineEdit emits returnPressed only for a complete address; the button
    // also reaches connectPhone with a partial one.
    connect(address_, &QLineEdit::returnPressed, this, &MessageWindow::connectPhone);
    connect(send_, &QPushButton::clicked, this, &MessageWindow::sendAll);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(loadButton, &QPushButton::clicked, this, &MessageWindow::loadLast);
    connect(appLink, &QLabel::linkActivated, this, &MessageWindow::openAppPage);
    connect(text_, &QPlainTextEdit::textChanged, this, &MessageWindow::showLength);

    // The phone has answered by now. Its address comes from the link because the box may have been
    // edited since the request.
    connect(&link_, &PhoneLink::connected, this, [this] {
        log(u"已连接"_s);
        if (!settings_.setPhone(link_.phone().toString()))
            platform::say(settings_.notSavedMessage());
    });
    connect(&link_, &PhoneLink::noAnswer, this, [] { platform::say(noAnswerMessage()); });
    connect(&link_, &PhoneLink::reported, this, [this] { log(u"发送成功..."_s); });
    connect(&link_, &PhoneLink::sentTo, this,
            [this](int position, int count, const QString& mobile) {
                log(u"(%1/%2) %3. 已发送..."_s.arg(position).arg(count).arg(mobile));
            });
    // sendAll leaves the button off during a run, so both ways a run can end, done and failed,
    // must switch it on again.
    connect(&link_, &PhoneLink::sendingDone, this, [this] { send_->setEnabled(true); });
    connect(&link_, &PhoneLink::sendingFailed, this, [this](const QString& message) {
        send_->setEnabled(true);
        platform::say(message);
    });

    // The initial text was set before textChanged was connected, so without this call the label
    // would stay at 0/70 instead of 22/70.
    showLength();
    // The port is ours from now on; when another program holds it, connecting says so.
    link_.open();
    address_->setFocus();
}

// Covers a window destroyed without done(), for example along with its parent. The child widgets
// still exist while this body runs, so finish can read the boxes.
MessageWindow::~MessageWindow() {
    finish();
}

// The exit button, Esc and the title bar's close all arrive here through QDialog::reject.
// Finishing now, not at the deferred deletion, frees the port for a new window that
// openMessageWindow may create in the meantime.
void MessageWindow::done(int result) {
    finish();
    QDialog::done(result);
}

void MessageWindow::finish() {
    if (finished_)
        return;
    // Set before the work, so that a nested call, or the destructor after done(), returns at once.
    finished_ = true;
    link_.close();
    // All three values are strings, so a changed order would still compile but loadLast would fill
    // the wrong boxes.
    if (!settings_.setLast({recipients_->toPlainText(), text_->toPlainText(), log_->toPlainText()}))
        platform::say(settings_.notSavedMessage());
}

void MessageWindow::setRecipients(const QStringList& mobiles) {
    recipients_->setPlainText(mobiles.join(QLatin1Char('\n')));
}

// Leaves the recipient and text boxes alone and does not look at the send button. The connection
// check is made by the free function of the same name before it calls this.
bool MessageWindow::sendNotice(const QString& mobile, const QString& text) {
    const store::Result sent = link_.send(mobile.trimmed(), text);
    if (!sent) {
        platform::say(sent.message());
        return false;
    }
    log(u"通知 %1. 已发送..."_s.arg(mobile.trimmed()));
    return true;
}

void MessageWindow::connectPhone() {
    const QHostAddress phone(address_->text().trimmed());
    // The validator lets a half-typed address such as "192.168." stand in the box, so completeness
    // is checked again here.
    if (!address_->hasAcceptableInput() || phone.protocol() != QAbstractSocket::IPv4Protocol) {
        platform::say(u"请输入正确的短信猫IP地址!"_s);
        address_->setFocus();
        return;
    }
    // Success means only that the request was made; the phone's answer, or its absence, arrives
    // later as connected or noAnswer.
    const store::Result asked = link_.connectTo(phone);
    if (!asked) {
        platform::say(asked.message());
        return;
    }
    log(u"正在连接 %1 ..."_s.arg(phone.toString()));
}

void MessageWindow::sendAll() {
    if (!link_.isConnected()) {
        platform::say(notConnectedMessage());
        return;
    }
    const QStringList mobiles = recipientLines(recipients_->toPlainText());
    if (mobiles.isEmpty()) {
        platform::say(u"号码不能为空!"_s);
        recipients_->setFocus();
        return;
    }
    const QString text = text_->toPlainText();
    // Trimming serves this check alone: a text of blanks is refused, but any other goes out with
    // its blanks and line breaks.
    if (text.trimmed().isEmpty()) {
        platform::say(u"短信不能为空!"_s);
        text_->setFocus();
        return;
    }
    // Should the run end within this call, sendingDone has already come. The button is therefore
    // set from isSending() afterwards, as a plain "off" would then stay.
    const store::Result started = link_.startSending(mobiles, text);
    if (!started) {
        platform::say(started.message());
        return;
    }
    // Back on when the run ends; a second run would mix into the first.
    send_->setEnabled(!link_.isSending());
}

// Asks first because all three boxes, the log included, are overwritten. What comes back is their
// state when a window was last closed, not at the last send.
void MessageWindow::loadLast() {
    if (!platform::ask(u"载入上次发送情况吗?"_s))
        return;
    if (!settings_.hasLast()) {
        platform::say(u"没有上次发送情况。"_s);
        return;
    }
    const MessageState last = settings_.last();
    recipients_->setPlainText(last.mobiles);
    text_->setPlainText(last.text);
    log_->setPlainText(last.log);
}

void MessageWindow::openAppPage() {
    const QString address = settings_.appAddress();
    // Strict parsing rejects a malformed address instead of repairing it. An address without a
    // scheme, such as "example.com/app", parses but fails the scheme test below.
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() ||
        (url.scheme() != u"http"_s && url.scheme() != u"https"_s)) {
        platform::say(
            u"没有设置短信猫APP的网址。请在Config.ini的[sms]节中填写 app=网址（http或https）。"_s);
        return;
    }
    // Also false while no real Desktop is installed, since the default one opens nothing.
    if (!platform::desktop().openUrl(url.toString()))
        platform::say(u"无法打开网址 %1"_s.arg(url.toString()));
}

void MessageWindow::showLength() {
    const int length = characterCount(text_->toPlainText());
    lengthLabel_->setText(u"短信内容(%1/%2)"_s.arg(length).arg(kSmsLength));
    // Longer texts still go; the phone splits them into several messages.
    QPalette palette = lengthLabel_->palette();
    // 70 characters keep the normal colour, 71 turn red. The normal colour comes from the dialog
    // because the label's own palette may still be red from an earlier call.
    palette.setColor(QPalette::WindowText, length > kSmsLength
                                               ? QColor(Qt::red)
                                               : this->palette().color(QPalette::WindowText));
    lengthLabel_->setPalette(palette);
}

// The lines stay in the box as plain text, which is what finish stores.
void MessageWindow::log(const QString& line) {
    log_->appendPlainText(line);
}

} // namespace messaging
