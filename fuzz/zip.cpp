// SPDX-License-Identifier: GPL-3.0-or-later
// The unpacking of an automatic backup from whatever archive is found: the one entry goes
// to its target and nothing at all is written anywhere else, whether it is refused or not.
#include "platform/Zip.h"
#include "Scratch.h"

#include <QDirIterator>
#include <QStringList>

#include <cstdlib>

namespace {

// Every file and folder under `root`, relative to it.
QStringList everything(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        out << base.relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // box/in.zip is the archive, box/out/ the folder it is unpacked into.
    const QString box = fuzz::scratchFolder("zip") + QStringLiteral("/box");
    QDir(box).removeRecursively();
    QDir().mkpath(box + QStringLiteral("/out"));
    const QString archive = box + QStringLiteral("/in.zip");
    const QString target = box + QStringLiteral("/out/hyjf.db");
    fuzz::writeFile(archive, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    platform::UnzipLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxRatio = 100;
    QString why;
    const bool ok = platform::unzipEntry(archive, QStringLiteral("hyjf.dat"), target, limits, &why);

    QStringList expected{QStringLiteral("in.zip"), QStringLiteral("out")};
    if (ok)
        expected << QStringLiteral("out/hyjf.db");
    expected.sort();
    if (everything(box) != expected)
        std::abort(); // a file beside the target, or the target after a refusal
    if (!ok && why.isEmpty())
        std::abort(); // refused without a reason
    if (ok && QFileInfo(target).size() > limits.maxBytes)
        std::abort();
    // Nothing climbed out of the box either.
    if (everything(fuzz::scratchFolder("zip")) != QStringList{QStringLiteral("box")} + [&] {
            QStringList inBox;
            for (const QString& name : expected)
                inBox << QStringLiteral("box/") + name;
            return inBox;
        }())
        std::abort();
    return 0;
}
