// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/ui/Pages.h"

#include <QFile>
#include <QHash>
#include <QTextDocument>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace help {

// Keeps the table of help pages and finds a page by its name, by a window or by searched words.
// The short page name is the key throughout: pageFile and pageUrl turn it into the two forms of a
// resource address, and pageName turns the address back. For F1, pageForF1 asks pageForWindow for
// one window after another, which looks the objectName and the caption up in a second table. The
// search reads each page through pageText, which keeps the plain text after the first reading.
// That store has no lock, so searching belongs on one thread.
const QList<Page>& pages() {
    static const QList<Page> all{
        {u"index"_s, u"帮助目录"_s, u"开始"_s},
        {u"usage"_s, u"如何使用帮助"_s, u"开始"_s},
        {u"main"_s, u"主窗口、菜单与工具条"_s, u"开始"_s},
        {u"login"_s, u"系统登录与暂时离开"_s, u"开始"_s},
        {u"password"_s, u"修改密码"_s, u"开始"_s},
        {u"purchase"_s, u"刷卡消费/增加积分"_s, u"基本业务"_s},
        {u"return"_s, u"退/换货减积分"_s, u"基本业务"_s},
        {u"redemption"_s, u"积分兑换"_s, u"基本业务"_s},
        {u"stored-value"_s, u"会员充值与储值"_s, u"基本业务"_s},
        {u"count-cards"_s, u"计次卡"_s, u"基本业务"_s},
        {u"members"_s, u"新增修改会员信息"_s, u"会员卡管理"_s},
        {u"member-import"_s, u"从Excel导入会员"_s, u"会员卡管理"_s},
        {u"member-query"_s, u"会员信息查询"_s, u"会员卡管理"_s},
        {u"all-members"_s, u"全部会员信息"_s, u"会员卡管理"_s},
        {u"categories"_s, u"会员卡类别设置"_s, u"会员卡管理"_s},
        {u"level-rules"_s, u"卡类别自动升级及积分规则"_s, u"会员卡管理"_s},
        {u"verbal-loss"_s, u"会员卡口头挂失及取消"_s, u"会员卡管理"_s},
        {u"formal-loss"_s, u"会员卡正式挂失与补卡"_s, u"会员卡管理"_s},
        {u"points-history"_s, u"会员积分增减历史记录"_s, u"查询报表"_s},
        {u"consumption"_s, u"会员消费记录"_s, u"查询报表"_s},
        {u"loss-records"_s, u"口头挂失记录与全部挂失记录"_s, u"查询报表"_s},
        {u"reminders"_s, u"会员生日及客户流失提醒"_s, u"查询报表"_s},
        {u"wallet-lists"_s, u"储值及计次卡记录"_s, u"查询报表"_s},
        {u"dashboard"_s, u"经营看板"_s, u"查询报表"_s},
        {u"lists"_s, u"列表、选择显示列与导出Excel"_s, u"查询报表"_s},
        {u"stock-in"_s, u"礼品入库"_s, u"礼品管理"_s},
        {u"stock-query"_s, u"礼品库存查询"_s, u"礼品管理"_s},
        {u"stock-warning"_s, u"礼品库存警戒提醒"_s, u"礼品管理"_s},
        {u"gift-histories"_s, u"礼品入库与使用历史记录"_s, u"礼品管理"_s},
        {u"messages"_s, u"Android短信猫"_s, u"短信"_s},
        {u"operators"_s, u"操作员及权限管理"_s, u"系统设置"_s},
        {u"shop-settings"_s, u"店铺名称及小票打印设置"_s, u"系统设置"_s},
        {u"backup"_s, u"数据备份与数据恢复"_s, u"系统设置"_s},
        {u"clearing"_s, u"积分手工清零"_s, u"系统设置"_s},
        {u"cleanup"_s, u"历史数据清理与压缩"_s, u"系统设置"_s},
        {u"initialisation"_s, u"数据初始化"_s, u"系统设置"_s},
        {u"audit-log"_s, u"操作日志"_s, u"系统设置"_s},
        {u"about"_s, u"关于"_s, u"帮助"_s},
    };
    return all;
}

