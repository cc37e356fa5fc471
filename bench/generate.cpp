// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-generate: fills a new data home with the reference data set of the benchmarks.
//
//   hyjf-generate --home DIR [--members N] [--history N] [--goods N] [--gifts N]
//                 [--usage N] [--balances N] [--count-cards N] [--keep-indexes]
//   hyjf-generate --home DIR --wallet [--balances N] [--count-cards N]
//
// Defaults: 1,000,000 members and, per member, 10 points-history rows, 3 goods lines and
// 0.2 gift-usage rows; 1,000 gifts; stored value for one member in ten and a count card for
// one in twenty. The content is deterministic (fixed seed). --wallet adds the stored value
// and count cards to a set made before they existed.
//
// The history is made in time order, day by day, the way a shop writes it: purchases
// (some with goods lines and a commission for the referrer), returns, gift and cash
// redemptions. Every card's points in hy equal the sum of its history, and a card's
// category follows its points through the category ranges.

#include "GenerateWallet.h"
#include "platform/DataHome.h"
#include "platform/Rng.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Schema.h"
#include "store/Summary.h"
#include "store/Upgrade.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
using platform::Rng;

// ---------------------------------------------------------------------------------------
// Content tables.

// Common surnames with their share in per mille (张 about 7%, as in the population).
struct Weighted {
    const char16_t* text;
    // Number of slots the name gets in surnameTable_, so its chance is this weight over the sum of
    // the weights. The sum need not be exactly 1000, because makeMembers draws over the size of
    // the table it has built.
    int weight;
};
const Weighted surnames[] = {
    {u"王", 72},  {u"李", 71},  {u"张", 70},  {u"刘", 54},  {u"陈", 46}, {u"杨", 31}, {u"黄", 25},
    {u"赵", 23},  {u"吴", 21},  {u"周", 20},  {u"徐", 15},  {u"孙", 15}, {u"马", 13}, {u"朱", 13},
    {u"胡", 12},  {u"郭", 11},  {u"何", 11},  {u"高", 10},  {u"林", 10}, {u"罗", 9},  {u"郑", 9},
    {u"梁", 9},   {u"谢", 8},   {u"宋", 7},   {u"唐", 7},   {u"许", 6},  {u"韩", 6},  {u"冯", 6},
    {u"邓", 6},   {u"曹", 5},   {u"彭", 5},   {u"曾", 5},   {u"肖", 5},  {u"田", 4},  {u"董", 4},
    {u"袁", 4},   {u"潘", 4},   {u"于", 4},   {u"蒋", 4},   {u"蔡", 4},  {u"余", 4},  {u"杜", 4},
    {u"叶", 4},   {u"程", 3},   {u"苏", 3},   {u"魏", 3},   {u"吕", 3},  {u"丁", 3},  {u"任", 3},
    {u"沈", 3},   {u"姚", 3},   {u"卢", 3},   {u"姜", 3},   {u"崔", 3},  {u"钟", 3},  {u"谭", 3},
    {u"陆", 3},   {u"汪", 3},   {u"范", 3},   {u"金", 3},   {u"石", 3},  {u"廖", 3},  {u"贾", 2},
    {u"夏", 2},   {u"韦", 2},   {u"付", 2},   {u"方", 2},   {u"白", 2},  {u"邹", 2},  {u"孟", 2},
    {u"熊", 2},   {u"秦", 2},   {u"邱", 2},   {u"江", 2},   {u"尹", 2},  {u"薛", 2},  {u"闫", 2},
    {u"段", 2},   {u"雷", 2},   {u"侯", 2},   {u"龙", 2},   {u"史", 2},  {u"陶", 2},  {u"黎", 2},
    {u"贺", 2},   {u"顾", 2},   {u"毛", 2},   {u"郝", 2},   {u"龚", 2},  {u"邵", 2},  {u"万", 2},
    {u"钱", 2},   {u"严", 2},   {u"覃", 2},   {u"武", 2},   {u"戴", 2},  {u"莫", 2},  {u"孔", 2},
    {u"欧阳", 1}, {u"司马", 1}, {u"诸葛", 1}, {u"上官", 1}, {u"傅", 3},  {u"齐", 3},  {u"康", 3},
    {u"伍", 3},   {u"卜", 3},   {u"穆", 3},   {u"萧", 3},   {u"祁", 3},  {u"米", 3},  {u"贝", 3},
    {u"臧", 3},   {u"庞", 3},   {u"纪", 3},   {u"舒", 3},   {u"屈", 3},  {u"项", 3},  {u"祝", 3},
    {u"阮", 3},   {u"蓝", 3},   {u"闵", 3},   {u"席", 3},   {u"季", 3},  {u"路", 3},  {u"娄", 3},
    {u"童", 3},   {u"颜", 3},   {u"梅", 3},   {u"盛", 3},   {u"骆", 3},  {u"樊", 3},  {u"凌", 3},
    {u"霍", 3},   {u"虞", 3},   {u"柯", 3},   {u"管", 3},   {u"房", 3},  {u"裘", 3},  {u"缪", 3},
    {u"解", 3},   {u"应", 3},   {u"宗", 3},   {u"宣", 3},   {u"郁", 3},  {u"单", 3},  {u"洪", 3},
    {u"包", 3},   {u"左", 3},   {u"吉", 3},   {u"邢", 3},   {u"裴", 3},  {u"荣", 3},  {u"翁", 3},
    {u"惠", 3},   {u"甄", 3},   {u"曲", 3},   {u"封", 3},   {u"储", 3},  {u"靳", 3},  {u"焦", 3},
    {u"车", 3},   {u"全", 3},   {u"甘", 3},   {u"温", 3},   {u"庄", 3},
};
// Must stay as long as femaleGiven (both have 48 entries): makeMembers takes the count from this
// table for either sex and binds a reference to one of the two arrays, which works only while
// their types are the same.
const char16_t* const maleGiven[] = {
    u"伟", u"强", u"磊", u"军", u"洋", u"勇", u"杰", u"涛", u"明", u"超", u"刚", u"平",
    u"辉", u"鹏", u"华", u"飞", u"鑫", u"波", u"斌", u"宇", u"浩", u"凯", u"健", u"俊",
    u"帆", u"帅", u"旭", u"宁", u"龙", u"林", u"阳", u"建", u"亮", u"成", u"峰", u"志",
    u"国", u"文", u"东", u"海", u"春", u"德", u"永", u"新", u"光", u"福", u"庆", u"晨"};
const char16_t* const femaleGiven[] = {
    u"芳", u"娜", u"敏", u"静", u"丽", u"艳", u"娟", u"霞", u"秀", u"玲", u"英", u"丹",
    u"萍", u"红", u"燕", u"兰", u"婷", u"雪", u"琳", u"晶", u"颖", u"倩", u"洁", u"慧",
    u"莉", u"梅", u"琴", u"云", u"月", u"佳", u"欣", u"悦", u"怡", u"菲", u"露", u"琪",
    u"凤", u"桂", u"玉", u"珍", u"淑", u"惠", u"美", u"雅", u"思", u"梦", u"晓", u"春"};

