// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"

#include "cli/Migrate.h"
#include "cli/Progress.h"
#include "gifts/StockService.h"
#include "maintenance/BackupService.h"
#include "maintenance/DatabaseFile.h"
#include "maintenance/PointsService.h"
#include "members/MemberImport.h"
#include "members/MemberLookup.h"
#include "members/Points.h"
#include "platform/DataHome.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "platform/Spreadsheet.h"
#include "platform/Zip.h"
#include "reports/History.h"
#include "store/Database.h"
#include "store/ListModel.h"
#include "store/ListSettings.h"
#include "store/NewDatabase.h"
#include "store/Summary.h"
#include "store/Upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace cli {

namespace {

// What a command needs of the data home.
enum class Access {
    // Run::open still checks the folder and reads the password at this level, then returns before
    // it touches db_. migrate carries the value too, but branches off before open is called.
    None,  // only Config.ini (verify)
    Read,  // the database, beside a running program
    Write, // the database, with the program's single-copy mark held for the whole run
};

// One row of the command table. The counts leave out the command's own name and are checked in
// cli::run before a Run exists, which is why the handlers can read args.at(0), or at(1) for
// export, without a check of their own.
struct Command {
    QString name;
    Access access;
    int minArgs;
    int maxArgs; // -1: any
};

// The list is built once and stays in place for the rest of the process, because findCommand hands
// out pointers into it.
const QList<Command>& commands() {
    static const QList<Command> list{
        {u"backup"_s, Access::Write, 0, 1},      {u"verify"_s, Access::None, 1, 1},
        {u"export"_s, Access::Read, 2, 2},       {u"import-members"_s, Access::Write, 1, 1},
        {u"recalculate"_s, Access::Write, 0, 0}, {u"check"_s, Access::Read, 0, 0},
        {u"stats"_s, Access::Read, 0, 0},        {u"migrate"_s, Access::None, 1, 1},
    };
    return list;
}

// The command line taken apart.
struct Line {
    QString command;
    QStringList args;
    // Both dates are kept as typed and checked later by parseDay in exportList. An empty text
    // leaves that end of the range open.
    QString from;                            // --from, export
    QString to;                              // --to, export
    // The pairs keep the order of the command line, so when a title is given twice the later pair
    // wins in importMembers.
    QList<std::pair<QString, QString>> maps; // --map TITLE=COLUMN, import-members
    bool help = false;
    bool version = false;
};

// Parses everything after the program's name; a failure names what is wrong.
std::optional<Line> parse(const QStringList& args, QString* why) {
    Line line;
    // Counting starts at 1 because args.at(0) is the program's name. Options may stand before or
    // after the command, since the words are sorted one by one.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Takes the next argument whatever it looks like and moves i past it, so the loop does not
        // read it again. For "--from --to" the date becomes "--to", which parseDay refuses later.
        const auto value = [&](const QString& option) -> std::optional<QString> {
            if (i + 1 >= args.size()) {
                *why = option + u" 后面缺少值"_s;
                return std::nullopt;
            }
            return args.at(++i);
        };
        if (a == u"-h"_s || a == u"--help"_s) {
            line.help = true;
        } else if (a == u"--version"_s) {
            line.version = true;
        } else if (a == u"--home"_s) {
            // The folder is skipped here, after a check that one was given. Run passes the full
            // argument list to DataHome::resolve, which picks it out itself.
            if (!value(a))
                return std::nullopt;
        } else if (a == u"--from"_s || a == u"--to"_s) {
            const std::optional<QString> v = value(a);
            if (!v)
                return std::nullopt;
            (a == u"--from"_s ? line.from : line.to) = *v;
        } else if (a == u"--map"_s) {
            // One or more TITLE=COLUMN follow.
            int taken = 0;
            // Stops at the first word without "=" or starting with "--". "--map 会员卡号=A 会员姓名=C
            // list.xls" takes two pairs and leaves list.xls as an argument; a file name that
            // contains "=" must therefore stand before --map.
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(u"--"_s) &&
                   args.at(i + 1).contains(u'=')) {
                const QString pair = args.at(++i);
                // The split is at the first "=". "会员卡号=" gives an empty column text, which
                // importMembers reads as no column for that field.
                const qsizetype at = pair.indexOf(u'=');
                line.maps.append({pair.left(at).trimmed(), pair.mid(at + 1).trimmed()});
                ++taken;
            }
            if (taken == 0) {
                *why = u"--map 后面应是 标题=列，例如 会员卡号=A"_s;
                return std::nullopt;
            }
        } else if (a.startsWith(u"-"_s) && a.size() > 1) {
            *why = u"未知选项："_s + a;
            return std::nullopt;
        } else if (line.command.isEmpty()) {
            // The first word that is no option is the command and later ones are its arguments. A
            // lone "-" counts as a word, since the test for unknown options wants more than one
            // character.
            line.command = a;
        } else {
            line.args << a;
        }
    }
    return line;
}

