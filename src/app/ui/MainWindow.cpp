#include "app/ui/MainWindow.h"

#include "access/Permissions.h"
#include "access/ui/LockWindow.h"
#include "access/ui/OperatorsWindow.h"
#include "access/ui/PasswordWindow.h"
#include "access/ui/PermissionGuard.h"
#include "app/StatusText.h"
#include "app/ui/AboutWindow.h"
#include "app/ui/Hooks.h"
#include "app/ui/Pictures.h"
#include "members/ui/CategoryWindow.h"
#include "platform/Desktop.h"
#include "platform/Prompt.h"
#include "store/Database.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

struct ToolButton {
    QString caption; // empty: separator
    QString command; // caption of the command it runs
    Picture picture;
};

const QList<ToolButton>& toolButtons() {
    static const QList<ToolButton> buttons = {
        {u"刷卡消费/增加积分"_s, u"增加积分"_s, Picture::AddPoints},
        {u"退/换货减积分"_s, u"退/换货减积分"_s, Picture::ReturnGoods},
        {u"积分兑换"_s, u"积分兑换"_s, Picture::Redeem},
        {u"会员管理"_s, u"新增修改会员信息"_s, Picture::Members},
        {u"会员查询"_s, u"会员信息查询"_s, Picture::MemberQuery},
        {u"生日提醒"_s, u"会员生日及客户流失提醒"_s, Picture::Birthday},
        {QString(), QString(), Picture::Help},
        {u"系统帮助"_s, u"帮助"_s, Picture::Help},
        {u"暂时离开"_s, u"暂时离开"_s, Picture::Lock},
        {u"退出"_s, u"退出系统"_s, Picture::Exit},
    };
    return buttons;
}

const MainWindow::Command* findCommand(const QString& caption) {
    for (const MainWindow::Command& c : MainWindow::commands())
        if (c.caption == caption)
            return &c;
    return nullptr;
}

QString resolvePicturePath(const platform::DataHome& home, const QString& named) {
    if (named.trimmed().isEmpty())
        return home.logoPath();
    const QString path = QDir::fromNativeSeparators(named.trimmed());
    return QFileInfo(path).isAbsolute() ? path : home.path(path);
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setObjectName(u"图片框1"_s);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PictureBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize scaled = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                       scaled);
    p.drawPixmap(target, picture_);
}

const QList<MainWindow::Command>& MainWindow::commands() {
    const QString system = u"系统设置(&U)"_s;
    const QString cards = u"会员卡管理(&P)"_s;
    const QString business = u"基本业务(&D)"_s;
    const QString reports = u"查询报表(&R)"_s;
    const QString gifts = u"礼品管理(&S)"_s;
    const QString sms = u"短信(&E)"_s;
    const QString help = u"帮助(&H)"_s;
    static const QList<Command> table = {
        {system, u"操作员及权限管理"_s, 1, &MainWindow::openOperators},
        {system, u"修改密码"_s, 0, &MainWindow::openPassword},
        {system, u"店铺名称及小票打印设置"_s, 2, nullptr},
        {system, QString(), 0, nullptr},
        {system, u"数据备份"_s, 3, nullptr},
        {system, u"数据恢复"_s, 4, nullptr},
        {system, u"数据恢复[自动备份的文件]"_s, 4, nullptr},
        {system, QString(), 0, nullptr},
        {system, u"积分手工清零"_s, 5, nullptr},
        {system, u"历史数据清理"_s, 6, nullptr},
        {system, u"数据初始化"_s, 7, nullptr},
        {system, u"退出系统"_s, 0, &MainWindow::exitProgram},
        {cards, u"会员卡类别自动升级及积分规则设置"_s, 8, nullptr},
        {cards, u"会员卡类别设置"_s, 9, &MainWindow::openCategories},
        {cards, u"新增修改会员信息"_s, 10, nullptr},
        {cards, u"会员信息查询"_s, 11, nullptr},
        {cards, u"全部会员信息"_s, 12, nullptr},
        {cards, u"会员卡口头挂失及取消"_s, 13, nullptr},
        {cards, u"会员卡正式挂失"_s, 14, nullptr},
        {business, u"增加积分"_s, 15, nullptr},
        {business, u"退/换货减积分"_s, 16, nullptr},
        {business, u"积分兑换"_s, 17, nullptr},
        {reports, u"会员积分增减历史记录"_s, 18, nullptr},
        {reports, u"会员消费记录"_s, 19, nullptr},
        {reports, u"口头挂失记录"_s, 20, nullptr},
        {reports, u"全部挂失记录"_s, 21, nullptr},
        {reports, u"会员生日及客户流失提醒"_s, 22, nullptr},
        {gifts, u"礼品入库"_s, 23, nullptr},
        {gifts, u"礼品库存查询"_s, 24, nullptr},
        {gifts, u"礼品入库历史记录"_s, 25, nullptr},
        {gifts, u"礼品使用历史记录"_s, 26, nullptr},
        {gifts, u"礼品库存警戒提醒"_s, 27, nullptr},
        {sms, u"Android短信猫"_s, 29, nullptr},
        {help, u"帮助"_s, 0, &MainWindow::showHelp},
        {help, QString(), 0, nullptr},
        {help, u"关于"_s, 0, &MainWindow::showAbout},
        // Toolbar only.
        {QString(), u"暂时离开"_s, 0, &MainWindow::lockProgram},
    };
    return table;
}