// A member's address, area code and identity number region come from the same row, so the three
// agree with each other.
struct City {
    const char16_t* name;
    // All four must be filled in, because writeMembers picks one with an index below 4 and passes
    // it on without a null check.
    const char16_t* districts[4];
    const char16_t* areaCode;
    const char* idRegion; // first six digits of identity numbers issued there
};
const City cities[] = {
    {u"北京市", {u"朝阳区", u"海淀区", u"东城区", u"丰台区"}, u"010", "110105"},
    {u"上海市", {u"浦东新区", u"徐汇区", u"静安区", u"闵行区"}, u"021", "310115"},
    {u"广州市", {u"天河区", u"越秀区", u"海珠区", u"白云区"}, u"020", "440106"},
    {u"深圳市", {u"南山区", u"福田区", u"罗湖区", u"宝安区"}, u"0755", "440305"},
    {u"杭州市", {u"西湖区", u"上城区", u"拱墅区", u"滨江区"}, u"0571", "330106"},
    {u"南京市", {u"鼓楼区", u"玄武区", u"秦淮区", u"建邺区"}, u"025", "320106"},
    {u"成都市", {u"武侯区", u"锦江区", u"青羊区", u"成华区"}, u"028", "510107"},
    {u"武汉市", {u"武昌区", u"江汉区", u"洪山区", u"江岸区"}, u"027", "420106"},
    {u"西安市", {u"雁塔区", u"碑林区", u"新城区", u"莲湖区"}, u"029", "610113"},
    {u"济南市", {u"历下区", u"市中区", u"槐荫区", u"天桥区"}, u"0531", "370102"},
    {u"重庆市", {u"渝中区", u"江北区", u"南岸区", u"沙坪坝区"}, u"023", "500103"},
    {u"长沙市", {u"岳麓区", u"芙蓉区", u"天心区", u"开福区"}, u"0731", "430104"},
};
const char16_t* const roads[] = {u"人民路", u"解放路", u"中山路", u"建设路", u"和平路",
                                 u"新华路", u"文化路", u"胜利路", u"长江路", u"黄河路",
                                 u"光明街", u"幸福街", u"朝阳路", u"青年路", u"学府路"};
const char* const mobilePrefixes[] = {"130", "131", "132", "133", "135", "136", "137",
                                      "138", "139", "150", "151", "152", "155", "156",
                                      "157", "158", "159", "176", "177", "180", "181",
                                      "182", "183", "185", "186", "187", "188", "189"};
const char16_t* const remarks[] = {u"老顾客",         u"喜欢红酒",   u"需要送货上门",
                                   u"公司团购联系人", u"只在周末来", u"电话联系前先发短信"};

struct Goods {
    const char16_t* name;
    int minFen;
    int maxFen;
};
const Goods goodsList[] = {
    {u"纯牛奶", 300, 6500},     {u"全麦面包", 800, 2500},   {u"大米5kg", 3500, 8900},
    {u"食用油5L", 5900, 13900}, {u"洗衣液", 1990, 5990},    {u"卷纸", 1590, 4590},
    {u"牙膏", 890, 3290},       {u"洗发水", 2990, 8990},    {u"苹果", 590, 3990},
    {u"鸡蛋", 990, 2990},       {u"矿泉水", 200, 3600},     {u"酸奶", 490, 2990},
    {u"茶叶", 5800, 59800},     {u"白酒", 6800, 158000},    {u"红酒", 5900, 69800},
    {u"巧克力", 1290, 9900},    {u"坚果礼盒", 9800, 29800}, {u"毛巾", 990, 3990},
    {u"保温杯", 4900, 19900},   {u"运动鞋", 19900, 89900},  {u"T恤", 4900, 19900},
    {u"衬衫", 9900, 39900},     {u"儿童玩具", 2900, 29900}, {u"护手霜", 1590, 6900},
    {u"面膜", 2900, 19900},     {u"电池", 990, 3990},       {u"咖啡", 3900, 15900},
    {u"饼干", 590, 2990},       {u"方便面", 450, 3600},     {u"猪肉", 1500, 9000},
};

struct GiftKind {
    const char16_t* name;
    const char16_t* unit;
};
// The names differ from row to row. makeGifts relies on that when it crosses 32 kinds, 8 colours
// and 5 styles into 1,280 distinct gift names.
const GiftKind giftKinds[] = {
    {u"毛巾", u"条"},     {u"雨伞", u"把"},       {u"保温杯", u"个"},   {u"洗衣液", u"瓶"},
    {u"食用油", u"桶"},   {u"大米", u"袋"},       {u"电饭煲", u"台"},   {u"台灯", u"台"},
    {u"购物袋", u"个"},   {u"钥匙扣", u"个"},     {u"抽纸", u"提"},     {u"牙膏套装", u"套"},
    {u"不粘锅", u"个"},   {u"床上四件套", u"套"}, {u"电热水壶", u"台"}, {u"榨汁机", u"台"},
    {u"蓝牙音箱", u"台"}, {u"充电宝", u"个"},     {u"行李箱", u"个"},   {u"玻璃杯", u"个"},
    {u"陶瓷碗", u"套"},   {u"筷子套装", u"套"},   {u"围裙", u"条"},     {u"拖鞋", u"双"},
    {u"靠枕", u"个"},     {u"毛毯", u"条"},       {u"收纳盒", u"个"},   {u"电吹风", u"台"},
    {u"剃须刀", u"台"},   {u"手电筒", u"个"},     {u"茶具", u"套"},     {u"咖啡杯", u"个"}};
const char16_t* const giftColours[] = {u"红", u"蓝", u"白", u"黑", u"灰", u"粉", u"绿", u"金"};
const char16_t* const giftStyles[] = {u"经典款", u"大号", u"小号", u"豪华版", u"礼盒装"};

// Points are kept as whole hundredths and money as whole fen while the set is generated. They
// become doubles only when a row is bound, so running balances pick up no rounding error.
struct Category {
    const char16_t* name;
    int jfblFen; // money per point, in fen
    bool gifts;
    bool cash;
    qint64 lowCents; // xx, in hundredths of a point
    // Inclusive upper end, one hundredth below the next row's lowCents. It only feeds the column
    // sx; categoryOf decides by lowCents alone.
    qint64 highCents;
};
// Must stay in ascending order of lowCents without gaps, since categoryOf takes the first match
// from the top. The ranges are 0 to 1,999.99 points, 2,000 to 9,999.99, 10,000 to 49,999.99, and
// 50,000 upwards.
const Category categories[] = {
    {u"普通卡", 100, true, false, 0, 199999},
    {u"银卡", 80, true, true, 200000, 999999},
    {u"金卡", 50, true, true, 1000000, 4999999},
    {u"钻石卡", 50, true, true, 5000000, 9999999999},
};
constexpr int categoryCount = int(std::size(categories));

// Searches from the highest category down and takes the first whose lower limit is reached: 200000
// (2,000.00 points) gives index 1, 199999 gives index 0.
int categoryOf(qint64 cents) {
    for (int c = categoryCount - 1; c > 0; --c)
        if (cents >= categories[c].lowCents)
            return c;
    // The first category is the fallback and its own lower limit is not tested, so a valid index
    // comes back for any balance.
    return 0;
}

// Needs a zero-terminated string, because fromUtf16 is given no length.
QString str(const char16_t* s) {
    return QString::fromUtf16(s);
}