namespace {

// A window's objectName or caption and its page. A caption ending in "*" names the
// windows whose caption starts with the rest (the export window adds the list's title).
const QHash<QString, QString>& windowPages() {
    // The keys must match the objectName or caption of the windows letter for letter: after a
    // renaming, F1 no longer finds the entry and goes on to the window beneath or to the index.
    // Each value is a page name from pages().
    static const QHash<QString, QString> table{
        {u"主窗口"_s, u"main"_s},
        {u"系统登录"_s, u"login"_s},
        {u"锁定系统"_s, u"login"_s},
        {u"修改口令"_s, u"password"_s},
        {u"操作员管理"_s, u"operators"_s},
        {u"权限提示"_s, u"operators"_s},
        {u"店铺名称及小票打印设置"_s, u"shop-settings"_s},
        {u"卡类别自动升级及积分规则设置"_s, u"level-rules"_s},
        {u"购物或换货增加积分"_s, u"purchase"_s},
        {u"退货或换货减积分"_s, u"return"_s},
        {u"积分兑换"_s, u"redemption"_s},
        {u"选择礼品"_s, u"redemption"_s},
        {u"会员卡类别设置"_s, u"categories"_s},
        {u"修改卡类别"_s, u"categories"_s},
        {u"新增/修改会员信息"_s, u"members"_s},
        {u"会员信息"_s, u"members"_s},
        {u"数据导入"_s, u"member-import"_s},
        {u"会员查询"_s, u"member-query"_s},
        {u"全部会员信息"_s, u"all-members"_s},
        {u"会员卡口头挂失与取消口头挂失"_s, u"verbal-loss"_s},
        {u"会员卡正式挂失"_s, u"formal-loss"_s},
        {u"口头挂失记录"_s, u"loss-records"_s},
        {u"全部挂失历史记录"_s, u"loss-records"_s},
        {u"会员积分增减历史记录"_s, u"points-history"_s},
        {u"会员消费记录"_s, u"consumption"_s},
        {u"会员生日/流失客户提醒"_s, u"reminders"_s},
        {u"选择显示列"_s, u"lists"_s},
        {u"导出Excel*"_s, u"lists"_s},
        {u"礼品入库"_s, u"stock-in"_s},
        {u"礼品库存查询"_s, u"stock-query"_s},
        {u"礼品库存警戒提醒"_s, u"stock-warning"_s},
        {u"礼品入库历史记录"_s, u"gift-histories"_s},
        {u"礼品使用历史记录"_s, u"gift-histories"_s},
        {u"Android短信猫"_s, u"messages"_s},
        {u"历史数据清理"_s, u"cleanup"_s},
        {u"备份提示"_s, u"backup"_s},
        // The file dialogs of the backup and the restores, which have no window of their own.
        {u"数据备份"_s, u"backup"_s},
        {u"数据恢复"_s, u"backup"_s},
        {u"数据恢复[自动备份的文件]"_s, u"backup"_s},
        {u"会员充值"_s, u"stored-value"_s},
        {u"储值退款"_s, u"stored-value"_s},
        {u"设置支付密码"_s, u"stored-value"_s},
        {u"储值手工调整"_s, u"stored-value"_s},
        {u"充值赠送规则设置"_s, u"stored-value"_s},
        {u"计次卡售卡及消费"_s, u"count-cards"_s},
        {u"计次卡项目设置"_s, u"count-cards"_s},
        {u"储值明细"_s, u"wallet-lists"_s},
        {u"充值记录"_s, u"wallet-lists"_s},
        {u"储值消费记录"_s, u"wallet-lists"_s},
        {u"计次卡售卡记录"_s, u"wallet-lists"_s},
        {u"计次卡消费记录"_s, u"wallet-lists"_s},
        {u"储值及计次卡负债"_s, u"wallet-lists"_s},
        {u"经营看板"_s, u"dashboard"_s},
        {u"操作日志"_s, u"audit-log"_s},
        {u"关于"_s, u"about"_s},
        {u"帮助窗口"_s, u"usage"_s},
    };
    return table;
}

QString lookUp(const QString& key) {
    // A widget without an objectName or caption comes here with an empty key.
    if (key.isEmpty())
        return {};
    const QHash<QString, QString>& table = windowPages();
    if (const auto found = table.constFind(key); found != table.constEnd())
        return *found;
    // Reached only when no key matches exactly. The star is cut off before comparing: a caption
    // "导出Excel 会员" starts with "导出Excel" and gives "lists". A hash has no fixed order, so if two
    // starred keys ever fitted the same caption, either could win; at present there is one.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        if (it.key().endsWith(u'*') && key.startsWith(it.key().chopped(1)))
            return it.value();
    return {};
}

} // namespace