MainWindow::MainWindow(std::unique_ptr<store::Database> db, const platform::DataHome& home,
                       const ShopSettings& settings, QWidget* parent)
    : QMainWindow(parent), db_(std::move(db)), home_(home), settings_(settings) {
    setObjectName(u"主窗口"_s);
    setWindowTitle(mainCaption(settings_));
    resize(1024, 768);

    buildMenus();
    buildToolbar();
    pictureBox_ = new PictureBox(this);
    setCentralWidget(pictureBox_);
    loadPicture();
    buildStatusBar();
}

MainWindow::~MainWindow() {
    if (db_)
        db_->close();
}

void MainWindow::buildMenus() {
    QMenu* menu = nullptr;
    QString current;
    for (const Command& command : commands()) {
        if (command.menu.isEmpty())
            continue;
        if (menu == nullptr || command.menu != current) {
            current = command.menu;
            menu = menuBar()->addMenu(current);
            menu->setObjectName(current);
        }
        if (command.caption.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(command.caption);
        action->setObjectName(command.caption);
        connect(action, &QAction::triggered, this, [this, &command] { dispatch(command); });
    }
}

void MainWindow::buildToolbar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(u"工具条1"_s);
    bar->setWindowTitle(u"工具条1"_s);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(48, 48));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, bar);
    for (const ToolButton& button : toolButtons()) {
        if (button.caption.isEmpty()) {
            bar->addSeparator();
            continue;
        }
        const Command* command = findCommand(button.command);
        Q_ASSERT(command != nullptr);
        QAction* action = bar->addAction(QIcon(picture(button.picture, 48)), button.caption);
        connect(action, &QAction::triggered, this, [this, command] { dispatch(*command); });
    }
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"状态条1"_s);
    bar->setSizeGripEnabled(true);

    operatorPanel_ = new QLabel(bar);
    operatorPanel_->setObjectName(u"操作员面板"_s);
    operatorPanel_->setFixedWidth(150);
    bar->addWidget(operatorPanel_);

    marqueeFrame_ = new QFrame(bar);
    marqueeFrame_->setObjectName(u"外形框1"_s);
    marqueeFrame_->setFixedWidth(400);
    marqueeFrame_->setFrameShape(QFrame::NoFrame);
    marqueeLabel_ = new QLabel(settings_.scrollText, marqueeFrame_);
    marqueeLabel_->setObjectName(u"移动标签"_s);
    QPalette red = marqueeLabel_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    marqueeLabel_->setPalette(red);
    marqueeLabel_->adjustSize();
    marqueeLabel_->move(400, 0);
    bar->addWidget(marqueeFrame_);

    clockPanel_ = new QLabel(bar);
    clockPanel_->setObjectName(u"时钟面板"_s);
    clockPanel_->setFixedWidth(300);
    bar->addWidget(clockPanel_);
    marqueeFrame_->setFixedHeight(clockPanel_->sizeHint().height());

    clockTimer_ = new QTimer(this);
    clockTimer_->setObjectName(u"时钟1"_s);
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &MainWindow::tickClock);
    clockTimer_->start();
    tickClock();

    marqueeTimer_ = new QTimer(this);
    marqueeTimer_->setObjectName(u"时钟2"_s);
    marqueeTimer_->setInterval(20);
    connect(marqueeTimer_, &QTimer::timeout, this, &MainWindow::tickMarquee);
    marqueeTimer_->start();
}

void MainWindow::loadPicture() {
    // A missing or unreadable picture leaves the box empty without a word.
    QImageReader reader(resolvePicturePath(home_, settings_.backgroundPicture));
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    pictureBox_->setPicture(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void MainWindow::tickClock() {
    clockPanel_->setText(clockText(QDateTime::currentDateTime()));
}

void MainWindow::tickMarquee() {
    const int frameHeight = marqueeFrame_->height();
    const int y = (frameHeight - marqueeLabel_->height()) / 2;
    marqueeLabel_->move(
        nextMarqueeX(marqueeLabel_->x(), marqueeLabel_->width(), marqueeFrame_->width()), y);
}

void MainWindow::setOperator(const QString& name) {
    operator_ = name;
    operatorPanel_->setText(u" 操作员："_s + name);
}

store::Session MainWindow::session() const {
    store::Session s;
    s.db = db_.get();
    s.operatorName = operator_;
    s.home = home_;
    return s;
}

void MainWindow::dispatch(const Command& command) {
    if (command.permission != 0 && !auth::checkPermission(session(), command.permission, this))
        return;
    if (command.handler != nullptr)
        (this->*command.handler)();
}

void MainWindow::openOperators() {
    auth::OperatorsWindow(session(), this).exec();
}

void MainWindow::openPassword() {
    auth::PasswordWindow(session(), this).exec();
}

void MainWindow::openCategories() {
    members::CategoryWindow(session(), this).exec();
}

void MainWindow::lockProgram() {
    auth::LockWindow(session(), this).exec();
}

void MainWindow::showHelp() {
    const QString path = home_.helpPath();
    if (QFileInfo(path).isFile())
        platform::desktop().openFile(path);
    else
        platform::say(u"帮助文件未找到!"_s);
}

void MainWindow::showAbout() {
    AboutWindow(this).exec();
}

void MainWindow::exitProgram() {
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!platform::ask(u"确定要退出本系统吗？"_s, u"询问"_s)) {
        event->ignore();
        return;
    }
    if (db_ && db_->isOpen() && auth::hasPermission(*db_, operator_, 3))
        offerAutomaticBackup(session(), this);
    clockTimer_->stop();
    marqueeTimer_->stop();
    event->accept();
}

} // namespace app