// ---------------------------------------------------------------------------------------

struct Options {
    QString home;
    qint64 members = 1'000'000;
    // -1 means "not given". parseCount refuses negative numbers, so an explicit 0 stays distinct
    // from it. main replaces it here, in goods and in usage with a figure derived from members.
    qint64 history = -1;
    qint64 goods = -1;
    qint64 gifts = 1000;
    qint64 usage = -1;
    // Unlike history, goods and usage, a -1 here or in countCards is not replaced by main but
    // handed to addWalletShare as it is.
    qint64 balances = -1;
    qint64 countCards = -1;
    bool keepIndexes = false;
    bool walletOnly = false;  // add stored value and count cards to an existing set
    bool upgradeOnly = false; // bring an existing set to the current schema, nothing else
};

// The index in members_ is the member's identity during generation: referrer refers to it, the
// card number is computed from it, and joinDay never falls as it rises. Sorting or removing
// entries would break all three.
struct Member {
    QString card;
    QString name;
    bool male = true;
    int joinDay = 0; // Julian day of qyrq
    // One day after historyEnd for members who keep coming, so the test in pickMember needs no
    // special case for them.
    int lastDay = 0; // after this day the member no longer comes
    // Index in members_, or -1 for none. It is always lower than the member's own index, so nobody
    // refers himself and the referrer joined no later.
    int referrer = -1;
    // Commission in percent of the points of a purchase: 5 or 10 with a referrer, 0 without one.
    int tcbl = 0;
    // Changed together with each lsjl row written for the card, and written to hy at the end. A
    // new kind of history row must update it too, or the balance and the history drift apart.
    qint64 cents = 0; // current points, hundredths
};

struct Gift {
    QString name;
    QString unit;
    qint64 cents; // xyjf
    // Pieces handed out during the history. writeGifts adds them to the remaining stock to get the
    // quantity once stocked in.
    qint64 used = 0;
};

// The first 15% of the members join between firstJoin and this day and the others from here to
// historyEnd, so there are customers from the first day on.
const QDate historyStart(2019, 1, 1);
const QDate historyEnd(2025, 6, 30);
const QDate firstJoin(2015, 3, 1);

// Inserts in large transactions, counting rows across all tables.
class Loader {
public:
    // Opens a transaction at once, so create a Loader only after work that must not run inside
    // one.
    explicit Loader(store::Database& db) : db_(db) { begin(); }
    // Covers an early return with a transaction still open; after commit() the pointer is null and
    // the delete does nothing.
    ~Loader() { delete tx_; }

    // Runs any writing statement, not just inserts: writeCategoriesAndCounters sends updates
    // through it. A failure ends the process with exit code 2, so callers have no result to check.
    void insert(const QString& sql, const store::Values& values) {
        if (!db_.execute(sql, values)) {
            std::fprintf(stderr, "insert failed: %s\n%s\n", qPrintable(db_.lastError()),
                         qPrintable(sql));
            std::exit(2);
        }
        // The 50,000 statements of a batch are counted over all tables, so a batch can end between
        // the rows of one document. That is acceptable because a half-made set is not kept.
        if (++pending_ >= batch_) {
            commit();
            begin();
        }
    }
    // Leaves no transaction open, so begin() must come before the next insert. Calling it twice
    // does no harm, since the second call finds a null pointer.
    void commit() {
        if (tx_ != nullptr && !tx_->commit()) {
            std::fprintf(stderr, "commit failed: %s\n", qPrintable(db_.lastError()));
            std::exit(2);
        }
        delete tx_;
        tx_ = nullptr;
        pending_ = 0;
    }
    // Overwrites tx_ without deleting it, so it may only be called while tx_ is null: in the
    // constructor or after commit().
    void begin() { tx_ = new store::Transaction(db_); }

private:
    store::Database& db_;
    // Owned by the Loader; null between commit() and begin().
    store::Transaction* tx_ = nullptr;
    qint64 pending_ = 0;
    const qint64 batch_ = 50'000;
};

const QString insertLsjl = QStringLiteral(
    "insert into lsjl(dh,hykh,hyxm,dhlp,fxj,zjjf,zjyy,sj,jsr) values(?,?,?,?,?,?,?,?,?)");
const QString insertXfjl =
    QStringLiteral("insert into xfjl(dh,hykh,hyxm,sp,xfjer,zjyy,sj,jsr) values(?,?,?,?,?,?,?,?)");
const QString insertLpsy =
    QStringLiteral("insert into lpsy(dh,hykh,hyxm,lpmc,dw,sl,rq,jsr) values(?,?,?,?,?,?,?,?)");

// Builds members and gifts in memory, plays the history over them day by day, and writes them out
// last, when balances and gift usage are final. All steps but writeMembers' personal data draw
// mainly from the one generator rng_, so an added, removed or moved draw changes the content that
// follows it.
class Generator {
public:
    // Keeps a reference to the options, so they must outlive the generator and have their defaults
    // filled in before run().
    Generator(store::Database& db, const Options& o) : db_(db), o_(o), rng_(20240601) {}

    bool run();

private:
    void makeMembers();
    void makeGifts();
    void makeHistory();
    void writeMembers();
    void writeGifts();
    void writeCategoriesAndCounters();
    int eligibleOn(int day) const; // members whose card is in use on that day
    // Returns -1 only when nobody has joined by that day.
    int pickMember(int day);
    QString nextDocument(bool cash);

    void purchase(const QString& sj, int m);
    void giveBack(const QString& sj, int m);
    // A false result means that nothing was written and no document number was used, so the caller
    // can turn the visit into a purchase. The same holds for redeemCash.
    bool redeemGifts(const QString& sj, const QString& date, int m);
    bool redeemCash(const QString& sj, int m);
    void goodsLines(const QString& dh, const QString& sj, int m, const QString& reason,
                    qint64 totalFen, int lines);

    store::Database& db_;
    const Options& o_;
    Rng rng_;
    // Points to the Loader local to run() and is null outside its writing phases; makeMembers and
    // makeGifts run before it is set and must not insert.
    Loader* load_ = nullptr;
    std::vector<Member> members_;
    std::vector<Gift> gifts_; // ascending xyjf
    std::vector<int> surnameTable_;
    // Rows written so far. They steer the rest of the run, since the chances of goods lines and
    // gift redemptions are worked out from what is still missing.
    qint64 lsjlRows_ = 0, xfjlRows_ = 0, lpsyRows_ = 0;
    qint64 saleCounter_ = 0, cashCounter_ = 0;
    // Refreshed before each event and never below 1, because purchase and makeHistory divide by
    // it.
    qint64 eventsLeftEstimate_ = 1;
    const QString admin_ = QStringLiteral("Admin");
    const QString purchaseReason_ = QStringLiteral("购物消费");
    const QString returnReason_ = QStringLiteral("退货减积分");
    const QString redeemReason_ = QStringLiteral("兑换积分");
    const QString commissionPrefix_ = QStringLiteral("消费提成,来源卡号:");
};

// Counts the members who joined on or before the day, which are exactly the indexes 0 to result -
// 1. Members who have stopped coming are still included; pickMember deals with those.
int Generator::eligibleOn(int day) const {
    // Join days ascend with the member index.
    auto it = std::upper_bound(members_.begin(), members_.end(), day,
                               [](int d, const Member& m) { return d < m.joinDay; });
    return int(it - members_.begin());
}