// Answers nullptr for an unknown name; names are matched exactly, case included.
const Command* findCommand(const QString& name) {
    for (const Command& c : commands())
        if (c.name == name)
            return &c;
    return nullptr;
}

// "A" → 0, "Z" → 25, "AA" → 26; nullopt for anything else.
std::optional<int> columnOfLetters(const QString& text) {
    // Lower case and surrounding blanks are accepted. Three letters at most keep the sum small:
    // "ZZZ" comes to 18278, far within an int.
    const QString letters = text.trimmed().toUpper();
    if (letters.isEmpty() || letters.size() > 3)
        return std::nullopt;
    int column = 0;
    for (const QChar c : letters) {
        if (c < u'A' || c > u'Z')
            return std::nullopt;
        // Letters are digits from 1 to 26, not from 0, so "A" and "AA" differ. "BC" gives 2, then
        // 2 * 26 + 3 = 55, and the answer is index 54.
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    // The number still counts from 1 here, so the last column a sheet can have passes and the one
    // after it is refused.
    if (column > platform::kMaxSheetColumns)
        return std::nullopt;
    return column - 1;
}

// A text in another form, or a day that does not exist such as 2024-02-30, gives nullopt.
std::optional<QDate> parseDay(const QString& text) {
    const QDate day = QDate::fromString(text.trimmed(), u"yyyy-MM-dd"_s);
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

// One run: the data home, the password and the connection, and what it says.
class Run {
public:
    // io is kept as a reference, so the streams must outlive the Run. The time comes from the
    // caller and serves to name a backup made without a file argument.
    Run(const QStringList& args, const QString& programDir, const Streams& io, const QDateTime& now)
        : home_(platform::DataHome::resolve(args, programDir)), io_(io), now_(now) {}

    int execute(const Line& line, const Command& command);

private:
    // Hands the code back so that a handler can report and leave in one return statement.
    int fail(int code, const QString& message) {
        io_.err << message << Qt::endl;
        return code;
    }
    // The failure with its technical reason on a second line.
    int fail(int code, const QString& message, const QString& reason) {
        io_.err << message << Qt::endl;
        if (!reason.isEmpty())
            io_.err << u"原因："_s << reason << Qt::endl;
        return code;
    }
    int usage(const QString& why) {
        io_.err << why << Qt::endl << u"用法见 hyjf-cli --help"_s << Qt::endl;
        return kUsage;
    }
    // Results go to the output stream while failures and progress go to the error stream, so a
    // script can read the results on their own.
    void say(const QString& result) { io_.out << result << Qt::endl; }

    // The single-copy mark, the password and the database, as the command needs them; an
    // exit code when one of them is not to be had.
    std::optional<int> open(Access access);

    // What verify finds in the audit log of a backup: a line for each finding, and whether
    // all is well.
    struct AuditFindings {
        QStringList lines;
        // Cleared together with the line that tells the reason. verify prints the lines first and
        // then turns false into kFaults.
        bool ok = true;
    };

    int backup(const Line& line);
    int verify(const Line& line);
    AuditFindings verifyAuditLog(const QString& database, const QString& file, bool archive,
                                 const maintenance::Tick& tick);
    int exportList(const Line& line);
    int importMembers(const Line& line);
    int recalculate();
    int check();
    int stats();

    platform::DataHome home_;
    const Streams& io_;
    QDateTime now_;
    // Kept until the Run is destroyed, so it covers the whole command. db_ is declared later and
    // is therefore destroyed first: the connection closes while the mark is still held.
    std::unique_ptr<platform::SingleInstance> mark_;
    // Set by open() at every access level. backup and verify need it beyond the opening of db_.
    QByteArray password_;
    store::Database db_;
};

// Works in a fixed order: the mark or the folder check, the password, the connection, then the
// upgrade. A value is the exit code of a step that failed, already reported; nullopt means the
// command can go on.
std::optional<int> Run::open(Access access) {
    if (access == Access::Write) {
        mark_ = std::make_unique<platform::SingleInstance>(home_.dir());
        const platform::SingleInstance::Outcome marked = mark_->acquire();
        if (marked == platform::SingleInstance::Outcome::HeldByOther)
            return fail(kHeld, u"会员积分管理系统 已经运行了！"_s);
        if (marked != platform::SingleInstance::Outcome::Acquired)
            return fail(kNoData, platform::dataHomeProblem(marked, home_.dir()));
    } else {
        // No mark is taken on this path, so there is no acquire() to report a bad folder. The two
        // cases are told apart here and worded by the same dataHomeProblem as for writing
        // commands.
        const QFileInfo dir(home_.dir());
        if (!dir.exists())
            return fail(kNoData, platform::dataHomeProblem(
                                     platform::SingleInstance::Outcome::HomeMissing, home_.dir()));
        if (!dir.isDir())
            return fail(kNoData,
                        platform::dataHomeProblem(platform::SingleInstance::Outcome::HomeNotFolder,
                                                  home_.dir()));
    }
    const store::Fetched<QByteArray> password =
        store::databasePassword(platform::IniFile(home_.configPath()));
    if (!password)
        return fail(kNoData, password.message());
    password_ = *password;
    // verify ends here: it needs the password of this data home but not its database, which may be
    // missing or damaged.
    if (access == Access::None)
        return std::nullopt;
    // Looked at before opening so that a missing file gets its own message. A home that uses a
    // server has no file to look for.
    if (!store::homeUsesServer(home_) && !QFileInfo(home_.databasePath()).isFile())
        return fail(kNoData, u"启动失败：指定数据库未找到，重新安装本系统可修复此错误。"_s);
    if (const store::Result opened = store::openHomeDatabase(db_, home_, password_); !opened)
        return fail(kNoData, opened.message(), db_.lastError());
    // What the command line changes is logged under its own name (it has no login).
    db_.setActor(u"hyjf-cli"_s);
    // Upgrading changes the database, so it is done only with the mark held. Reading commands may
    // run beside the program and take the layout as they find it.
    if (access == Access::Write) {
        // As the program does at start: an older file is brought up to this layout first.
        const store::Fetched<store::UpgradePlan> plan = store::planUpgrade(db_);
        if (!plan)
            return fail(kNoData, plan.message(), db_.lastError());
        if (plan->needed()) {
            if (const store::Result upgraded = store::upgradeDatabase(db_); !upgraded)
                return fail(kFailed, upgraded.message(), db_.lastError());
        }
    }
    return std::nullopt;
}

// Checks the arguments that can be judged without the database first, so a wrong file or list name
// is reported without taking the mark or opening anything. A wrong list name counts as a usage
// error, a missing file as a failed operation.
int Run::execute(const Line& line, const Command& command) {
    if (command.name == u"verify"_s && !QFileInfo::exists(line.args.at(0)))
        return fail(kFailed, u"文件不存在："_s + line.args.at(0));
    if (command.name == u"import-members"_s && !QFileInfo(line.args.at(0)).isFile())
        return fail(kFailed, u"文件不存在："_s + line.args.at(0));
    if (command.name == u"export"_s && !store::isListKey(line.args.at(0)))
        return usage(u"没有这个列表："_s + line.args.at(0) + u"（列表："_s +
                     store::listKeys().join(u", "_s) + u"）"_s);
    // Opens both ends itself, holding both data homes.
    if (command.name == u"migrate"_s)
        return migrate(home_, line.args.at(0), io_);
    // A value here means that open() has already told the reason, so only the code is passed on.
    if (const std::optional<int> refused = open(command.access))
        return *refused;
    if (command.name == u"backup"_s)
        return backup(line);
    if (command.name == u"verify"_s)
        return verify(line);
    if (command.name == u"export"_s)
        return exportList(line);
    if (command.name == u"import-members"_s)
        return importMembers(line);
    if (command.name == u"recalculate"_s)
        return recalculate();
    if (command.name == u"check"_s)
        return check();
    // What is left after the names above is stats. A command added to commands() without a branch
    // here would end up in stats as well.
    return stats();
}

int Run::backup(const Line& line) {
    QString target;
    if (line.args.isEmpty()) {
        // Where the automatic backup goes, under the name it would get, as a backup file the
        // restore of "数据恢复" takes.
        if (!QDir().mkpath(home_.backupDir()))
            return fail(kFailed, u"备份失败!"_s, u"cannot make "_s + home_.backupDir());
        target = maintenance::automaticBackupPath(home_, now_, u".bak"_s);
    } else {
        // A relative name is taken from the current folder. The absolute path is what gets printed
        // at the end, so a caller can use it from anywhere.
        target = QFileInfo(line.args.at(0)).absoluteFilePath();
    }
    Progress progress(io_.err, io_.terminal, u"正在备份数据库"_s);
    maintenance::BackupService service(db_, password_);
    const store::Result done = service.backUp(target, [&progress] { progress.tick(); });
    // Called for success and failure alike, before any message, because the progress is written to
    // the same error stream.
    progress.finish();
    if (!done)
        return fail(kFailed, done.message(), service.lastError());
    // The backup stands; a broken audit log is told beside it.
    if (!service.auditWarning().isEmpty())
        io_.err << service.auditWarning() << u"（备份已完成）"_s << Qt::endl;
    // A warning about the audit log does not change the result: it went to the error stream, while
    // the path is printed here and the exit code stays kOk.
    say(target);
    return kOk;
}

// Gives two verdicts in turn: whether the file can be restored, then whether its audit log holds.
// The second is reached only when the first is good, and either one failing ends in kFaults.
int Run::verify(const Line& line) {
    const QString file = line.args.at(0);
    const QString refused = u"备份文件不能恢复："_s + file;
    Progress progress(io_.err, io_.terminal, u"正在检查备份文件"_s);
    const maintenance::Tick tick = [&progress] { progress.tick(); };
    QFile head(file);
    // The first four bytes decide, being the signature of a ZIP archive; the file's extension
    // plays no part. A file that cannot be opened counts as no archive and is left to
    // checkChosenFile to refuse.
    const bool archive = head.open(QIODevice::ReadOnly) && head.read(4) == "PK\x03\x04";
    head.close();
    store::Result checked = store::Result::success();
    QString database = file; // the database file whose audit log is read
    // Removed with its contents when verify returns, on the early returns too. It must live as
    // long as the unpacked database is read, which includes verifyAuditLog.
    QTemporaryDir scratch;
    if (archive) {
        // An automatic backup: unpacked as a restore unpacks it, into a scratch folder of the
        // system's rather than beside the archive or the database.
        if (!scratch.isValid())
            return fail(kFailed, refused, u"no scratch folder"_s);
        const QString unpacked = scratch.filePath(maintenance::archiveEntryName());
        database = unpacked;
        platform::UnzipLimits limits = platform::kDatabaseArchiveLimits;
        const qint64 free = QStorageInfo(scratch.path()).bytesAvailable();
        // The free space lowers the limit, so unpacking cannot be allowed more than the volume
        // holds. With 2 GB free and a limit above that, 2 GB applies; an answer of zero or less,
        // as for an unknown volume, leaves the limit as it was.
        if (free > 0)
            limits.maxBytes = std::min(limits.maxBytes, free);
        QString why;
        // The unpacked file is examined only when unpacking worked; otherwise the reason from
        // unzipEntry becomes the failure that is reported below.
        checked = platform::unzipEntry(file, maintenance::archiveEntryName(), unpacked, limits,
                                       &why, tick)
                      ? maintenance::checkCandidate(unpacked, password_, tick)
                      : store::Result::failure(why);
    } else {
        checked = maintenance::checkChosenFile(file, password_, tick);
    }
    if (!checked) {
        progress.finish();
        return fail(kFaults, refused, checked.message());
    }
    const AuditFindings audit = verifyAuditLog(database, file, archive, tick);
    progress.finish();
    // Said even when the audit log has faults, since the file itself has passed. The findings
    // follow on the output stream, and a fault among them still makes the exit code kFaults.
    say(u"备份文件完好，可以恢复："_s + file);
    for (const QString& finding : audit.lines)
        say(finding);
    if (!audit.ok)
        return fail(kFaults, u"操作日志校验未通过："_s + file);
    return kOk;
}

// Two names are needed because for an archive they differ: database is the unpacked copy that is
// opened, file is the backup as given, where the stored head is looked up. Each early return keeps
// the lines gathered so far.
Run::AuditFindings Run::verifyAuditLog(const QString& database, const QString& file, bool archive,
                                       const maintenance::Tick& tick) {
    AuditFindings found;
    const auto problem = [&found](const QString& text) {
        found.lines << text;
        found.ok = false;
    };
    // A headId of 0 stands for a log without entries. Otherwise the number of rows and the last id
    // are given separately, as the two need not be equal.
    const auto headLine = [](const QString& caption, const store::AuditChain& head) {
        return head.headId == 0 ? caption + u"空"_s
                                : caption + u"%1 条，最后一条为第 %2 条，校验值 %3"_s.arg(
                                                QString::number(head.rows),
                                                QString::number(head.headId), head.head);
    };
    store::Database db;
    // A connection of its own, read-only, because the check must leave the backup as it is. db_
    // stays closed during verify.
    if (const store::Result opened = db.openReadOnly(database, password_); !opened) {
        problem(u"操作日志无法读取："_s + db.lastError());
        return found;
    }
    const store::Fetched<std::optional<store::AuditChain>> chain =
        maintenance::checkAuditLog(db, tick);
    if (!chain) {
        problem(chain.message());
        return found;
    }
    // The read worked but there is no audit log in this database. That is told as a plain line and
    // ok stays true, so verify can still end with kOk.
    if (!*chain) {
        found.lines << u"操作日志：无（较早版本的数据库）"_s;
        return found;
    }
    const store::AuditChain& log = **chain;
    found.lines << headLine(u"操作日志："_s, log);
    if (log.intact())
        found.lines << u"操作日志校验：完好"_s;
    else
        problem(maintenance::brokenChainText(log));

    // The head noted when the backup was made is looked up through the original file, not the
    // unpacked database.
    const store::Fetched<std::optional<store::AuditChain>> stored =
        maintenance::storedHead(file, archive);
    if (!stored) {
        problem(stored.message());
        return found;
    }
    // Without a noted head there is nothing to compare with, and that is no fault.
    if (!*stored)
        return found;
    found.lines << headLine(u"备份时的操作日志："_s, **stored);
    // Entries cut off at the end can leave a shorter chain whose links all still match. If the
    // noted head is entry 120 and the file now stops at 110, the walk may pass while this
    // comparison finds the loss.
    const store::Fetched<bool> reaches = maintenance::reachesHead(db, log, **stored);
    if (!reaches)
        problem(reaches.message());
    else if (*reaches)
        found.lines << u"文件中的操作日志仍到达备份时的最后一条"_s;
    else
        problem(u"文件中的操作日志已到达不了备份时的最后一条（记录被删除或改动）"_s);
    return found;
}

// Builds the query for the list, loads it through a ListModel and lets writeSheet fetch the cells
// one by one. The checks on dates, columns and row count come before writing, so a refused export
// makes no file.
int Run::exportList(const Line& line) {
    const QString key = line.args.at(0);
    // One end is enough to switch the range on; the other is filled in below. "--from 2024-03-05"
    // alone covers 2024-03-05 to 9999-12-31.
    const bool byDate = !line.from.isEmpty() || !line.to.isEmpty();
    const std::optional<QDate> from =
        line.from.isEmpty() ? std::optional<QDate>(QDate(1900, 1, 1)) : parseDay(line.from);
    const std::optional<QDate> to =
        line.to.isEmpty() ? std::optional<QDate>(QDate(9999, 12, 31)) : parseDay(line.to);
    if (!from || !to)
        return usage(u"日期应写作 yyyy-MM-dd，例如 2024-03-05"_s);

    // Each branch below either sets the query or returns, so it holds a value when the model loads
    // it.
    std::optional<store::ListQuery> query;
    if (key == u"lsjl"_s || key == u"xfjl"_s) {
        reports::HistoryFilter filter;
        filter.byDate = byDate;
        filter.from = *from;
        filter.to = *to;
        query = key == u"lsjl"_s ? reports::PointsHistory::query(filter)
                                 : reports::ConsumptionRecords::query(filter);
    } else if (key == u"lprk"_s || key == u"lpsy"_s) {
        reports::GiftHistoryFilter filter;
        filter.byDate = byDate;
        filter.from = *from;
        filter.to = *to;
        query = reports::giftHistory(key == u"lprk"_s ? reports::GiftHistoryKind::StockIn
                                                      : reports::GiftHistoryKind::Usage,
                                     filter);
    } else if (key == u"hy"_s) {
        // The members issued within the range, as the member list's date condition has it.
        members::MemberFilter filter;
        filter.byIssueDate = byDate;
        filter.issuedFrom = *from;
        filter.issuedTo = *to;
        const store::Fetched<store::ListQuery> members =
            members::MemberLookup::allMembersQuery(filter);
        if (!members)
            return fail(kFailed, members.message());
        query = *members;
    } else if (byDate) {
        // A range on a list without a date condition is refused. Leaving it out silently would
        // export every row while the caller expects a part.
        return usage(u"列表 "_s + key + u" 没有日期范围"_s);
    } else {
        query = key == u"lp"_s ? gifts::StockService::all() : store::ListQuery::all(key);
    }

    store::ListModel model(db_);
    // The exact count is needed before anything is written: the empty and too-long checks, the
    // table's size and the progress all rest on it.
    model.setCounting(store::ListModel::Counting::AtOnce);
    const store::Fetched<qint64> rows = model.load(*query);
    if (!rows)
        return fail(kFailed, rows.message(), db_.lastError());
    // The shown columns of the list, or those the export window remembers for it in dc.dat.
    const QStringList remembered = platform::IniFile(home_.path(u"dc.dat"_s))
                                       .value(u"dc"_s, key)
                                       .split(u"，"_s, Qt::SkipEmptyParts);
    // Maps the sheet's columns to the model's. If the second and fourth column are remembered, it
    // holds 1 and 3, and column 1 of the sheet reads column 3 of the model.
    QList<int> chosen;
    platform::SheetTable table;
    for (int c = 0; c < model.columns().size(); ++c) {
        const store::ListColumn& column = model.columns().at(c);
        // Titles must match exactly. With nothing remembered all columns are taken; a remembered
        // title that the list lacks is passed over, and when none fits the export is refused
        // below.
        if (!remembered.isEmpty() && !remembered.contains(column.title))
            continue;
        chosen << c;
        table.titles << column.title;
        // Divides the list's width by 7 and keeps the result within 6 to 60: 70 gives 10, 20 is
        // raised to 6 and 700 is cut to 60.
        table.widths << std::clamp(column.width / 7.0, 6.0, 60.0);
    }
    if (chosen.isEmpty())
        return fail(kFailed, u"没有选中列，不能进行导出操作。"_s);
    if (*rows == 0)
        return fail(kFailed, u"当前列表为空，不能进行导出操作。"_s);
    // The title row takes one row of the sheet, hence the + 1.
    if (*rows + 1 > platform::kMaxSheetRows)
        return fail(
            kFailed,
            u"当前列表有 %1 行，超过了Excel工作表的行数上限，不能进行导出操作。"_s.arg(*rows));

    QString path = QFileInfo(line.args.at(1)).absoluteFilePath();
    // The ending is added, not exchanged: "list.csv" becomes "list.csv.xlsx", while "LIST.XLSX"
    // stays as it is.
    if (QFileInfo(path).suffix().compare(u"xlsx"_s, Qt::CaseInsensitive) != 0)
        path += u".xlsx"_s;
    bool readFailed = false;
    table.rows = *rows;
    table.cell = [&](qint64 r, int c) {
        // A page that cannot be read has no row id.
        if (c == 0 && model.idAt(int(r)) < 0)
            readFailed = true;
        // r and c count within the sheet, so the column goes through chosen first. The row is
        // tested once, at its first cell, and a failure is only noted here, since a cell can
        // answer nothing but text.
        return model.data(model.index(int(r), chosen.at(c))).toString();
    };
    Progress progress(io_.err, io_.terminal, u"正在导出"_s);
    // The callback reports progress and answers whether to go on; a noted read failure makes it
    // answer false.
    const QString error = platform::writeSheet(path, table, [&](qint64 done) {
        progress.step(done, *rows);
        return !readFailed;
    });
    progress.finish();
    // Both are tested because a read failure does not show in the cells' texts. When it occurred
    // it is named as the reason, ahead of what writeSheet says.
    if (!error.isEmpty() || readFailed)
        return fail(kFailed, u"导出失败，Excel文件没有保存。"_s,
                    readFailed ? store::listReadFailedMessage() : error);
    say(path);
    return kOk;
}

int Run::importMembers(const Line& line) {
    QString why;
    const std::unique_ptr<platform::Sheet> sheet = platform::openSheet(line.args.at(0), &why);
    if (!sheet)
        return fail(kFailed, u"打开Excel文件失败"_s, why);
    members::MemberImport import(db_);
    const store::Fetched<QList<members::ImportField>> fields = import.fields();
    if (!fields)
        return fail(kFailed, fields.message(), db_.lastError());
    // As the import window matches them: a column whose title in row 1 names a field (A to Z)
    // is chosen for it; --map chooses another, or none with an empty column.
    QList<int> mapping(fields->size(), -1);
    // Limits the matching by title to the first 26 columns. Columns further right can still be
    // chosen with --map.
    const int used = std::min(sheet->columnCount(), 26);
    // mapping runs parallel to fields, with -1 for a field without a column. The inner loop stops
    // at the first match, so of two columns with the same title the left one is used.
    for (int i = 0; i < fields->size(); ++i)
        for (int c = 0; c < used && mapping[i] < 0; ++c)
            if (sheet->text(0, c).trimmed() == fields->at(i).title)
                mapping[i] = c;
    // Runs after the matching by title so that it can override it. A title must equal a field's
    // title exactly, otherwise the message lists the valid ones.
    for (const auto& [title, letters] : line.maps) {
        const auto field = std::find_if(fields->begin(), fields->end(),
                                        [&](const auto& f) { return f.title == title; });
        if (field == fields->end()) {
            QStringList titles;
            for (const members::ImportField& f : *fields)
                titles << f.title;
            return usage(u"没有这个目标字段："_s + title + u"（目标字段："_s +
                         titles.join(u"，"_s) + u"）"_s);
        }
        // -1 and nullopt mean different things here: an empty text is a wish for no column, while
        // letters that make no column are a usage error.
        std::optional<int> column =
            letters.isEmpty() ? std::optional<int>(-1) : columnOfLetters(letters);
        if (!column)
            return usage(u"Excel列应是列字母，例如 A、B、AA："_s + letters);
        // The distance from the start of fields is the field's index, which is also its place in
        // mapping.
        mapping[field - fields->begin()] = *column;
    }
    Progress progress(io_.err, io_.terminal, u"正在导入"_s);
    const members::ImportOutcome outcome =
        import.run(*sheet, *fields, mapping,
                   [&progress](int row, int lastRow) { progress.step(row, lastRow); });
    progress.finish();
    // The number of rows imported goes into the reason line beside the failed row, so the operator
    // can tell how far the import got.
    if (!outcome.ok())
        return fail(kFailed, members::MemberImport::rowFailedMessage(outcome.failedRow),
                    u"已导入 %1 行；"_s.arg(outcome.imported) + outcome.reason);
    say(members::MemberImport::finishedMessage() + u" 导入会员：%1"_s.arg(outcome.imported));
    return kOk;
}

// The service supplies the closing message for success as well as for failure.
int Run::recalculate() {
    Progress progress(io_.err, io_.terminal, u"正在校正现有积分"_s);
    const store::Result done =
        maintenance::PointsService(db_).recalculate([&progress] { progress.tick(); });
    progress.finish();
    if (!done)
        return fail(kFailed, done.message(), db_.lastError());
    say(done.message());
    return kOk;
}

// Runs four tests in turn and goes on after a finding, so one run tells everything. A test that
// cannot be carried out ends the command with kFailed, which keeps it apart from kFaults for
// problems found.
int Run::check() {
    int faults = 0;
    const auto finding = [&](const QString& text) {
        say(text);
        ++faults;
    };
    Progress progress(io_.err, io_.terminal, u"正在检查数据库"_s);
    std::optional<store::Rows> verdict;
    {
        // The inner block ends the ticking before progress.finish(), so that the callback is not
        // left in place once the progress is closed.
        maintenance::Ticking ticking(db_, [&progress] { progress.tick(); });
        verdict = db_.query(u"PRAGMA integrity_check"_s);
    }
    progress.finish();
    if (!verdict)
        return fail(kFailed, u"数据库完整性检查失败"_s, db_.lastError());
    // SQLite answers with the single row "ok" for a sound file and with one row for each problem
    // otherwise; each of those counts as a finding.
    for (const store::Row& row : *verdict)
        if (row.value(0).toString() != u"ok"_s)
            finding(u"数据库损坏："_s + row.value(0).toString());

    const store::Fetched<QList<members::PointsMismatch>> points =
        members::PointsOwner(db_).mismatches();
    if (!points)
        return fail(kFailed, points.message(), db_.lastError());
    for (const members::PointsMismatch& m : *points)
        finding(u"积分与历史不符：会员卡号 %1 会员姓名 %2 现有积分 %3 历史合计 %4"_s.arg(
            m.card, m.name, m.points.text(), m.history.text()));

    const store::Fetched<QList<gifts::StockMismatch>> stock =
        gifts::StockService(db_).stockMismatches();
    if (!stock)
        return fail(kFailed, stock.message(), db_.lastError());
    for (const gifts::StockMismatch& m : *stock)
        finding(u"库存与记录不符：礼品 %1 单位 %2 库存 %3 入库减使用 %4"_s.arg(
            m.name, m.unit, m.stock.text(), m.expected.text()));

    // These come back as finished sentences, so they are printed as they are, unlike the points
    // and stock findings put together above.
    const store::Fetched<QStringList> summaries = store::summaryMismatches(db_);
    if (!summaries)
        return fail(kFailed, summaries.message(), db_.lastError());
    for (const QString& m : *summaries)
        finding(m);

    // The findings themselves are already on the output stream; the total goes to the error
    // stream. Three findings give "检查发现 3 处问题。" and kFaults.
    if (faults > 0)
        return fail(kFaults, u"检查发现 %1 处问题。"_s.arg(faults));
    say(u"检查完成，没有发现问题。"_s);
    return kOk;
}

int Run::stats() {
    struct Figure {
        QString label;
        QString sql;
    };
    const QList<Figure> figures{
        {u"会员"_s, u"select count(*) from hy"_s},
        {u"现有积分合计"_s, u"select round(ifnull(sum(jf),0),2) from hy"_s},
        {u"积分记录"_s, u"select count(*) from lsjl"_s},
        {u"消费记录"_s, u"select count(*) from xfjl"_s},
        {u"礼品"_s, u"select count(*) from lp"_s},
        {u"礼品入库记录"_s, u"select count(*) from lprk"_s},
        {u"礼品使用记录"_s, u"select count(*) from lpsy"_s},
        {u"口头挂失记录"_s, u"select count(*) from ktgs"_s},
        {u"正式挂失记录"_s, u"select count(*) from zsgs"_s},
    };
    // One line for each figure, the label and the value parted by a tab, so a script can split it.
    // A query that fails ends the command, with the earlier figures already printed.
    for (const Figure& f : figures) {
        const store::Fetched<QVariant> value = db_.scalar(f.sql);
        if (!value)
            return fail(kFailed, u"读取统计失败"_s, value.message());
        const std::optional<store::Money> money = store::Money::fromStored(*value);
        // count(*) comes back as a whole number and is printed as one. The points total passes
        // through round(), which gives a real number, so it takes the Money form; a value Money
        // cannot read prints as 0.
        const bool whole = value->typeId() == QMetaType::LongLong;
        say(f.label + u"\t"_s +
            (whole   ? QString::number(value->toLongLong())
             : money ? money->text()
                     : u"0"_s));
    }
    say(u"数据库文件\t%1"_s.arg(QFileInfo(home_.databasePath()).size()));
    return kOk;
}

} // namespace

// Written by hand and printed as it stands. A change to commands(), to the options in parse or to
// the exit codes has to be made here too.
QString helpText() {
    return uR"(用法：hyjf-cli [--home 目录] 命令 [参数]

会员积分管理系统的命令行，供脚本和定时任务使用。数据目录与程序相同：--home 目录，
否则环境变量 HYJF_HOME，否则程序的默认目录；数据库密码取自其中的 Config.ini。

命令：
  backup [文件]          备份数据库（与菜单“数据备份”相同的加密备份，.bak）。不给文件时
                         写入 Backup/会员积分自动备份_日期.bak（同一天已有时加上时间）。
                         输出备份文件的路径。操作日志的头写在备份旁的 文件.head 中；
                         操作日志校验失败时照常备份，并在标准错误上说明。
  verify 文件            检查备份文件（.bak 或自动备份的 .dll）能否恢复，与恢复时的检查
                         相同，但不恢复；只读，不在文件旁写入任何东西（.dll 解压到
                         临时目录 TMPDIR 中检查）。并输出文件中操作日志的条数、最后一条
                         和它的校验值，逐条校验操作日志；备份时记下的操作日志头（.bak 旁的
                         文件.head，.dll 中的 hyjf.head）在时，再说明文件中的操作日志是否
                         仍到达它。
  export 列表 文件.xlsx [--from yyyy-MM-dd] [--to yyyy-MM-dd]
                         把列表导出为 Excel 工作簿，列为列表显示的列（dc.dat 记住的列优先）。
                         列表：hy 会员档案，ktgs 口头挂失，zsgs 正式挂失，lsjl 积分记录，
                         xfjl 消费记录，lp 礼品库存，lprk 礼品入库，lpsy 礼品使用。
                         日期范围用于 lsjl、xfjl、lprk、lpsy 的日期和 hy 的启用日期。
  import-members 文件 [--map 目标字段=Excel列 …]
                         从 .xls/.xlsx 导入会员档案（第 1 行为标题，数据从第 2 行起）。
                         第 1 行标题与目标字段相同的列自动对应；--map 另行指定，
                         例如 --map 会员卡号=A 会员姓名=C；列留空表示不导入该字段。
  recalculate            按积分历史校正所有会员的现有积分。
  check                  检查数据库完整性、现有积分是否等于积分历史合计、礼品库存是否
                         等于入库减使用、汇总表是否等于明细重新合计；逐条输出问题。
  stats                  输出会员、记录和礼品的数量。
  migrate 目标目录       把数据目录的数据库原样复制到目标数据目录的数据库：加密文件复制到
                         数据库服务器，或服务器复制回文件（各按其 Config.ini 的 [db]）。
                         每个表都复制，包括汇总表、储值和计次明细、操作日志；新记录的编号
                         接着复制来的编号。目标须为空：文件目标不能已存在（会新建）；服务器
                         目标须是已建好的空数据库（createdb）。复制后核对两边每个表的行数
                         和积分、储值余额、计次剩余次数、礼品库存的合计，输出对照表；
                         有不同时不保留复制（删除新文件或撤销服务器上的写入）。
                         源数据库须为本版本的格式。两个数据目录在复制期间都被占用。

程序运行时：backup、import-members、recalculate、migrate 拒绝运行（它们占用数据目录，
运行期间程序也不能启动）；verify、export、check、stats 只读，可以与程序同时运行。

结果写到标准输出，消息写到标准错误；在终端上显示进度。

退出码：
  0  成功
  1  操作失败
  2  命令行有误
  3  数据目录、Config.ini 或数据库无法打开
  4  会员积分管理系统正在使用该数据目录
  5  check 发现问题，verify 认为备份文件不能恢复或其操作日志校验未通过，
     或 migrate 核对发现复制与源不同

选项：
  --home 目录            数据目录
  -h, --help             显示本帮助
  --version              显示版本号
)"_s;
}

