// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/ShopSettingsWindow.h"

#include "counter/Receipt.h"
#include "platform/Printer.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

// Lets the operator edit the shop's texts and the receipt printer settings, with a help panel
// beside them and a test print. The constructor builds the widgets and then reads the stored row,
// which fill() puts into the fields. form() collects the fields again for both save() and
// testPrint(), so the two work from what is on screen. Nothing is stored until save() hands the
// form to the service. Texts pass through editText() on their way into the multi-line boxes.
const QString kHelp =
    u"\r\n1、请正确设置店铺名称，将出现在打印小票上。\r\n\r\n2、滚动字幕位于下方状态栏，可用于备忘提醒，信息公告等。\r\n\r\n3、如果您要打印小票，请选择热敏式POS小票打印机，并安装相应型号的驱动，然后在打印机列表里选择要使用的小票打印机，选择小票纸宽度（请使用该宽度的连续打印纸），填写打印的小票尾文字，同时打印份数，并点击【保存】。\r\n\r\n4、您可以点击【小票打印测试】来测试小票打印机是否正常工作。"_s;

// Line breaks as the edit boxes hold them.
QString editText(QString text) {
    return text.replace(u"\r\n"_s, u"\n"_s);
}

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
    return platform::named<QLabel>(name, text, parent);
}

} // namespace

