// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/ui/CleanUpWindow.h"

#include "maintenance/BackupService.h"
#include "maintenance/PointsService.h"
#include "maintenance/ui/Actions.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/ui/Widgets.h"
#include "store/Database.h"
#include "store/NewDatabase.h"

#include <QDateEdit>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

namespace {
// Lets the operator delete history older than a chosen date, with a button for a backup
// beforehand. The window is built once in the constructor, where the date picker is laid into a
// gap that its caption leaves while painting. Cleaning up takes two steps: a job deletes the old
// rows, then, for a database file, a second job prepares a compacted copy that the main connection
// exchanges for the open one. The deletion stands even if the compaction fails.
const QString kBefore = u"删除"_s;
// These spaces belong to the label's text only; the painted gap gets its width from setGapWidth().
const QString kGap = u"            "_s;
const QString kAfter = u"之前的流水数据！"_s;

// A caption whose gap of spaces is drawn as wide as the control set into it; its text
// stays the caption as written.
class GapLabel final : public QLabel {
public:
    GapLabel(const QString& before, const QString& gap, const QString& after, QWidget* parent)
        : QLabel(before + gap + after, parent), before_(before), after_(after) {}
    // Asks for no repaint, so it is meant to be called before the label is first shown.
    void setGapWidth(int width) { gapWidth_ = width; }
    // Painting and the placing of the picker both start from this value, which keeps them aligned.
    // It depends on the label's font, and the picker is placed only once.
    int gapStart() const { return fontMetrics().horizontalAdvance(before_); }

protected:
    // Replaces QLabel's own painting, which would draw the spaces at their natural width.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, before_);
        // Only the left edge moves: with a gap starting at 28 and 128 wide, the second part begins
        // at 156.
        painter.drawText(area.adjusted(gapStart() + gapWidth_, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, after_);
    }

private:
    QString before_;
    QString after_;
    int gapWidth_ = 0;
};
} // namespace

CleanUpWindow::CleanUpWindow(const auth::AppContext& context)
    : QDialog(context.parent), context_(context) {
    // Dialogs opened through the kept context then appear over this window, not over the one that
    // opened it.
    context_.parent = this;
    platform::makeFixedDialog(this, u"历史数据清理"_s, QSize(396, 217));

    auto* warning = platform::named<QLabel>(
        u"标签1"_s,
        u"历史数据删除（请谨慎操作）\r\n 删除前请先做数据库备份！"_s.replace(u"\r\n"_s, u"\n"_s),
        this);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    QPalette red = warning->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    warning->setPalette(red);
    warning->setGeometry(24, 20, 230, 48);

    auto* backup = platform::named<QPushButton>(u"备份超级按钮"_s, u"备份数据库"_s, this);
    backup->setGeometry(270, 26, 100, 36);

    // The date picker sits in the gap of its label's text.
    auto* caption = new GapLabel(kBefore, kGap, kAfter, this);
    caption->setObjectName(u"标签2"_s);
    // Starts one year before today; from 29 February Qt goes to 28 February. As a child of the
    // caption, the picker is placed in the caption's coordinates.
    cutoff_ = platform::named<QDateEdit>(u"日期框1"_s, context_.session.now().date().addYears(-1),
                                         caption);
    cutoff_->setCalendarPopup(true);
    cutoff_->setDisplayFormat(u"yyyy-MM-dd"_s);
    // Measured after the display format is set, because the hint depends on the text to be shown.
    const int pickerWidth = cutoff_->sizeHint().width();
    const int height = cutoff_->sizeHint().height();
    // Eight pixels more than the picker, which is set in by four, leave four free on either side.
    caption->setGapWidth(pickerWidth + 8);
    caption->setGeometry(24, 94, 350, height);
    cutoff_->setGeometry(caption->gapStart() + 4, 0, pickerWidth, height);

    auto* ok = platform::named<QPushButton>(u"确定超级按钮"_s, u"确定"_s, this);
    auto* exit = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    ok->setGeometry(90, 150, 90, 36);
    exit->setGeometry(216, 150, 90, 36);
    // Buttons in a QDialog are auto-default, so without this Enter in the date field could press
    // one of them.
    for (QPushButton* button : {backup, ok, exit})
        button->setAutoDefault(false);

    connect(backup, &QPushButton::clicked, this, [this] {
        auth::AppContext overThis = context_;
        overThis.parent = this;
        backUp(overThis);
    });
    connect(ok, &QPushButton::clicked, this, &CleanUpWindow::cleanUp);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void CleanUpWindow::cleanUp() {
    if (!platform::ask(u"确定清理历史数据吗 ?"_s))
        return;
    const std::optional<QString> reason = platform::askReason(u"历史数据清理"_s);
    if (!reason)
        return;
    const store::Session& session = context_.session;
    // Needed only for the compaction, but checked first so that an unusable password stops the run
    // before any row is deleted.
    const store::Fetched<QByteArray> key = session.databaseKey;
    if (!key) {
        platform::say(key.message(), u"错误信息"_s, platform::MessageIcon::Critical);
        return;
    }
    // Read here because the job must not touch a widget from its own thread; the job gets copies
    // of the date and the reason.
    const QDate cutoff = cutoff_->date();
    const store::Result cleaned =
        runBusy(session, this, u"正在清理历史数据，请稍候……"_s,
                [cutoff, why = *reason](store::JobControl& job, const Tick& tick) {
                    return PointsService(job.db()).cleanHistory(cutoff, tick, why);
                });
    if (!cleaned) {
        platform::say(cleaned.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
        return;
    }
    // Told before the compaction, since the deletion is already done whatever comes next.
    platform::say(cleaned.message());
    // A database server gives the space of deleted rows back by itself.
    if (session.db->isServer()) {
        platform::say(serverCompactsItselfText());
        return;
    }

    // The new file is written from the job's own connection, which is closed when the job
    // ends; the exchange then needs the main connection alone.
    const store::Fetched<QString> candidate =
        runBusy(session, this, u"正在压缩优化数据库，请稍候……"_s,
                [&key](store::JobControl& job, const Tick& tick) {
                    return BackupService(job.db(), *key).prepareCompaction(tick);
                });
    // The exchange runs here on the main connection and only with a prepared file; a failed
    // preparation gives its own result instead.
    const store::Result compacted =
        candidate ? BackupService(*session.db, *key).finishCompaction(*candidate)
                  : candidate.result();
    if (compacted) {
        platform::say(compacted.message());
        return;
    }
    // The database is still usable, merely not compacted, so a warning is enough and the window
    // stays open.
    if (session.db->isOpen()) {
        platform::say(compacted.message(), platform::defaultTitle(),
                      platform::MessageIcon::Warning);
        return;
    }
    // Without its database the program cannot go on.
    platform::say(compacted.message(), u"错误信息"_s, platform::MessageIcon::Critical);
    // Closes this dialog before the hook ends the program.
    reject();
    endProgram();
}

} // namespace maintenance