void Generator::makeMembers() {
    // Repeats each surname's index as often as its weight, so one even draw over the table gives
    // weighted names: 王 fills 72 slots and 欧阳 one.
    for (int i = 0; i < int(std::size(surnames)); ++i)
        for (int w = 0; w < surnames[i].weight; ++w)
            surnameTable_.push_back(i);

    const qint64 n = o_.members;
    members_.resize(size_t(n));
    const int start = int(firstJoin.toJulianDay());
    const int historyFrom = int(historyStart.toJulianDay());
    const int end = int(historyEnd.toJulianDay());
    // With 1,000,000 members, 150,000 join over the 1,402 days before the history, about 107 a
    // day, and 850,000 over the 2,372 days after that, about 358 a day.
    const qint64 early = n * 15 / 100; // cards issued before the history begins
    // Only the first members act as referrers: one in 500, at least 1 and at most 2,000. For 100
    // members that is 1, for 10,000 it is 20.
    const int promoters = int(std::max<qint64>(1, std::min<qint64>(2000, n / 500)));
    for (qint64 i = 0; i < n; ++i) {
        Member& m = members_[size_t(i)];
        // Card numbers are issued in order; the multiplier spreads them like printed stock.
        m.card = QString::number(80000000 + i * 3 + 1);
        m.male = rng_.chance(0.48);
        QString name =
            str(surnames[surnameTable_[size_t(rng_.below(qint64(surnameTable_.size())))]].text);
        // The conditional yields an array reference only because both tables have the same length.
        const auto& given = m.male ? maleGiven : femaleGiven;
        const qint64 count = qint64(std::size(maleGiven));
        name += str(given[rng_.below(count)]);
        if (rng_.chance(0.7))
            name += str(given[rng_.below(count)]);
        m.name = name;
        if (i < early)
            m.joinDay = start + int((historyFrom - start) * i / std::max<qint64>(1, early));
        else
            m.joinDay = historyFrom +
                        int((end - historyFrom) * (i - early) / std::max<qint64>(1, n - early));
        // A third of the members stop coming some time after they joined.
        m.lastDay = rng_.chance(0.33) ? m.joinDay + int(rng_.between(30, 1200)) : end + 1;
        // Members below promoters get no referrer themselves, so commission does not run on
        // through a chain.
        if (i >= promoters && rng_.chance(0.05)) {
            m.referrer = int(rng_.below(promoters));
            m.tcbl = rng_.chance(0.5) ? 5 : 10;
        }
    }
}

void Generator::makeGifts() {
    // Every (name, unit) pair once: kind × colour × style, in a shuffled order.
    const qint64 kinds = qint64(std::size(giftKinds)), colours = qint64(std::size(giftColours)),
                 styles = qint64(std::size(giftStyles));
    // Numbers the 32 × 8 × 5 = 1,280 combinations from 0 and shuffles the numbers. The shuffle has
    // its own seed and leaves the state of rng_ alone.
    std::vector<qint64> all(size_t(kinds * colours * styles));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = qint64(i);
    std::shuffle(all.begin(), all.end(), std::mt19937_64(11));
    for (qint64 n = 0; n < o_.gifts; ++n) {
        // Taken apart as mixed digits: kind is code % 32, colour code / 32 % 8, style code / 256.
        // Code 300 gives kind 12, colour 1 and style 1, that is 不粘锅(蓝,大号).
        const qint64 code = all[size_t(n % qint64(all.size()))];
        const GiftKind& kind = giftKinds[code % kinds];
        Gift g;
        g.name = str(kind.name) + QLatin1Char('(') + str(giftColours[code / kinds % colours]) +
                 QLatin1Char(',') + str(giftStyles[code / kinds / colours]) + QLatin1Char(')');
        // Beyond 1,280 gifts the combinations repeat, and the round number keeps the names apart:
        // gift number 1280, counted from 0, ends in 2.
        if (n >= qint64(all.size()))
            g.name += QString::number(n / qint64(all.size()) + 1);
        g.unit = str(kind.unit);
        // Mostly small gifts, a few large ones.
        const double u = rng_.uniform();
        // The cube pushes the prices down: u = 0.5 gives 2,587 points, cut to 2,580, so about half
        // the gifts cost no more than that. The last factor turns points into hundredths.
        g.cents = qint64(100 + u * u * u * 19900) / 10 * 10 * 100; // 100 … 20000 points
        gifts_.push_back(g);
    }
    // redeemGifts depends on this order: it takes gifts_[0] as the cheapest and finds the
    // affordable ones by binary search.
    std::sort(gifts_.begin(), gifts_.end(),
              [](const Gift& a, const Gift& b) { return a.cents < b.cents; });
}

int Generator::pickMember(int day) {
    const int eligible = eligibleOn(day);
    if (eligible == 0)
        return -1;
    int m = 0;
    // A card whose owner no longer comes is drawn again, up to four times in all. With a third of
    // the cards lapsed, four misses happen about once in 81 picks; the last card drawn is then
    // used anyway, which bounds the work.
    for (int attempt = 0; attempt < 4; ++attempt) {
        m = int(rng_.below(eligible));
        if (members_[size_t(m)].lastDay >= day)
            return m;
    }
    return m;
}

// Sales, returns and gift redemptions share one sequence and cash redemptions have another, so the
// same number can occur in both. Numbers start at 1 and are padded to ten digits, as in
// 0000000042.
QString Generator::nextDocument(bool cash) {
    const qint64 n = cash ? ++cashCounter_ : ++saleCounter_;
    return QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
}

// Splits an amount over several goods lines whose sum is exactly totalFen. Lines of a return also
// carry positive amounts; the reason marks them.
void Generator::goodsLines(const QString& dh, const QString& sj, int m, const QString& reason,
                           qint64 totalFen, int lines) {
    const Member& mb = members_[size_t(m)];
    qint64 left = totalFen;
    for (int l = 0; l < lines; ++l) {
        const Goods& g = goodsList[rng_.below(qint64(std::size(goodsList)))];
        // Each line but the last gets an even share of the rest, give or take a quarter of an even
        // share or less; the last takes what is left. For 10,000 fen on three lines the first gets
        // 3,333 ± 833.
        const qint64 fen =
            l + 1 == lines
                ? left
                : std::max<qint64>(1, left / (lines - l) +
                                          rng_.between(-left / (4 * lines), left / (4 * lines)));
        left -= fen;
        load_->insert(insertXfjl,
                      {dh, mb.card, mb.name, str(g.name), double(fen) / 100.0, reason, sj, admin_});
        ++xfjlRows_;
    }
}

// The amount of a purchase in fen: mostly everyday shopping, sometimes a large one.
qint64 purchaseFen(Rng& rng) {
    // The first draw picks the band and the second the amount in it: 70% are 5 to 200 yuan, 25%
    // are 200 to 1,000 and 5% are 1,000 to 8,000.
    const double u = rng.uniform();
    if (u < 0.70)
        return rng.between(500, 20000);
    if (u < 0.95)
        return rng.between(20000, 100000);
    return rng.between(100000, 800000);
}

