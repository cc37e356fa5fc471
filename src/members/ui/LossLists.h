// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"

#include <QString>

#include <optional>

class QWidget;

namespace members {

// The two loss record lists, for the windows that open them. Without a card a list shows all
// its rows; with one, "口头挂失记录" shows the verbal-loss records of that card and
// "全部挂失历史记录" the replacements of that old card. Both open modally over `parent`, after
// the permission check of their own right (口头挂失记录, 全部挂失记录) for the session's
// operator, whoever opens them.
void openVerbalLossRecords(const store::Session& session, QWidget* parent,
                           const std::optional<QString>& card = std::nullopt);
void openReplacementRecords(const store::Session& session, QWidget* parent,
                            const std::optional<QString>& oldCard = std::nullopt);

} // namespace members