QString pageFile(const QString& name) {
    return u":/help/pages/"_s + name + u".html"_s;
}

// The same file as pageFile names, in the form a QUrl needs: QFile reads ":/...", the text browser
// "qrc:/...".
QUrl pageUrl(const QString& name) {
    return QUrl(u"qrc:/help/pages/"_s + name + u".html"_s);
}

QString pageName(const QUrl& url) {
    // The path leaves out a fragment, so a link to a place within a page still gives the page's
    // name.
    const QString path = url.path();
    if (url.scheme() != u"qrc"_s || !path.startsWith(u"/help/pages/"_s) ||
        !path.endsWith(u".html"_s))
        return {};
    // 12 is the length of "/help/pages/" and 5 that of ".html": "/help/pages/usage.html" becomes
    // "usage.html" and then "usage". Both numbers change with the folder or the ending.
    return path.mid(12).chopped(5);
}

// Asks for the file among the resources, not for an entry in pages(): a listed page whose file is
// absent counts as missing.
bool pageExists(const QString& name) {
    return !name.isEmpty() && QFile::exists(pageFile(name));
}

QString pageForWindow(const QWidget* window) {
    if (window == nullptr)
        return {};
    const QString byName = lookUp(window->objectName());
    // The objectName goes first; the caption is tried only when the name is unset or unknown to
    // the table.
    return byName.isEmpty() ? lookUp(window->windowTitle()) : byName;
}

QString pageForF1(const QWidget* window) {
    // Each step goes from a window to its parent widget and up to the window holding that, until a
    // page is found or no parent is left. A message box with no entry of its own over "会员充值" thus
    // gives "stored-value".
    for (const QWidget* w = window; w != nullptr;
         w = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr) {
        const QString page = pageForWindow(w);
        if (!page.isEmpty())
            return page;
    }
    return QString::fromUtf16(kIndexPage);
}

QString pageText(const QString& name) {
    static QHash<QString, QString> texts;
    if (const auto found = texts.constFind(name); found != texts.constEnd())
        return *found;
    // A page that cannot be read gives empty text and is not stored, so the next call tries again.
    QFile file(pageFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The document is used only to strip the markup, so a search never matches tags or attributes.
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    const QString text = document.toPlainText();
    texts.insert(name, text);
    return text;
}

QStringList search(const QString& words) {
    // Runs of spaces collapse first: "  储值   退款 " gives two words. Blank input gives none and
    // returns no hits, where the loop below would otherwise accept every page.
    const QStringList wanted = words.simplified().split(u' ', Qt::SkipEmptyParts);
    QStringList hits;
    if (wanted.isEmpty())
        return hits;
    for (const Page& page : pages()) {
        // The index only repeats the titles.
        if (page.name == QString::fromUtf16(kIndexPage))
            continue;
        // The line break keeps a word from matching across the end of the title and the start of
        // the text.
        const QString text = page.title + u'\n' + pageText(page.name);
        bool all = true;
        for (const QString& word : wanted)
            all = all && text.contains(word, Qt::CaseInsensitive);
        if (all)
            hits << page.name;
    }
    return hits;
}

} // namespace help