void Generator::purchase(const QString& sj, int m) {
    Member& mb = members_[size_t(m)];
    const qint64 fen = purchaseFen(rng_);
    // The rate comes from the balance before the purchase, so a purchase that lifts the card into
    // a higher category still counts at the old rate.
    const qint64 jfbl = categories[categoryOf(mb.cents)].jfblFen;
    // Integer form of 100 * fen / jfbl, rounded half up. 1,990 fen at 80 fen a point is 2,487.5
    // and becomes 2,488, or 24.88 points.
    const qint64 points = (200 * fen + jfbl) / (2 * jfbl); // hundredths, half up
    const QString dh = nextDocument(false);
    load_->insert(insertLsjl, {dh, mb.card, mb.name, QString(), 0.0, double(points) / 100.0,
                               purchaseReason_, sj, admin_});
    ++lsjlRows_;
    mb.cents += points;

    const qint64 goodsLeft = o_.goods - xfjlRows_;
    // The chance is the goods lines still wanted over those the coming events could bring, with
    // 2.0 for the mean of one to three lines. It corrects itself as the run goes on; with the
    // default sizes it starts at about 17%.
    if (goodsLeft > 0 &&
        rng_.chance(double(goodsLeft) / (2.0 * 0.92 * double(eventsLeftEstimate_)))) {
        goodsLines(dh, sj, m, purchaseReason_, fen,
                   int(std::min<qint64>(goodsLeft, rng_.between(1, 3))));
    }
    // The second test keeps the commission row from taking the history past its requested size, as
    // the purchase may have written the last row.
    if (mb.referrer >= 0 && lsjlRows_ < o_.history) {
        Member& ref = members_[size_t(mb.referrer)];
        // Rounded half up to a hundredth: 2,488 at 5% is 124.4 and becomes 124. A commission that
        // rounds to 0 gets no row.
        const qint64 commission = (points * mb.tcbl + 50) / 100;
        if (commission > 0) {
            load_->insert(insertLsjl,
                          {dh, ref.card, ref.name, QString(), 0.0, double(commission) / 100.0,
                           commissionPrefix_ + mb.card, sj, admin_});
            ++lsjlRows_;
            ref.cents += commission;
        }
    }
}

// Takes back points at the rate of the card's present category; a referrer's commission is not
// touched.
void Generator::giveBack(const QString& sj, int m) {
    Member& mb = members_[size_t(m)];
    const qint64 fen = rng_.between(500, 30000);
    const qint64 jfbl = categories[categoryOf(mb.cents)].jfblFen;
    const qint64 points = (200 * fen + jfbl) / (2 * jfbl);
    // A return worth more points than the card holds becomes a purchase. This keeps balances from
    // going negative and still writes the history row the event must bring.
    if (points > mb.cents) {
        purchase(sj, m);
        return;
    }
    const QString dh = nextDocument(false);
    load_->insert(insertLsjl, {dh, mb.card, mb.name, QString(), 0.0, double(-points) / 100.0,
                               returnReason_, sj, admin_});
    ++lsjlRows_;
    mb.cents -= points;
    const qint64 goodsLeft = o_.goods - xfjlRows_;
    if (goodsLeft > 0 && rng_.chance(0.5))
        goodsLines(dh, sj, m, returnReason_, fen, 1);
}

bool Generator::redeemGifts(const QString& sj, const QString& date, int m) {
    Member& mb = members_[size_t(m)];
    // Past this test at least one gift is affordable, so choices below is 1 or more.
    if (!categories[categoryOf(mb.cents)].gifts || gifts_.empty() || mb.cents < gifts_[0].cents)
        return false;
    const auto affordable = std::upper_bound(gifts_.begin(), gifts_.end(), mb.cents,
                                             [](qint64 c, const Gift& g) { return c < g.cents; });
    const qint64 choices = affordable - gifts_.begin();
    const int lines = rng_.chance(0.25) ? 2 : 1;
    // Taken only after the refusals above, so a refused redemption leaves no gap in the numbers.
    const QString dh = nextDocument(false);
    qint64 total = 0;
    QStringList named;
    std::vector<std::pair<int, int>> picked;
    for (int l = 0; l < lines; ++l) {
        const int g = int(rng_.below(choices));
        // Two pieces only if three would fit into what is left. For the first line that means it
        // always fits, so picked is never empty.
        const int qty = gifts_[size_t(g)].cents * 3 <= mb.cents - total && rng_.chance(0.2) ? 2 : 1;
        // Can only stop the second line. With 5,000 points and 3,000 already spent, a gift of
        // 2,500 is dropped and the document keeps its first line.
        if (total + gifts_[size_t(g)].cents * qty > mb.cents)
            break;
        total += gifts_[size_t(g)].cents * qty;
        picked.emplace_back(g, qty);
        named << QStringLiteral("%1(%2)×%3")
                     .arg(gifts_[size_t(g)].name, gifts_[size_t(g)].unit)
                     .arg(qty);
    }
    // One points row covers the whole document, with the gifts listed in dhlp, while lpsy gets one
    // row per line. Both lines may draw the same gift, which gives two lpsy rows.
    load_->insert(insertLsjl, {dh, mb.card, mb.name, named.join(QLatin1Char(',')), 0.0,
                               double(-total) / 100.0, redeemReason_, sj, admin_});
    ++lsjlRows_;
    mb.cents -= total;
    for (const auto& [g, qty] : picked) {
        Gift& gift = gifts_[size_t(g)];
        gift.used += qty;
        load_->insert(insertLpsy,
                      {dh, mb.card, mb.name, gift.name, gift.unit, double(qty), date, admin_});
        ++lpsyRows_;
    }
    return true;
}

bool Generator::redeemCash(const QString& sj, int m) {
    Member& mb = members_[size_t(m)];
    if (!categories[categoryOf(mb.cents)].cash || mb.cents < 100000)
        return false;
    // Whole thousands only, at most ten and no more than the balance: a card with 3,450 points
    // redeems 1,000, 2,000 or 3,000, and 3,000 points put 30 yuan into fxj.
    const qint64 thousands = rng_.between(1, std::min<qint64>(10, mb.cents / 100000));
    const qint64 points = thousands * 100000; // 1,000 points for 10 yuan
    const QString dh = nextDocument(true);
    load_->insert(insertLsjl, {dh, mb.card, mb.name, QString(), double(thousands * 10),
                               double(-points) / 100.0, redeemReason_, sj, admin_});
    ++lsjlRows_;
    mb.cents -= points;
    return true;
}

