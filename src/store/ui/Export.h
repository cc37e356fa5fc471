// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DataHome.h"

#include <QString>

class QAbstractItemView;
class QWidget;

namespace store {

// Opens the modal export window "导出Excel" over `parent` for the list shown in `list` (a
// table or a tree view): its visible columns in display order and the text of every row (a
// lazily loaded list is read to its end). `title` names the list in the caption and the suggested
// file name; `listKey` files the remembered column choice in dc.dat (empty: nothing remembered).
// The caller has checked `Right::Spreadsheets`.
void openExport(QWidget* parent, const platform::DataHome& home, const QAbstractItemView* list,
                const QString& title, const QString& listKey);

} // namespace store