// session.db is dereferenced here, so the session must already hold a database.
ShopSettingsWindow::ShopSettingsWindow(const store::Session& session, QWidget* parent)
    : QDialog(parent), service_(*session.db) {
    platform::makeFixedDialog(this, u"店铺名称及小票打印设置"_s, QSize(591, 390));

    // Shop fields.
    auto* shopFrame = platform::named<QGroupBox>(u"外形框1"_s, this);
    shopName_ = platform::named<QLineEdit>(u"店铺名称编辑框"_s, u"我的店铺"_s, shopFrame);
    scrollText_ = platform::named<QPlainTextEdit>(u"滚动字幕编辑框"_s, shopFrame);
    scrollText_->setTabChangesFocus(true);
    picture_ = platform::named<QLineEdit>(u"背景图片编辑框"_s, shopFrame);
    auto* choose = platform::named<QToolButton>(u"选择图片超级按钮"_s, shopFrame);
    choose->setText(u"..."_s);
    auto* shopGrid = new QGridLayout(shopFrame);
    shopGrid->addWidget(label(u"标签1"_s, u"店铺名称"_s, shopFrame), 0, 0);
    shopGrid->addWidget(shopName_, 0, 1, 1, 2);
    shopGrid->addWidget(label(u"标签2"_s, u"滚动字幕"_s, shopFrame), 1, 0, Qt::AlignTop);
    shopGrid->addWidget(scrollText_, 1, 1, 1, 2);
    shopGrid->addWidget(label(u"标签3"_s, u"背景图片"_s, shopFrame), 2, 0);
    shopGrid->addWidget(picture_, 2, 1);
    shopGrid->addWidget(choose, 2, 2);

    // Receipt printer fields.
    auto* printFrame = platform::named<QGroupBox>(u"外形框2"_s, u"小票打印设置"_s, this);
    printers_ = platform::named<QComboBox>(u"打印机列表组合框"_s, printFrame);
    printers_->addItems(platform::printer().printerNames());
    // Filling an empty combo box selects its first entry. Clearing the selection keeps a printer
    // nobody chose from looking like the setting.
    printers_->setCurrentIndex(-1);
    widths_ = platform::named<QComboBox>(u"小票宽度组合框"_s, printFrame);
    // Each width is stored twice, as the text shown and as an int in the item's data. fill() finds
    // the entry by the int and form() reads the int back, so the shown text is never parsed.
    for (const int width : paperWidths())
        widths_->addItem(QString::number(width), width);
    footer_ = platform::named<QPlainTextEdit>(u"小票尾编辑框"_s, printFrame);
    footer_->setPlainText(u"谢谢惠顾！"_s);
    footer_->setTabChangesFocus(true);
    copies_ = platform::named<QLineEdit>(u"份数编辑框"_s, printFrame);
    // The validator keeps out letters and numbers that are too large while typing, but the box can
    // still be empty. form() therefore passes the copies on as text and leaves the judgement to
    // the service.
    copies_->setValidator(new QIntValidator(1, kMaxCopies, copies_));
    copies_->setMaximumWidth(50);
    printing_ = platform::named<QCheckBox>(u"启用小票打印选择框"_s, u"启用小票打印"_s, printFrame);
    auto* printGrid = new QGridLayout(printFrame);
    printGrid->addWidget(label(u"标签6"_s, u"选择小票打印机"_s, printFrame), 0, 0);
    printGrid->addWidget(printers_, 0, 1, 1, 3);
    printGrid->addWidget(label(u"标签5"_s, u"选择小票纸宽度"_s, printFrame), 1, 0);
    printGrid->addWidget(widths_, 1, 1);
    printGrid->addWidget(label(u"标签11"_s, u"毫米"_s, printFrame), 1, 2);
    printGrid->addWidget(label(u"标签10"_s, u"小票打印结尾行"_s, printFrame), 2, 0, Qt::AlignTop);
    printGrid->addWidget(footer_, 2, 1, 1, 3);
    printGrid->addWidget(label(u"标签7"_s, u"小票同时打印"_s, printFrame), 3, 0);
    printGrid->addWidget(copies_, 3, 1);
    printGrid->addWidget(label(u"标签8"_s, u"份"_s, printFrame), 3, 2);
    printGrid->addWidget(printing_, 3, 3);
    printGrid->setColumnStretch(3, 1);

    // Help.
    auto* helpFrame = platform::named<QGroupBox>(u"外形框4"_s, u"说明"_s, this);
    auto* help = platform::named<QPlainTextEdit>(u"说明编辑框"_s, helpFrame);
    help->setReadOnly(true);
    help->setPlainText(editText(kHelp));
    QPalette bluePalette = help->palette();
    bluePalette.setColor(QPalette::Text, Qt::blue);
    help->setPalette(bluePalette);
    auto* helpLayout = new QVBoxLayout(helpFrame);
    helpLayout->addWidget(help);

    save_ = platform::named<QPushButton>(u"保存超级按钮"_s, u"保存"_s, this);
    auto* test = platform::named<QPushButton>(u"测试打印小票超级按钮"_s, u"小票打印测试"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    // Push buttons in a QDialog are auto-default, so Enter in a line edit would press one of them.
    // With this off, Enter in the shop name neither saves nor prints.
    for (QPushButton* b : {save_, test, exit})
        b->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(shopFrame);
    left->addWidget(printFrame);
    auto* right = new QVBoxLayout;
    right->addWidget(helpFrame, 1);
    right->addWidget(save_);
    right->addWidget(test);
    right->addWidget(exit);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    connect(choose, &QToolButton::clicked, this, &ShopSettingsWindow::choosePicture);
    connect(save_, &QPushButton::clicked, this, &ShopSettingsWindow::save);
    connect(test, &QPushButton::clicked, this, &ShopSettingsWindow::testPrint);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // When the settings can't be read the fields show a default row, and saving is disabled so
    // that those defaults can't replace the stored settings. The test print and the exit button
    // still work.
    if (const store::Fetched<ShopSettingsRow> row = service_.read()) {
        fill(*row);
    } else {
        platform::say(row.message());
        fill(ShopSettingsRow{});
        save_->setEnabled(false);
    }
}

// Editing starts from here on both paths of the constructor, after the printer and width lists are
// filled, since both selections are looked up in those lists.
void ShopSettingsWindow::fill(const ShopSettingsRow& row) {
    shopName_->setText(row.shopName);
    scrollText_->setPlainText(editText(row.scrollText));
    picture_->setText(row.backgroundPicture);
    if (!row.printerName.isEmpty() && printers_->findText(row.printerName) < 0) {
        // A printer no longer installed stays chosen until the operator picks another, so
        // that saving other fields does not lose it.
        printers_->addItem(row.printerName);
    }
    // findText() gives -1 for a name that is not in the list, which leaves no printer selected.
    printers_->setCurrentIndex(printers_->findText(row.printerName));
    // A stored width that is not on offer gives -1, raised to 0, so the first width is selected. A
    // later save then passes that first width on.
    widths_->setCurrentIndex(std::max(0, widths_->findData(row.paperWidth)));
    footer_->setPlainText(editText(row.footer));
    copies_->setText(QString::number(row.copies));
    printing_->setChecked(row.printing);
}

ShopSettingsForm ShopSettingsWindow::form() const {
    ShopSettingsForm f;
    f.shopName = shopName_->text();
    f.scrollText = scrollText_->toPlainText();
    f.backgroundPicture = picture_->text();
    // No selection becomes an empty name, the same value that fill() treats as no printer chosen.
    f.printerName = printers_->currentIndex() >= 0 ? printers_->currentText() : QString();
    f.paperWidth = widths_->currentData().toInt();
    f.footer = footer_->toPlainText();
    f.copies = copies_->text();
    f.printing = printing_->isChecked();
    return f;
}

// Only the text field changes here; the path is stored with the next save. An empty path means no
// file was chosen and leaves the earlier picture in place.
void ShopSettingsWindow::choosePicture() {
    const QString path =
        platform::prompt().openFile(u"背景图片"_s, QString(), u"图片文件(*.bmp *.jpg *.gif)"_s);
    if (!path.isEmpty())
        picture_->setText(path);
}

// The service's message is shown for success and failure alike, and the window stays open so that
// the operator can correct a field and save again.
void ShopSettingsWindow::save() {
    platform::say(service_.save(form()).message());
}

// Prints with the printer and width now on screen, so a choice can be tried before it is saved.
// The footer and the number of copies are not passed on. A message appears only when printing
// fails.
void ShopSettingsWindow::testPrint() {
    const ShopSettingsForm f = form();
    const store::Result printed = printTestReceipt(f.printerName, f.paperWidth);
    if (!printed)
        platform::say(printed.message());
}

} // namespace counter