// Spreads the requested points rows over the days. Targets are running totals rather than daily
// counts, so a day that ends short or over is evened out by the next ones.
void Generator::makeHistory() {
    const int first = int(historyStart.toJulianDay());
    const int last = int(historyEnd.toJulianDay());
    // A day's share of the history grows with the members holding a card, more at weekends.
    std::vector<double> cumulative;
    double total = 0;
    for (int day = first; day <= last; ++day) {
        const int dow = QDate::fromJulianDay(day).dayOfWeek();
        // Uses one random draw per day before the first event, so changing the period also changes
        // all later content.
        total += double(eligibleOn(day)) * (dow >= 6 ? 1.3 : 1.0) * (0.8 + 0.4 * rng_.uniform());
        cumulative.push_back(total);
    }
    qint64 events = 0;
    for (int day = first; day <= last && lsjlRows_ < o_.history; ++day) {
        const bool lastDay = day == last;
        // The last day takes the full number directly instead of a floating-point share, so
        // rounding cannot lose rows.
        const qint64 target =
            lastDay ? o_.history
                    : qint64(double(o_.history) * cumulative[size_t(day - first)] / total);
        const qint64 need = target - lsjlRows_;
        // Possible when the history is small or the commissions of earlier days have already
        // filled this day's target.
        if (need <= 0)
            continue;
        // A purchase with commission writes two rows, so events are fewer than rows. 1.05 is the
        // first guess until real figures exist: 4,200 missing rows then make 4,000 events.
        const double rowsPerEvent = events > 0 ? double(lsjlRows_) / double(events) : 1.05;
        // On the last day there are as many events as missing rows. Each event writes at least one
        // points row, so the requested total is reached exactly.
        const qint64 n =
            lastDay ? need : std::max<qint64>(1, qint64(double(need) / rowsPerEvent + 0.5));
        // Opening hours from 8:30 to 21:30. The times are drawn together and sorted so that rows
        // within a day are inserted in time order; times left over once the target is met are
        // dropped.
        std::vector<int> seconds(static_cast<size_t>(n));
        for (int& s : seconds)
            s = int(rng_.between(8 * 3600 + 30 * 60, 21 * 3600 + 30 * 60));
        std::sort(seconds.begin(), seconds.end());
        const QDate date = QDate::fromJulianDay(day);
        const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
        for (qint64 e = 0; e < n && lsjlRows_ < target; ++e) {
            const int s = seconds[size_t(e)];
            // Splits the second of the day: 49,530 becomes 13:45:30.
            const QString sj = QStringLiteral("%1 %2:%3:%4")
                                   .arg(dateText)
                                   .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                   .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                                   .arg(s % 60, 2, 10, QLatin1Char('0'));
            const int m = pickMember(day);
            if (m < 0)
                break;
            ++events;
            eventsLeftEstimate_ =
                std::max<qint64>(1, qint64(double(o_.history - lsjlRows_) / rowsPerEvent));
            // One draw decides the event by consecutive bands: gift share, 1% cash, 3% returns,
            // and purchases for the rest. A redemption that is refused falls through to the
            // purchase, so no event goes without a row.
            const double u = rng_.uniform();
            const qint64 usageLeft = o_.usage - lpsyRows_;
            // Like the goods chance, this follows what is still missing; by default it starts near
            // 1.75%. The divisor is above 1 because a quarter of the redemptions try a second
            // gift. The final count can miss the requested usage, for instance by one row when the
            // last redemption has two lines.
            const double giftShare =
                usageLeft > 0 ? double(usageLeft) / (1.2 * double(eventsLeftEstimate_)) : 0.0;
            if (u < giftShare) {
                if (redeemGifts(sj, dateText, m))
                    continue;
            } else if (u < giftShare + 0.01) {
                if (redeemCash(sj, m))
                    continue;
            } else if (u < giftShare + 0.04) {
                giveBack(sj, m);
                continue;
            }
            purchase(sj, m);
        }
        if ((day - first) % 365 == 0)
            std::printf("  %s: %lld history rows\n", qPrintable(dateText), lsjlRows_);
        // Shows progress at once when the output goes to a pipe or file and is buffered.
        std::fflush(stdout);
    }
}