// Settles everything the command line alone can tell before a Run is made, so a usage error,
// --help and --version touch no data home. Help and version come before the test for a command
// because they are valid without one.
int run(const QStringList& args, const QString& programDir, const Streams& io,
        const QDateTime& now) {
    // Filled only when parse answers nullopt.
    QString why;
    const std::optional<Line> line = parse(args, &why);
    const auto usage = [&](const QString& text) {
        io.err << text << Qt::endl << u"用法见 hyjf-cli --help"_s << Qt::endl;
        return kUsage;
    };
    if (!line)
        return usage(why);
    if (line->help) {
        io.out << helpText() << Qt::flush;
        return kOk;
    }
    if (line->version) {
        io.out << u"hyjf-cli "_s << QStringLiteral(HYJF_VERSION) << Qt::endl;
        return kOk;
    }
    if (line->command.isEmpty())
        return usage(u"缺少命令"_s);
    const Command* command = findCommand(line->command);
    if (command == nullptr)
        return usage(u"未知命令："_s + line->command);
    // "export hy" has one argument where two are the minimum, so it is refused here. A negative
    // maxArgs sets no upper limit.
    if (line->args.size() < command->minArgs ||
        (command->maxArgs >= 0 && line->args.size() > command->maxArgs))
        return usage(line->command + u" 的参数个数不对"_s);
    // Options that belong to one command are refused for the others, since ignoring them would let
    // a mistaken call run with a meaning its caller did not intend.
    if ((!line->from.isEmpty() || !line->to.isEmpty()) && command->name != u"export"_s)
        return usage(u"--from 和 --to 只用于 export"_s);
    if (!line->maps.isEmpty() && command->name != u"import-members"_s)
        return usage(u"--map 只用于 import-members"_s);
    // Lives until the return below has its exit code; its end closes the database and then gives
    // up the mark.
    Run run(args, programDir, io, now);
    return run.execute(*line, *command);
}

} // namespace cli
