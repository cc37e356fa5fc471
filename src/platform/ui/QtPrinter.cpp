// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QtPrinter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// Prints a job's text lines as a receipt, one page per copy. print() finds the named printer and
// hands it to renderReceipt(), which derives the font size and the page length from the printer's
// resolution. Page size and margins are set before the painter begins, because the first page
// opens with them.
constexpr double kMarginMm = 2.0;
constexpr double kMmPerInch = 25.4;

// A fixed-pitch font whose Chinese characters are exactly two Latin characters wide, as on
// a thermal printer, sized so that `columns` Latin characters fill `widthPx`.
QFont receiptFont(QPaintDevice* device, int columns, double widthPx) {
    QFont font(u"Noto Sans Mono CJK SC"_s);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(100);
    const double advance = QFontMetricsF(font, device).horizontalAdvance(u'0');
    const double cell = widthPx / std::max(columns, 1);
    // The width measured at 100 pixels is scaled to the cell: a cell of 20 and an advance of 50
    // give size 40. Rounding down keeps a full line within the width, and the size never falls
    // below 1.
    font.setPixelSize(std::max(1, static_cast<int>(100.0 * cell / advance)));
    return font;
}

} // namespace

QStringList QtPrinter::printerNames() {
    return QPrinterInfo::availablePrinterNames();
}

bool QtPrinter::print(const PrintJob& job) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(job.printerName);
    // An empty or unknown name fails here; the job does not go to the default printer.
    if (job.printerName.isEmpty() || info.isNull())
        return false;
    QPrinter printer(info, QPrinter::HighResolution);
    return renderReceipt(printer, job);
}

bool renderReceipt(QPrinter& printer, const PrintJob& job) {
    printer.setDocName(job.title.isEmpty() ? u"hyjf receipt"_s : job.title);
    const double dpi = printer.resolution();
    const double widthMm = std::max(job.paperWidthMm, 20);
    const double marginPx = kMarginMm * dpi / kMmPerInch;
    const double printablePx = (widthMm - 2 * kMarginMm) * dpi / kMmPerInch;
    const QFont font = receiptFont(&printer, job.columns, printablePx);
    const double lineHeight = QFontMetricsF(font, &printer).lineSpacing();
    // A job without lines still gets a page one line long.
    const double lengthMm =
        (2 * marginPx + lineHeight * std::max<qsizetype>(job.lines.size(), 1)) * kMmPerInch / dpi;

    // Puts the origin at the paper's corner, so marginPx is the only margin applied.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(widthMm, lengthMm), QPageSize::Millimeter, u"receipt"_s,
                                  QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(font);
    const double ascent = QFontMetricsF(font, &printer).ascent();
    for (int copy = 0; copy < std::max(job.copies, 1); ++copy) {
        // begin() has already opened the first page, so only later copies ask for a new one.
        if (copy > 0 && !printer.newPage()) {
            painter.end();
            return false;
        }
        // drawText() takes the baseline, hence the ascent below the margin.
        double y = marginPx + ascent;
        for (const QString& line : job.lines) {
            painter.drawText(QPointF(marginPx, y), line);
            y += lineHeight;
        }
    }
    return painter.end();
}

} // namespace platform