// Must run after makeHistory, because the balance and the category written here come from the
// final points.
void Generator::writeMembers() {
    const QString sql = QStringLiteral(
        "insert into hy(hykh,klb,hyxm,xb,sfzh,srlx,sr,jf,dz,gddh,sjhm,qyrq,ktgsbz,bz,tjrkh,"
        "tjrxm,tcbl) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    const QString male = QStringLiteral("男"), female = QStringLiteral("女");
    const QString solar = QStringLiteral("公历"), lunar = QStringLiteral("农历"),
                  none = QStringLiteral("无");
    // Weights and check characters of the 18-digit identity number: the weighted sum of the first
    // 17 digits modulo 11 picks the character. A sum of 116 leaves 6 and gives 6; a remainder of 2
    // gives X.
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    QList<QString> categoryNames;
    for (const Category& c : categories)
        categoryNames << str(c.name);
    std::vector<int> lost;
    for (size_t i = 0; i < members_.size(); ++i) {
        const Member& m = members_[i];
        // A generator of its own for each member, seeded by the index, makes personal data
        // independent of how many draws the history used.
        Rng r(0x5eed0000ull + i);
        const City& city = cities[r.below(qint64(std::size(cities)))];
        const QDate joined = QDate::fromJulianDay(m.joinDay);
        // Birth lies 6,570 to 25,550 days before joining, so a card holder is about 18 to 70 years
        // old when the card is issued.
        const QDate born = joined.addDays(-r.between(18 * 365, 70 * 365));

        QString sfzh;
        if (r.chance(0.8)) {
            char id[19];
            // Writes 17 characters: six for the region, eight for the birth date, two random
            // digits, and one that is odd for men and even for women. The check character then
            // replaces the terminating zero at position 17.
            std::snprintf(id, sizeof id, "%s%04d%02d%02d%02d%d", city.idRegion, born.year(),
                          born.month(), born.day(), int(r.below(100)),
                          int(r.below(5)) * 2 + (m.male ? 1 : 0));
            int sum = 0;
            for (int k = 0; k < 17; ++k)
                sum += (id[k] - '0') * weights[k];
            id[17] = checks[sum % 11];
            id[18] = 0;
            sfzh = QString::fromLatin1(id, 18);
        }
        const double kind = r.uniform();
        // Must stay a reference: the test below compares addresses with none, and a copy would
        // make it true for everyone. The shares are 60%, 25% and 15%.
        const QString& srlx = kind < 0.6 ? solar : kind < 0.85 ? lunar : none;
        // Stays a null value for members without a birthday type.
        QVariant sr;
        if (&srlx != &none)
            sr = born.toString(QStringLiteral("yyyy-MM-dd"));

        QString address = str(city.name) + str(city.districts[r.below(4)]) +
                          str(roads[r.below(qint64(std::size(roads)))]) +
                          QString::number(r.between(1, 999)) + QStringLiteral("号");
        // The room number is floor times 100 plus 1 to 4, so floor 12 and door 3 give 1203.
        if (r.chance(0.6))
            address += QStringLiteral("%1栋%2单元%3室")
                           .arg(r.between(1, 30))
                           .arg(r.between(1, 6))
                           .arg(r.between(1, 33) * 100 + r.between(1, 4));
        QString landline;
        if (r.chance(0.25))
            landline = str(city.areaCode) + QLatin1Char('-') +
                       QString::number(r.between(20000000, 89999999));
        // Unique mobile numbers: the index through an invertible map of 0 … 10^8-1.
        const qint64 suffix = (qint64(i) * 48271 + 12345678) % 100000000;
        const QString mobile = QString::fromLatin1(mobilePrefixes[i % std::size(mobilePrefixes)]) +
                               QStringLiteral("%1").arg(suffix, 8, 10, QLatin1Char('0'));
        const bool lostByWord = r.chance(0.001);
        // Remembered so that each card flagged in ktgsbz also gets its ktgs row below; the two
        // must agree.
        if (lostByWord)
            lost.push_back(int(i));
        const QString remark =
            r.chance(0.03) ? str(remarks[r.below(qint64(std::size(remarks)))]) : QString();
        QString refCard, refName;
        if (m.referrer >= 0) {
            refCard = members_[size_t(m.referrer)].card;
            refName = members_[size_t(m.referrer)].name;
        }
        load_->insert(sql,
                      {m.card, categoryNames[categoryOf(m.cents)], m.name, m.male ? male : female,
                       sfzh, srlx, sr, double(m.cents) / 100.0, address, landline, mobile,
                       joined.toString(QStringLiteral("yyyy-MM-dd")), lostByWord ? 1 : 0, remark,
                       refCard, refName, double(m.tcbl)});
    }
    const QString ktgs = QStringLiteral(
        "insert into ktgs(hykh,hyxm,ktgssj,gsjsr,qxgssj,qxgsjsr) values(?,?,?,?,'','')");
    for (int i : lost) {
        // Falls in roughly the last 300 days of the history, but not before the member joined.
        const QDate day = QDate::fromJulianDay(std::max(
            members_[size_t(i)].joinDay, int(historyEnd.toJulianDay()) - int(rng_.below(300))));
        load_->insert(ktgs,
                      {members_[size_t(i)].card, members_[size_t(i)].name,
                       day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:15:00"),
                       admin_});
    }
}

// Needs the used counts of makeHistory, so it has to run after it.
void Generator::writeGifts() {
    const QString lp = QStringLiteral("insert into lp(lpmc,dw,sl,xyjf) values(?,?,?,?)");
    const QString lprk =
        QStringLiteral("insert into lprk(lpmc,dw,sl,rq,xyjf,bz,jsr) values(?,?,?,?,?,'',?)");
    // Shuffles a list of indexes and leaves gifts_ itself in price order.
    std::vector<size_t> order(gifts_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // In stock-in order rather than by points.
    std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
    for (size_t i : order) {
        const Gift& g = gifts_[i];
        const qint64 stock = rng_.between(0, 300);
        load_->insert(lp, {g.name, g.unit, double(stock), double(g.cents) / 100.0});
        // The quantity stocked in is the present stock plus what was given away: 120 on hand and
        // 35 used make 155. The date lies 1 to 60 days before the history, so stock arrives before
        // the first redemption.
        load_->insert(
            lprk,
            {g.name, g.unit, double(stock + g.used),
             historyStart.addDays(-rng_.between(1, 60)).toString(QStringLiteral("yyyy-MM-dd")),
             double(g.cents) / 100.0, admin_});
    }
}

void Generator::writeCategoriesAndCounters() {
    for (const Category& c : categories) {
        load_->insert(QStringLiteral("insert into klb(klb,jfbl,lp,xj,xx,sx) values(?,?,?,?,?,?)"),
                      {str(c.name), double(c.jfblFen) / 100.0, c.gifts ? 1 : 0, c.cash ? 1 : 0,
                       double(c.lowCents) / 100.0, double(c.highCents) / 100.0});
    }
    // Stores the last number handed out, in the ten-digit form of nextDocument, so this must
    // follow the history. An update that matches no row is no SQL error, so the rows have to exist
    // already and keep these names.
    const QString counter = QStringLiteral("update zdbh set nr=? where xm=?");
    load_->insert(counter, {QStringLiteral("%1").arg(saleCounter_, 10, 10, QLatin1Char('0')),
                            QStringLiteral("消费单号")});
    load_->insert(counter, {QStringLiteral("%1").arg(cashCounter_, 10, 10, QLatin1Char('0')),
                            QStringLiteral("兑换单号")});
    load_->insert(
        QStringLiteral("update xpsz set mc=?,zm=? where id=1"),
        {QStringLiteral("惠民超市"), QStringLiteral("欢迎光临惠民超市，会员消费可积分！")});
}

bool Generator::run() {
    QElapsedTimer phase;
    phase.start();
    // The indexes of the big tables are made after the load: sorting once is much faster
    // than keeping them up to date row by row.
    static const QRegularExpression indexStatement(
        QStringLiteral("^CREATE (UNIQUE )?INDEX (?:IF NOT EXISTS )?(\\w+) ON (\\w+)"));
    const QStringList bigTables{QStringLiteral("hy"), QStringLiteral("lsjl"),
                                QStringLiteral("xfjl"), QStringLiteral("lpsy")};
    QStringList deferred;
    if (!o_.keepIndexes) {
        for (const QString& sql : store::createStatements()) {
            const auto match = indexStatement.match(sql);
            if (match.hasMatch() && bigTables.contains(match.captured(3))) {
                if (!db_.execute(QStringLiteral("DROP INDEX ") + match.captured(2)))
                    return false;
                // The statement is kept word for word so that the index comes back as it was.
                // Duplicates in a unique one would only show up then, when its creation fails.
                deferred << sql;
            }
        }
    }

    makeMembers();
    makeGifts();
    std::printf("members and gifts prepared: %.1f s\n", double(phase.restart()) / 1000.0);

    // Created after the index drops and the work in memory, since its constructor opens the first
    // transaction.
    Loader loader(db_);
    load_ = &loader;
    makeHistory();
    loader.commit();
    std::printf("history written: %lld points rows, %lld goods lines, %lld gift-usage rows: "
                "%.1f s\n",
                lsjlRows_, xfjlRows_, lpsyRows_, double(phase.restart()) / 1000.0);

    // Required, because commit() left no transaction open.
    loader.begin();
    writeMembers();
    writeGifts();
    writeCategoriesAndCounters();
    loader.commit();
    // loader ends with this function, so the pointer to it must not stay behind.
    load_ = nullptr;
    std::printf("members, gifts, categories written: %.1f s\n", double(phase.restart()) / 1000.0);

    // Runs after the final commit, so index creation is not part of a load transaction.
    for (const QString& sql : deferred) {
        QElapsedTimer t;
        t.start();
        if (!db_.execute(sql)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(db_.lastError()));
            return false;
        }
        std::printf("  %s: %.1f s\n", qPrintable(sql), double(t.elapsed()) / 1000.0);
    }
    std::printf("indexes made: %.1f s\n", double(phase.restart()) / 1000.0);
    return true;
}

// Moves i on to the value it reads, so the caller's loop carries on behind it. A missing,
// non-numeric or negative value gives false; 0 is accepted.
bool parseCount(const QStringList& args, qsizetype& i, qint64& out) {
    if (i + 1 >= args.size())
        return false;
    bool ok = false;
    out = args.at(++i).toLongLong(&ok);
    return ok && out >= 0;
}

// Returns the exit code, so that main can end with "return usage()".
int usage() {
    std::fprintf(stderr, "usage: hyjf-generate --home DIR [--members N] [--history N] "
                         "[--goods N] [--gifts N] [--usage N] [--balances N] "
                         "[--count-cards N] [--keep-indexes]\n"
                         "       hyjf-generate --home DIR --wallet [--balances N] "
                         "[--count-cards N]\n"
                         "       hyjf-generate --home DIR --upgrade\n");
    return 1;
}

// The load writes millions of rows in many transactions: the summary triggers stay off for
// all of it (a half-made set is thrown away) and the summaries are counted once at the end.
bool summariesOff(store::Database& db) {
    store::Transaction tx(db);
    // Committed on its own before Generator::run opens its transactions.
    return tx.ok() && store::pauseSummaries(db) && tx.commit();
}

bool summariesRebuilt(store::Database& db) {
    QElapsedTimer t;
    t.start();
    // Comes after the stored value and count cards have been added as well, so that their rows are
    // counted too.
    store::Transaction tx(db);
    if (!tx.ok() || !store::rebuildSummaries(db) || !tx.commit()) {
        std::fprintf(stderr, "summary rebuild failed: %s\n", qPrintable(db.lastError()));
        return false;
    }
    std::printf("summaries rebuilt: %.1f s\n", double(t.elapsed()) / 1000.0);
    return true;
}

// A set made while step 6 made the summary tables without their triggers (and without the
// switch hzkg) gets them now: the tables again with their triggers and the sort indexes,
// counted from the data.
bool summariesComplete(store::Database& db) {
    // The table hzkg serves as the mark of a complete set: if it exists nothing is done, so a
    // repeated --upgrade does not rebuild.
    const store::Fetched<QVariant> has = db.scalar(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='hzkg'"));
    if (!has)
        return false;
    if (has->toLongLong() > 0)
        return true;
    QElapsedTimer t;
    t.start();
    // SQLite's schema changes are transactional, so the dropped tables, their replacements and the
    // new counts take effect together at the commit.
    store::Transaction tx(db);
    // Each later step runs only while ok is still true, so the first failure skips the rest and
    // lastError() is read right after it.
    bool ok = tx.ok();
    for (const char* table : {"hyhd", "rjhz", "xfhz", "yhd", "lbrs", "czhz", "zhz"})
        ok = ok && db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table));
    for (const QString& sql : store::summarySchema() + store::memberSortIndexStatements())
        ok = ok && db.execute(sql);
    if (!ok || !store::rebuildSummaries(db) || !tx.commit()) {
        std::fprintf(stderr, "summaries not made: %s\n", qPrintable(db.lastError()));
        return false;
    }
    std::printf("summaries and sort indexes made: %.1f s\n", double(t.elapsed()) / 1000.0);
    return true;
}

