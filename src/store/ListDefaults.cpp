// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ListDefaults.h"

namespace store {

namespace {
// Builds the built-in column layout of each list once and hands out the same read-only table on
// every call. The layouts are written as compact Col literals, which add() turns into full entries
// carrying the list's key and a running number. build() joins the lists into one flat table in the
// order they are written here, then switches off two columns of czrz. Callers reach the result
// only through defaultListColumns(), and pick out a list by its key.
struct Col {
    const char16_t* column;
    const char16_t* title;
    int width;
};

// The number restarts at 1 with each call, so a column's place in the braces is its default
// position: under hy, hykh gets 1 and klb gets 2. Inserting a column in the middle renumbers those
// after it. The closing true makes each column start out shown.
void add(QList<DefaultListColumn>& out, const char16_t* key, std::initializer_list<Col> cols) {
    int number = 1;
    for (const Col& c : cols)
        out.append({QString::fromUtf16(key), QString::fromUtf16(c.column),
                    QString::fromUtf16(c.title), c.width, number++, true});
}

QList<DefaultListColumn> build() {
    QList<DefaultListColumn> out;
    add(out, u"hy",
        {{u"hykh", u"会员卡号", 100},
         {u"klb", u"卡类别", 80},
         {u"hyxm", u"会员姓名", 80},
         {u"xb", u"会员性别", 60},
         {u"sfzh", u"身份证号", 150},
         {u"srlx", u"生日类型", 60},
         {u"sr", u"会员生日", 90},
         {u"jf", u"现有积分", 80},
         {u"dz", u"地址", 160},
         {u"gddh", u"固定电话", 100},
         {u"sjhm", u"手机号码", 100},
         {u"qyrq", u"起用日期", 90},
         {u"ktgsbz", u"口头挂失", 60},
         {u"bz", u"备注", 160},
         {u"tjrkh", u"推荐人卡号", 100},
         {u"tjrxm", u"推荐人姓名", 80},
         {u"tcbl", u"积分提成比例", 90}});
    add(out, u"ktgs",
        {{u"hykh", u"会员卡号", 100},
         {u"hyxm", u"会员姓名", 80},
         {u"ktgssj", u"挂失时间", 140},
         {u"gsjsr", u"挂失经手人", 80},
         {u"qxgssj", u"取消挂失时间", 140},
         {u"qxgsjsr", u"取消挂失经手人", 90}});
    // Not every list has a hykh column: this one carries jkh and xkh instead, and lp and lprk hold
    // no card number at all.
    add(out, u"zsgs",
        {{u"jkh", u"旧卡号", 100},
         {u"xkh", u"新卡号", 100},
         {u"hyxm", u"会员姓名", 80},
         {u"yyjf", u"原有积分", 80},
         {u"sj", u"挂失时间", 140},
         {u"jsr", u"经手人", 80}});
    add(out, u"lsjl",
        {{u"dh", u"单号", 90},
         {u"hykh", u"会员卡号", 100},
         {u"hyxm", u"会员姓名", 80},
         {u"zjjf", u"增减积分", 80},
         {u"zjyy", u"增减原因", 200},
         {u"dhlp", u"兑换礼品", 160},
         {u"fxj", u"返现金额", 80},
         {u"sj", u"时间", 140},
         {u"jsr", u"经手人", 80}});
    add(out, u"xfjl",
        {{u"dh", u"单号", 90},
         {u"hykh", u"会员卡号", 100},
         {u"hyxm", u"会员姓名", 80},
         {u"sp", u"商品", 160},
         {u"xfjer", u"金额", 80},
         {u"zjyy", u"增减原因", 100},
         {u"sj", u"时间", 140},
         {u"jsr", u"经手人", 80}});
    add(out, u"lp",
        {{u"lpmc", u"礼品名称", 160},
         {u"dw", u"包装单位", 80},
         {u"sl", u"库存数量", 80},
         {u"xyjf", u"所需积分", 80}});
    // Column names repeat between lists with other titles and widths: sl is 入库数量 here, 库存数量 under
    // lp and 数量 under lpsy. Only key and column together identify an entry.
    add(out, u"lprk",
        {{u"lpmc", u"礼品名称", 160},
         {u"dw", u"包装单位", 80},
         {u"sl", u"入库数量", 80},
         {u"xyjf", u"所需积分", 80},
         {u"rq", u"入库日期", 90},
         {u"bz", u"备注", 160},
         {u"jsr", u"经手人", 80}});
    add(out, u"lpsy",
        {{u"dh", u"单号", 90},
         {u"hykh", u"会员卡号", 100},
         {u"hyxm", u"会员姓名", 80},
         {u"lpmc", u"礼品名称", 160},
         {u"dw", u"包装单位", 80},
         {u"sl", u"数量", 60},
         {u"rq", u"兑换日期", 90},
         {u"jsr", u"经手人", 80}});
    add(out, u"czmx",
        {{u"dh", u"单号", 90},
         {u"hykh", u"会员卡号", 100},
         {u"hyxm", u"会员姓名", 80},
         {u"lx", u"类型", 50},
         {u"je", u"金额", 80},
         {u"bjbd", u"本金变动", 80},
         {u"zsbd", u"赠送变动", 80},
         {u"bjye", u"本金余额", 80},
         {u"zsye", u"赠送余额", 80},
         {u"zffs", u"支付方式", 70},
         {u"bz", u"备注", 160},
         {u"sj", u"时间", 140},
         {u"jsr", u"经手人", 80}});
    add(out, u"jcmx",
        {{u"dh", u"单号", 90},
         {u"hykh", u"会员卡号", 100},
         {u"hyxm", u"会员姓名", 80},
         {u"lx", u"类型", 50},
         {u"mc", u"计次卡项目", 120},
         {u"xm", u"服务项目", 100},
         {u"csbd", u"次数变动", 70},
         {u"sycs", u"剩余次数", 70},
         {u"je", u"金额", 80},
         {u"zffs", u"支付方式", 70},
         {u"bz", u"备注", 160},
         {u"sj", u"时间", 140},
         {u"jsr", u"经手人", 80}});
    add(out, u"czrz",
        {{u"sj", u"时间", 140},
         {u"czy", u"操作员", 80},
         {u"dz", u"操作", 100},
         {u"bm", u"表", 60},
         {u"jl", u"记录", 90},
         {u"hykh", u"会员卡号", 100},
         {u"qz", u"修改前", 240},
         {u"hz", u"修改后", 240},
         {u"yy", u"原因", 160},
         {u"qhx", u"上一条校验值", 160},
         {u"hx", u"校验值", 160}});
    // The hashes are for the chain check, not for reading: offered by the column chooser.
    for (DefaultListColumn& col : out)
        if (col.key == QStringLiteral("czrz") &&
            (col.column == QStringLiteral("qhx") || col.column == QStringLiteral("hx")))
            col.shown = false;
    // Hiding qhx and hx changes nothing but their shown flag. They keep numbers 10 and 11, the
    // last of czrz, so the visible columns still run from 1 to 9 without a gap.
    return out;
}
} // namespace

const QList<DefaultListColumn>& defaultListColumns() {
    // Built on the first call, and by one thread only even if several arrive together. The
    // reference stays valid until the program's static objects are destroyed.
    static const QList<DefaultListColumn> all = build();
    return all;
}

} // namespace store
