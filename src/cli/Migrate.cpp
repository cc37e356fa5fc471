// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Migrate.h"

#include "cli/Progress.h"
#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "store/Migrate.h"
#include "store/NewDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace cli {

namespace {

// Names the progress bar of one copy stage; migrate asks for it once each time the stage changes,
// not on every report.
QString stageLabel(store::CopyStage stage) {
    switch (stage) {
    case store::CopyStage::Counting:
        return u"正在读取源数据库"_s;
    case store::CopyStage::Copying:
        return u"正在复制数据"_s;
    case store::CopyStage::Indexing:
        return u"正在建立索引"_s;
    case store::CopyStage::Proving:
        return u"正在核对"_s;
    case store::CopyStage::Tidying:
        return u"正在更新服务器的统计信息"_s;
    }
    // The switch has no default, so a compiler can warn when a new stage lacks a label; a value
    // outside the enumerators gets an empty label.
    return {};
}

// Holds the single-copy mark of a data home; an exit code and its message when it cannot.
std::optional<int> mark(platform::SingleInstance& instance, const Streams& io) {
    const platform::SingleInstance::Outcome marked = instance.acquire();
    if (marked == platform::SingleInstance::Outcome::Acquired)
        return std::nullopt;
    // A held home gets its own code, kHeld, so that a script can tell it from a home that cannot
    // be used, which ends in kNoData below.
    if (marked == platform::SingleInstance::Outcome::HeldByOther) {
        io.err << u"会员积分管理系统 已经运行了！（"_s
               << QDir::toNativeSeparators(instance.dataHomeDir()) << u"）"_s << Qt::endl;
        return kHeld;
    }
    io.err << platform::dataHomeProblem(marked, instance.dataHomeDir()) << Qt::endl;
    return kNoData;
}

} // namespace

// Copies the database of one data home into another and returns an Exit value. Refusals come
// first, in order: target folder, same home, both marks, both passwords; copyDatabase runs only
// once all of them have passed.
int migrate(const platform::DataHome& source, const QString& targetDir, const Streams& io) {
    const platform::DataHome target(QFileInfo(targetDir).absoluteFilePath());
    // The folder has to exist before the comparison below, because canonicalFilePath() gives an
    // empty string for a missing path.
    if (!QFileInfo::exists(target.dir()) && !QDir().mkpath(target.dir())) {
        io.err << u"无法创建目标数据目录："_s << QDir::toNativeSeparators(target.dir()) << Qt::endl;
        return kNoData;
    }
    // Canonical paths resolve symbolic links and "..", so two spellings of one folder still count
    // as the same home.
    if (QFileInfo(source.dir()).canonicalFilePath() ==
        QFileInfo(target.dir()).canonicalFilePath()) {
        io.err << u"源和目标是同一个数据目录。"_s << Qt::endl;
        return kFailed;
    }
    // Neither the program nor another writing command works on either home meanwhile.
    platform::SingleInstance sourceMark(source.dir());
    // The mark object is a local of migrate, so it lives through the copy and the final report.
    if (const std::optional<int> refused = mark(sourceMark, io))
        return *refused;
    platform::SingleInstance targetMark(target.dir());
    if (const std::optional<int> refused = mark(targetMark, io))
        return *refused;
    const store::Fetched<QByteArray> sourcePassword =
        store::databasePassword(platform::IniFile(source.configPath()));
    if (!sourcePassword) {
        io.err << sourcePassword.message() << Qt::endl;
        return kNoData;
    }
    const store::Fetched<QByteArray> targetPassword =
        store::databasePassword(platform::IniFile(target.configPath()));
    if (!targetPassword) {
        io.err << u"目标："_s << targetPassword.message() << Qt::endl;
        return kNoData;
    }

    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<Progress> progress;
    std::optional<store::CopyStage> shown;
    store::CopyOptions options;
    // The callback holds references to locals of this function, so it must not be called after
    // migrate returns.
    options.progress = [&](store::CopyStage stage, qint64 done, qint64 total) {
        // `shown` starts empty and so differs from any stage: the first report always creates a
        // bar before step or tick uses it.
        if (shown != stage) {
            // The old bar is destroyed before the new one is built; assignment alone would build
            // the new one first, with both on the same stream.
            progress.reset();
            progress = std::make_unique<Progress>(io.err, io.terminal, stageLabel(stage));
            shown = stage;
        }
        // A total of 0 gives no proportion to draw, so the bar only ticks.
        if (total > 0)
            progress->step(done, total);
        else
            progress->tick();
    };
    const QString from = store::homeDatabaseName(source);
    const QString to = store::homeDatabaseName(target);
    const store::Fetched<store::CopyOutcome> copied =
        store::copyDatabase(source, *sourcePassword, target, *targetPassword, options);
    // Ends the last bar before any result or error text is written.
    progress.reset();
    if (!copied) {
        io.err << u"复制失败，目标数据库没有改变。"_s << Qt::endl << copied.message() << Qt::endl;
        return kFailed;
    }
    io.out << u"项目\t源数据库\t目标数据库\t核对"_s << Qt::endl;
    // The figures are printed even when they differ, so a refused copy still shows which item
    // failed to match.
    for (const store::CopyFigure& f : copied->figures)
        io.out << f.label << u'\t' << f.source << u'\t' << f.target << u'\t'
               << (f.same() ? u"相同"_s : u"不同"_s) << Qt::endl;
    // Milliseconds become seconds with one decimal: 12345 gives "12.3".
    const QString seconds = QString::number(double(clock.elapsed()) / 1000.0, 'f', 1);
    if (!copied->proved()) {
        io.err << u"核对不符：复制出的数据库与源数据库不同，不能使用。"_s
               << (copied->targetServer ? u"服务器上的复制已撤销。"_s
                                        : u"复制出的数据库文件已删除。"_s)
               << Qt::endl;
        return kFaults;
    }
    io.out << u"复制完成，核对无误：%1 个表，%2 行，用时 %3 秒。"_s.arg(copied->tables)
                  .arg(copied->rows)
                  .arg(seconds)
           << Qt::endl
           << u"源："_s << from << Qt::endl
           << u"目标："_s << to << Qt::endl;
    return kOk;
}

} // namespace cli