// A set made by an older generator gets the schema steps the program would run on it.
int upgradeSet(const QString& home) {
    const QString path = platform::DataHome(home).databasePath();
    store::Database db;
    if (!db.open(path, store::defaultDatabasePassword())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(db.lastError()));
        return 1;
    }
    // Declared after db, so it is destroyed first, and it covers both the upgrade and the
    // summaries.
    const store::LargeWriteCache cache(db, 1024);
    // The schema steps go first; summariesComplete then checks and fills in the result.
    if (const store::Result upgraded = store::upgradeDatabase(db); !upgraded) {
        std::fprintf(stderr, "%s\n", qPrintable(upgraded.message()));
        return 1;
    }
    return summariesComplete(db) ? 0 : 1;
}

// Stored value and count cards for a set made before they existed; a set that has them
// already is left as it is.
int addWallet(const Options& o) {
    const QString path = platform::DataHome(o.home).databasePath();
    store::Database db;
    if (!db.open(path, store::defaultDatabasePassword())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(db.lastError()));
        return 1;
    }
    // Lives until the return value has been worked out, so it spans the whole of addWalletShare.
    const store::LargeWriteCache cache(db, 512);
    // The triggers keep the summaries of the balances added: a few hundred thousand rows.
    return addWalletShare(db, o.balances, o.countCards) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options o;
    // Options with a value advance i themselves. A --home without a value matches no branch and
    // ends in the usage text like an unknown option.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        bool ok = true;
        if (a == QStringLiteral("--home") && i + 1 < args.size())
            o.home = args.at(++i);
        else if (a == QStringLiteral("--members"))
            ok = parseCount(args, i, o.members);
        else if (a == QStringLiteral("--history"))
            ok = parseCount(args, i, o.history);
        else if (a == QStringLiteral("--goods"))
            ok = parseCount(args, i, o.goods);
        else if (a == QStringLiteral("--gifts"))
            ok = parseCount(args, i, o.gifts);
        else if (a == QStringLiteral("--usage"))
            ok = parseCount(args, i, o.usage);
        else if (a == QStringLiteral("--balances"))
            ok = parseCount(args, i, o.balances);
        else if (a == QStringLiteral("--count-cards"))
            ok = parseCount(args, i, o.countCards);
        else if (a == QStringLiteral("--wallet"))
            o.walletOnly = true;
        else if (a == QStringLiteral("--keep-indexes"))
            o.keepIndexes = true;
        else if (a == QStringLiteral("--upgrade"))
            o.upgradeOnly = true;
        else
            ok = false;
        if (!ok)
            return usage();
    }
    // At least one member is needed: a member with index 0 has joined by the first history day, so
    // pickMember always has a card to draw.
    if (o.home.isEmpty() || o.members < 1)
        return usage();
    // Both modes for existing sets return before a database file is created. If both are given,
    // --upgrade wins.
    if (o.upgradeOnly)
        return upgradeSet(o.home);
    if (o.walletOnly)
        return addWallet(o);
    // Filled in only when not given. The default 1,000,000 members make 10,000,000 history rows,
    // 3,000,000 goods lines and 200,000 usage rows. Goods and usage follow the members, not a
    // --history given by hand.
    if (o.history < 0)
        o.history = o.members * 10;
    if (o.goods < 0)
        o.goods = o.members * 3;
    if (o.usage < 0)
        o.usage = o.members / 5;

    QElapsedTimer total;
    total.start();
    const QString path = platform::DataHome(o.home).databasePath();
    const QByteArray password = store::defaultDatabasePassword();
    const store::Result made = store::createDatabaseFile(path, password);
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(made.message()));
        return 1;
    }
    store::Database db;
    if (!db.open(path, password)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(db.lastError()));
        return 1;
    }
    // Only for the load: no syncs, the rollback journal in memory, a large page cache and
    // sorting for the indexes in memory. A half-made file is thrown away by the caller.
    for (const char* pragma : {"PRAGMA journal_mode = MEMORY", "PRAGMA synchronous = OFF",
                               "PRAGMA cache_size = -1048576", "PRAGMA temp_store = MEMORY"}) {
        // These run before the first transaction, since SQLite does not change the journal mode
        // inside one. A negative cache_size counts KiB, so -1048576 asks for 1 GiB.
        if (!db.execute(QString::fromLatin1(pragma))) {
            std::fprintf(stderr, "%s: %s\n", pragma, qPrintable(db.lastError()));
            return 1;
        }
    }

    Generator generator(db, o);
    // The order matters: triggers off, then the load, then the wallet rows, and the summaries last
    // so that they count everything. The first failure ends the program with code 1.
    if (!summariesOff(db) || !generator.run() || !addWalletShare(db, o.balances, o.countCards) ||
        !summariesRebuilt(db))
        return 1;
    // WAL mode is stored in the database file, so later connections find the finished set in it.
    db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    db.close();
    std::printf("data set complete in %.1f s: %s\n", double(total.elapsed()) / 1000.0,
                qPrintable(path));
    return 0;
}
