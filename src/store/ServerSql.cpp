// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ServerSql.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace store {

namespace {

// One lexical piece of a statement. The rules rewrite a statement by changing the text or kind of
// its tokens in place, and join writes the texts out again. A replacement may hold several words:
// "bigint GENERATED BY DEFAULT AS IDENTITY" stays one Word, so no later test for a single keyword
// matches inside it.
struct Token {
    // Quoted covers string literals, double-quoted names and dollar-quoted text alike; a whole
    // number is a Word.
    enum Kind { Word, Quoted, Param, Space, Other } kind;
    QString text;
};

using Tokens = QList<Token>;

// Digits count, so 12 is one Word, while 1.5 becomes the Word 1, the sign "." and the Word 5. The
// WHERE 0 rule in translateOne relies on this.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Cuts a statement into tokens from left to right; a character that fits no other kind becomes an
// Other of its own. Quoted text stays in a single token, so that no rewriting rule sees the words,
// question marks or semicolons within it.
Tokens tokenize(const QString& sql) {
    Tokens out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    // A doubled quote stands for the quote itself: 'it''s' is one token, not two.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // With no closing quote j equals n here: mid stops at the end of the text and i
            // becomes n + 1, which ends the loop.
            out.append({Token::Quoted, sql.mid(i, j + 1 - i)});
            i = j + 1;
        } else if (c == u'$' && i + 1 < n && (sql.at(i + 1) == u'$' || sql.at(i + 1).isLetter())) {
            // A dollar-quoted text of the server's own statements: $$…$$ or $tag$…$tag$.
            const qsizetype tagEnd = sql.indexOf(u'$', i + 1);
            // The tag keeps both of its dollar signs, so that the same text can be searched for as
            // the closing mark: "$hyjf$", or "$$" when there is no name.
            const QString tag = tagEnd > i ? sql.mid(i, tagEnd + 1 - i) : QString();
            const qsizetype close = tag.isEmpty() ? -1 : sql.indexOf(tag, tagEnd + 1);
            // Without a closing tag the dollar sign stands alone and scanning goes on at the very
            // next character, so the rest is read as ordinary tokens.
            if (close < 0) {
                out.append({Token::Other, QString(c)});
                ++i;
                continue;
            }
            out.append({Token::Quoted, sql.mid(i, close + tag.size() - i)});
            i = close + tag.size();
        } else if (c.isSpace()) {
            qsizetype j = i;
            while (j < n && sql.at(j).isSpace())
                ++j;
            // A run of blanks and line breaks shrinks to one blank; those within quotes are kept.
            out.append({Token::Space, u" "_s});
            i = j;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            out.append({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else if (c == u'?') {
            out.append({Token::Param, u"?"_s});
            ++i;
        } else {
            out.append({Token::Other, QString(c)});
            ++i;
        }
    }
    return out;
}

// Keywords match in either case, but only as Words: a quoted "order" is a name and never matches.
bool is(const Token& t, QStringView word) {
    return t.kind == Token::Word && t.text.compare(word, Qt::CaseInsensitive) == 0;
}

// Only an Other of exactly one character matches. Rules that insert longer pieces such as ", 0"
// depend on this: the commas and parentheses in them stay invisible to closing and to the later
// passes.
bool isChar(const Token& t, char16_t c) {
    return t.kind == Token::Other && t.text.size() == 1 && t.text.at(0) == c;
}

// The index of the next token that is not blank, or -1.
qsizetype next(const Tokens& t, qsizetype i) {
    // Passing -1 finds the first token of the statement. As -1 is also the answer for "none", a
    // caller that nests two calls must know that the inner one finds something, or the scan starts
    // over from the beginning.
    for (qsizetype j = i + 1; j < t.size(); ++j)
        if (t.at(j).kind != Token::Space)
            return j;
    return -1;
}

qsizetype previous(const Tokens& t, qsizetype i) {
    for (qsizetype j = i - 1; j >= 0; --j)
        if (t.at(j).kind != Token::Space)
            return j;
    return -1;
}

bool nextIs(const Tokens& t, qsizetype i, QStringView word) {
    const qsizetype j = next(t, i);
    return j >= 0 && is(t.at(j), word);
}

bool nextIsChar(const Tokens& t, qsizetype i, char16_t c) {
    const qsizetype j = next(t, i);
    return j >= 0 && isChar(t.at(j), c);
}

// The closing parenthesis of the one at `open`, and how many commas lie at its top level.
qsizetype closing(const Tokens& t, qsizetype open, int* commas) {
    // The token at `open` must be the parenthesis itself, which brings the depth to 1. For max(a,
    // f(b, c)) the count is 1, since the second comma lies at depth 2.
    int depth = 0;
    *commas = 0;
    for (qsizetype j = open; j < t.size(); ++j) {
        if (isChar(t.at(j), u'('))
            ++depth;
        else if (isChar(t.at(j), u')')) {
            if (--depth == 0)
                return j;
        } else if (depth == 1 && isChar(t.at(j), u','))
            ++*commas;
    }
    return -1;
}

// Whether the join at `at` has an ON condition of its own, before the clause that follows.
bool joinHasCondition(const Tokens& t, qsizetype at) {
    int depth = 0;
    // `at` is the CROSS of a CROSS JOIN, so the scan starts at the token after JOIN. An ON inside
    // parentheses belongs to a subquery and is passed over. In "a CROSS JOIN b LEFT JOIN c ON x"
    // the second JOIN is met first, and the answer is false.
    for (qsizetype j = next(t, next(t, at)); j >= 0 && j < t.size(); j = next(t, j)) {
        if (isChar(t.at(j), u'('))
            ++depth;
        else if (isChar(t.at(j), u')') && --depth < 0)
            return false;
        else if (depth == 0 && is(t.at(j), u"on"))
            return true;
        else if (depth == 0 &&
                 (is(t.at(j), u"join") || is(t.at(j), u"where") || is(t.at(j), u"group") ||
                  is(t.at(j), u"order") || is(t.at(j), u"limit") || is(t.at(j), u"union")))
            return false;
    }
    return false;
}

// Tokens that no rule touched come out as they went in, apart from the shortened blanks.
QString join(const Tokens& t) {
    QString out;
    for (const Token& tok : t)
        out += tok.text;
    return out;
}

// Emptied rather than removed, so that the indexes a caller holds stay valid; next and previous
// step over it like any blank.
void blank(Tokens& t, qsizetype i) {
    t[i] = {Token::Space, QString()};
}

// The column types of a CREATE TABLE as the server declares them.
void translateColumnTypes(Tokens& t) {
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (is(t.at(i), u"INTEGER")) {
            const qsizetype primary = next(t, i);
            const qsizetype key = primary >= 0 ? next(t, primary) : -1;
            const qsizetype autoincrement = key >= 0 ? next(t, key) : -1;
            // The three words must follow INTEGER directly and in this order. "id INTEGER PRIMARY
            // KEY AUTOINCREMENT" becomes "id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
            // BY DEFAULT still lets an INSERT give an id of its own.
            if (autoincrement >= 0 && is(t.at(primary), u"PRIMARY") && is(t.at(key), u"KEY") &&
                is(t.at(autoincrement), u"AUTOINCREMENT")) {
                t[i].text = u"bigint GENERATED BY DEFAULT AS IDENTITY"_s;
                blank(t, autoincrement);
            } else {
                // The file's integers reach 64 bits, where the server's integer type has 32.
                t[i].text = u"bigint"_s;
            }
        } else if (is(t.at(i), u"REAL")) {
            t[i].text = u"double precision"_s;
        } else if (is(t.at(i), u"TEXT")) {
            // The "C" collation compares by bytes, as the file does by default, whatever the
            // locale of the server's database.
            t[i].text = u"text COLLATE \"C\""_s;
        } else if (is(t.at(i), u"varchar") && nextIsChar(t, i, u'(')) {
            int commas = 0;
            const qsizetype open = next(t, i);
            const qsizetype close = closing(t, open, &commas);
            // The length goes too, as the file does not enforce it: varchar(40) becomes plain
            // text. With no closing parenthesis `close` is -1 and nothing is blanked.
            for (qsizetype j = open; j <= close; ++j)
                blank(t, j);
            t[i].text = u"text COLLATE \"C\""_s;
        }
    }
}

// Translates one statement in passes over one token list: special forms at its head, then single
// words, then sort terms, then subquery names, and last the clauses added at the end. The order
// matters, since later passes look at what earlier ones left. `params` holds the number of the
// last parameter given out, and `counterTables` the tables whose rows have an id to report.
QString translateOne(const QString& sql, const QSet<QString>& counterTables, int* params) {
    Tokens t = tokenize(sql);
    const qsizetype first = next(t, -1);
    if (first < 0)
        return sql;

    // PRAGMA user_version, read or written.
    if (is(t.at(first), u"PRAGMA")) {
        const qsizetype name = next(t, first);
        if (name >= 0 && is(t.at(name), u"user_version")) {
            const qsizetype eq = next(t, name);
            if (eq >= 0 && isChar(t.at(eq), u'=')) {
                const qsizetype value = next(t, eq);
                return u"UPDATE %1 SET bb=%2"_s.arg(QLatin1String(kServerVersionTable),
                                                    value >= 0 ? t.at(value).text : u"0"_s);
            }
            return u"SELECT bb FROM %1"_s.arg(QLatin1String(kServerVersionTable));
        }
        // The server keeps its own pages whole: there is nothing of the file's to check.
        if (name >= 0 && (is(t.at(name), u"integrity_check") || is(t.at(name), u"quick_check")))
            return u"SELECT 'ok'"_s;
        // The columns of a table, and of an index: the name in the second column, then the
        // third, as the file lists them. The name within parentheses is one of ours.
        const qsizetype open = name >= 0 ? next(t, name) : -1;
        // In table_info(notes), `open` is the parenthesis and `object` is notes.
        const qsizetype object = open >= 0 ? next(t, open) : -1;
        if (object >= 0 && is(t.at(name), u"table_info"))
            return u"SELECT ordinal_position - 1, column_name::text, data_type::text FROM "
                   "information_schema.columns WHERE table_schema = current_schema() AND "
                   "table_name = '%1' ORDER BY ordinal_position"_s.arg(t.at(object).text);
        // The index keeps its columns as a list of column numbers; WITH ORDINALITY numbers their
        // places in it, so that the rows come in index order and not in table order. Places count
        // from 1 there and from 0 on the file, hence the subtraction.
        if (object >= 0 && is(t.at(name), u"index_info"))
            return u"SELECT k.n - 1, a.attnum, a.attname::text FROM pg_index i CROSS JOIN "
                   "LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) JOIN pg_attribute a "
                   "ON a.attrelid = i.indrelid AND a.attnum = k.attnum WHERE i.indexrelid = "
                   "'%1'::regclass ORDER BY k.n"_s.arg(t.at(object).text);
        return sql;
    }

    // The plan of a query: the server's own words, one line per row.
    if (is(t.at(first), u"explain") && nextIs(t, first, u"query")) {
        const qsizetype query = next(t, first);
        const qsizetype plan = next(t, query);
        if (plan >= 0 && is(t.at(plan), u"plan")) {
            // The first token stays an EXPLAIN, so the rules below for CREATE and INSERT do not
            // apply to the statement explained, while the rules for single words do.
            t[first].text = u"EXPLAIN"_s;
            blank(t, query);
            blank(t, plan);
        }
    }

    // A temporary table's columns too: its REAL would be the server's four-byte real.
    const qsizetype temporary =
        (nextIs(t, first, u"TEMP") || nextIs(t, first, u"TEMPORARY")) ? next(t, first) : first;
    // `temporary` is the token that TABLE must follow: TEMP if there is one, else CREATE.
    const bool createTable = is(t.at(first), u"CREATE") && nextIs(t, temporary, u"TABLE");
    const bool createIndex =
        is(t.at(first), u"CREATE") && (nextIs(t, first, u"INDEX") || nextIs(t, first, u"UNIQUE"));
    const bool uniqueIndex = createIndex && nextIs(t, first, u"UNIQUE");
    if (createTable)
        translateColumnTypes(t);

    bool ignoreConflicts = false;
    QString insertTable;
    if (is(t.at(first), u"INSERT")) {
        qsizetype j = next(t, first);
        // The file says OR IGNORE before the table, the server ON CONFLICT DO NOTHING at the end.
        // The words are blanked here and the flag adds the clause once the statement is put
        // together.
        if (j >= 0 && is(t.at(j), u"OR") && nextIs(t, j, u"IGNORE")) {
            const qsizetype ignore = next(t, j);
            blank(t, j);
            blank(t, ignore);
            ignoreConflicts = true;
            j = next(t, ignore);
        }
        if (j >= 0 && is(t.at(j), u"INTO")) {
            qsizetype name = next(t, j);
            // For main.notes the name is two tokens further on; the prefix itself is removed by
            // the pass below.
            if (name >= 0 && is(t.at(name), u"main") && nextIsChar(t, name, u'.'))
                name = next(t, next(t, name));
            // Lower case, because the lookup in counterTables is exact: the set must hold its
            // names in lower case.
            if (name >= 0)
                insertTable = t.at(name).text.toLower();
        }
    }

    // Rules may insert tokens, but only behind i, so the walk still meets each original token
    // once. An insert can move the list's storage: `tok` must not be used after one.
    for (qsizetype i = 0; i < t.size(); ++i) {
        Token& tok = t[i];
        if (tok.kind == Token::Param) {
            // Numbered in order of appearance, so "a = ? AND b = ?" becomes $1 and $2, and values
            // bound by position keep their places.
            tok.text = u"$"_s + QString::number(++*params);
            continue;
        }
        if (tok.kind != Token::Word)
            continue;
        const qsizetype after = next(t, i);
        // Function names count only before a parenthesis, so a column called max or round is left
        // alone.
        const bool call = after >= 0 && isChar(t.at(after), u'(');
        if (call && is(tok, u"cast")) {
            // A text as its bytes: the file's cast to a blob.
            int commas = 0;
            // Read backwards from the closing parenthesis, because the expression before AS can be
            // of any length: cast(body AS blob) becomes convert_to(body, 'UTF8'). A cast to
            // another type is left to the rule for AS below.
            const qsizetype close = closing(t, after, &commas);
            const qsizetype type = close >= 0 ? previous(t, close) : -1;
            const qsizetype as = type >= 0 ? previous(t, type) : -1;
            if (as >= 0 && is(t.at(type), u"blob") && is(t.at(as), u"as")) {
                tok.text = u"convert_to"_s;
                t[as] = {Token::Other, u","_s};
                t[type] = {Token::Quoted, u"'UTF8'"_s};
            }
        } else if (call && is(tok, u"round")) {
            // The file rounds halves away from zero; the server's round of a real number
            // rounds them to even, its round to places does as the file.
            int commas = 0;
            const qsizetype close = closing(t, after, &commas);
            // For a real 2.5, round(x) would give 2 on the server; round(x, 0) gives 3. The form
            // for a real with places is defined in serverSupportStatements.
            if (close >= 0 && commas == 0)
                t.insert(close, {Token::Other, u", 0"_s});
        } else if (call && is(tok, u"ifnull")) {
            tok.text = u"coalesce"_s;
        } else if (call && is(tok, u"char")) {
            tok.text = u"chr"_s;
        } else if (call && (is(tok, u"max") || is(tok, u"min"))) {
            int commas = 0;
            // With several arguments the file's max and min compare values within one row; with
            // one they are aggregates on both sides and keep their names.
            if (closing(t, after, &commas) >= 0 && commas > 0)
                tok.text = is(tok, u"max") ? u"greatest"_s : u"least"_s;
        } else if (is(tok, u"limit") && after >= 0 && t.at(after).kind == Token::Param) {
            // A negative limit is none on the file; the server takes NULL for that.
            t.insert(after + 1, {Token::Other, u"::bigint, -1), -1)"_s});
            t.insert(after, {Token::Other, u"nullif(greatest("_s});
        } else if (is(tok, u"cross") && nextIs(t, i, u"join") && joinHasCondition(t, i)) {
            // The server allows no ON after CROSS JOIN, so CROSS goes and a plain JOIN … ON is
            // left. Without a condition it stays, since the server's plain JOIN demands one.
            blank(t, i); // the file's CROSS JOIN … ON keeps the order of its tables
        } else if (is(tok, u"like")) {
            // The file's LIKE ignores the case of the letters A to Z; the server's LIKE does not.
            tok.text = u"ILIKE"_s;
        } else if (is(tok, u"glob")) {
            tok.text = u"OPERATOR(public.#~)"_s;
        } else if (is(tok, u"collate") && nextIs(t, i, u"nocase")) {
            t[next(t, i)].text = u"hyjf_nocase"_s;
        } else if (is(tok, u"is")) {
            if (after >= 0 && is(t.at(after), u"not")) {
                // The file's IS and IS NOT compare any two values and treat NULL as equal to NULL.
                // The server keeps that for IS [NOT] DISTINCT FROM, with the sense turned round:
                // "a IS NOT ?" becomes "a IS DISTINCT FROM $1". IS NULL and IS NOT NULL mean the
                // same on both and stay.
                const qsizetype operand = next(t, after);
                if (operand >= 0 && !is(t.at(operand), u"null")) {
                    tok.text = u"IS DISTINCT FROM"_s;
                    blank(t, after);
                }
            } else if (after >= 0 && !is(t.at(after), u"null")) {
                tok.text = u"IS NOT DISTINCT FROM"_s;
            }
        } else if (is(tok, u"as") && after >= 0 && !createTable) {
            // The closing parenthesis right after the type tells a cast from an alias: "CAST(a AS
            // integer)" changes, "a AS real FROM" does not. In a CREATE TABLE translateColumnTypes
            // has already changed these words.
            const qsizetype close = next(t, after);
            if (close >= 0 && isChar(t.at(close), u')')) {
                if (is(t.at(after), u"integer"))
                    t[after].text = u"bigint"_s;
                else if (is(t.at(after), u"real"))
                    t[after].text = u"double precision"_s;
            }
        } else if (is(tok, u"where") && after >= 0 && t.at(after).kind == Token::Word &&
                   (t.at(after).text == u"0"_s || t.at(after).text == u"1"_s)) {
            // The server's WHERE takes only a boolean. What follows decides whether the number is
            // the whole condition: "WHERE 1 AND x" becomes "WHERE true AND x", while "WHERE 1 = x"
            // keeps its number.
            const qsizetype then = next(t, after);
            if (then < 0 || isChar(t.at(then), u')') || t.at(then).kind == Token::Word)
                t[after].text = t.at(after).text == u"0"_s ? u"false"_s : u"true"_s;
        } else if ((is(tok, u"main") || is(tok, u"temp")) && after >= 0 &&
                   isChar(t.at(after), u'.')) {
            const qsizetype before = previous(t, i);
            // The server takes no schema before the name of a new index, which goes where its
            // table is. So the prefix is dropped after INDEX or IF NOT EXISTS, even where it is
            // temp.
            const bool indexName = createIndex && before >= 0 &&
                                   (is(t.at(before), u"INDEX") || is(t.at(before), u"EXISTS"));
            if (is(tok, u"main") || indexName) {
                blank(t, i);
                blank(t, after);
            } else {
                tok.text = u"pg_temp"_s;
            }
        } else if (is(tok, u"rowid")) {
            // A ctid is the row's physical place, not a number that lasts: an UPDATE gives the row
            // a new one.
            tok.text = u"ctid"_s;
        } else if (is(tok, u"sqlite_master")) {
            // The view that serverSupportStatements creates with the same leading columns.
            tok.text = u"hyjf_master"_s;
        }
    }

    // NULL sorts first as on the file, in ORDER BY and in the indexes that serve it.
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Finds the start of a list of sort terms: after ORDER BY, or inside the column list of
        // "CREATE INDEX … ON table (". The index test looks exactly two tokens back for ON, which
        // works for main.notes only because the pass above has blanked the prefix.
        qsizetype start = -1;
        QString indexTable;
        if (is(t.at(i), u"order") && nextIs(t, i, u"by")) {
            start = next(t, next(t, i));
        } else if (createIndex && isChar(t.at(i), u'(') && previous(t, i) >= 0 &&
                   previous(t, previous(t, i)) >= 0 &&
                   is(t.at(previous(t, previous(t, i))), u"ON")) {
            start = next(t, i);
            indexTable = t.at(previous(t, i)).text.toLower();
        }
        if (start < 0)
            continue;
        // Holds for the whole list, while the variables below it are reset for each term.
        bool namesId = false;
        int depth = 0;
        bool descending = false;
        bool given = false;
        qsizetype last = -1;
        QStringList term; // the term's words and signs, for telling a bare id
        const auto finish = [&] {
            // An id is never NULL: left as it is, the primary key's index serves it.
            while (!term.isEmpty() && (term.last().compare(u"asc"_s, Qt::CaseInsensitive) == 0 ||
                                       term.last().compare(u"desc"_s, Qt::CaseInsensitive) == 0))
                term.removeLast();
            // Matches "id" and "n.id", the latter as three entries, with or without a direction;
            // "a + id" has three entries too but no dot in the middle.
            const bool bareId = !term.isEmpty() &&
                                term.last().compare(u"id"_s, Qt::CaseInsensitive) == 0 &&
                                (term.size() == 1 || (term.size() == 3 && term.at(1) == u"."_s));
            namesId = namesId || bareId;
            // The file takes NULL as the smallest value, the server as the largest. "title DESC,
            // id" becomes "title DESC NULLS LAST, id". A term that names its own NULLS order is
            // left as it is.
            if (last >= 0 && !given && !bareId)
                t[last].text += descending ? u" NULLS LAST"_s : u" NULLS FIRST"_s;
            descending = given = false;
            last = -1;
            term.clear();
        };
        qsizetype j = start;
        for (; j < t.size(); ++j) {
            const Token& tok = t.at(j);
            if (tok.kind == Token::Space)
                continue;
            if (isChar(tok, u'(')) {
                ++depth;
            } else if (isChar(tok, u')')) {
                // A parenthesis that was not opened within the list closes the index's columns or
                // an enclosing subquery, and so ends the last term.
                if (--depth < 0)
                    break;
            } else if (depth == 0 && isChar(tok, u',')) {
                finish();
                continue;
            } else if (depth == 0 && (is(tok, u"limit") || is(tok, u"offset") ||
                                      is(tok, u"where") || is(tok, u"union"))) {
                break;
            } else if (depth == 0 && is(tok, u"desc")) {
                descending = true;
            } else if (depth == 0 && is(tok, u"nulls")) {
                given = true;
            }
            term << tok.text;
            last = j;
        }
        // Kept before finish resets `last`, because the id has to be appended after the NULLS
        // words that finish adds.
        const qsizetype end = last;
        finish();
        // The file's index holds the rowid after its columns, so that it gives the rows of
        // equal values in id order too; the server's needs the id named.
        if (!indexTable.isEmpty() && !uniqueIndex && !namesId && end >= 0 &&
            counterTables.contains(indexTable))
            t[end].text += u", id"_s;
        i = j;
    }

    // The server wants a name for every subquery in FROM.
    int subqueries = 0;
    // Going from left to right, an outer subquery is handled before those within it. That order is
    // needed: once a closing parenthesis has got its name it is no longer a single character, and
    // closing would miss it when counting for the outer one.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!isChar(t.at(i), u'('))
            continue;
        const qsizetype before = previous(t, i);
        const qsizetype inside = next(t, i);
        if (before < 0 || inside < 0 || !(is(t.at(before), u"from") || is(t.at(before), u"join")) ||
            !(is(t.at(inside), u"select") || is(t.at(inside), u"with")))
            continue;
        int commas = 0;
        const qsizetype close = closing(t, i, &commas);
        if (close < 0)
            continue;
        const qsizetype then = next(t, close);
        // Words that can follow a subquery without being its name. Any other word, AS included, is
        // taken to name it already.
        static const QStringList clauses{u"where"_s,     u"order"_s, u"group"_s,  u"limit"_s,
                                         u"union"_s,     u"on"_s,    u"join"_s,   u"left"_s,
                                         u"inner"_s,     u"cross"_s, u"having"_s, u"except"_s,
                                         u"intersect"_s, u"offset"_s};
        const bool named = then >= 0 && t.at(then).kind == Token::Word &&
                           !clauses.contains(t.at(then).text.toLower());
        // "FROM (SELECT …) WHERE" becomes "FROM (SELECT …) AS hyjf_s1 WHERE"; the counter keeps
        // the names apart within a statement.
        if (!named)
            t[close].text = u") AS hyjf_s%1"_s.arg(++subqueries);
    }

    QString out = join(t);
    const bool returning = out.contains(u"returning"_s, Qt::CaseInsensitive);
    // ON CONFLICT has to stand before RETURNING, so this is added first.
    if (ignoreConflicts)
        out += u" ON CONFLICT DO NOTHING"_s;
    // Gives the new row's id back as a result. An insert that ON CONFLICT skips returns no row.
    if (!insertTable.isEmpty() && counterTables.contains(insertTable) && !returning)
        out += u" RETURNING id"_s;
    return out;
}

// The statements of a trigger body, split at the semicolons outside quotes.
QStringList splitStatements(const QString& body) {
    QStringList out;
    QString current;
    // Going through tokenize keeps a semicolon within a quoted message from ending the statement,
    // and puts each statement on one line outside its quotes, which the RAISE pattern in
    // translateTrigger needs.
    for (const Token& tok : tokenize(body)) {
        if (isChar(tok, u';')) {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += tok.text;
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// The server's trigger cannot hold statements itself, so the body becomes a function and the
// trigger calls it.
QStringList translateTrigger(const QString& sql) {
    // The groups are the name, the kind, the event, the table, the WHEN condition and the body.
    // The body is matched greedily up to the last END, so the END of a CASE within it does not cut
    // it short.
    static const QRegularExpression shape(
        uR"(^\s*CREATE\s+(?:TEMP\s+|TEMPORARY\s+)?TRIGGER\s+(?:IF\s+NOT\s+EXISTS\s+)?(\w+)\s+(AFTER|BEFORE)\s+(.+?)\s+ON\s+(?:main\.)?(\w+)(?:\s+(?:FOR\s+EACH\s+ROW\s+)?WHEN\s+(.*?))?\s+BEGIN\s+(.*)\s+END\s*$)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shape.match(sql);
    if (!m.hasMatch())
        return {sql};
    const QString name = m.captured(1);
    static const QRegularExpression raise(
        uR"(^SELECT\s+RAISE\s*\(\s*(?:ABORT|FAIL|ROLLBACK)\s*,\s*('(?:[^']|'')*')\s*\)(?:\s+WHERE\s+(.*))?$)"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString body;
    // "SELECT RAISE(ABORT, 'x') WHERE c" becomes "IF c THEN RAISE EXCEPTION 'x'; END IF;". Other
    // statements are translated with no counter tables, as the server's function language refuses
    // a RETURNING whose result goes nowhere.
    for (const QString& statement : splitStatements(m.captured(6))) {
        const QRegularExpressionMatch r = raise.match(statement);
        int params = 0;
        if (!r.hasMatch())
            body += translateOne(statement, {}, &params) + u";\n"_s;
        else if (r.captured(2).isEmpty())
            body += u"RAISE EXCEPTION "_s + r.captured(1) + u";\n"_s;
        else
            body += u"IF "_s + translateOne(r.captured(2), {}, &params) +
                    u" THEN RAISE EXCEPTION "_s + r.captured(1) + u"; END IF;\n"_s;
    }
    QString condition = m.captured(5).trimmed();
    if (!condition.isEmpty()) {
        int params = 0;
        condition = translateOne(condition, {}, &params);
        // The condition wraps only the body. The RETURN added below stays outside it, because a
        // BEFORE trigger that returns no row makes the server skip the write.
        body = u"IF "_s + condition + u" THEN\n"_s + body + u"END IF;\n"_s;
    }
    // The file runs a row's triggers as the row is written, so that one sees the rows of its
    // statement written before it; so does a BEFORE trigger on the server, where an AFTER
    // one would see the whole statement done. Our triggers never read their own row (they
    // tell it apart by id), so both kinds run before the row here.
    body += u"IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW;"_s;
    // The function comes first, since the trigger refers to it. Both values go into arg in one
    // call, so that a "%1" within the body is not taken for a placeholder.
    return {
        u"CREATE OR REPLACE FUNCTION %1_fn() RETURNS trigger LANGUAGE plpgsql AS $hyjf$\n"
        "BEGIN\n%2\nEND $hyjf$"_s.arg(name, body),
        u"CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1_fn()"_s.arg(
            name, m.captured(3), m.captured(4)),
    };
}

} // namespace

// The entry point: turns one statement of the file into those to run on the server, in list order.
// A CREATE TRIGGER gives two, a DROP TRIGGER a block that looks up the table, and the rest one
// each through translateOne.
QStringList serverStatements(const QString& sql, const QSet<QString>& counterTables) {
    const Tokens t = tokenize(sql);
    const qsizetype first = next(t, -1);
    if (first >= 0 && is(t.at(first), u"CREATE")) {
        qsizetype kind = next(t, first);
        if (kind >= 0 && (is(t.at(kind), u"TEMP") || is(t.at(kind), u"TEMPORARY")))
            kind = next(t, kind);
        if (kind >= 0 && is(t.at(kind), u"TRIGGER"))
            return translateTrigger(sql);
    }
    // The server drops a trigger by its table's name too: it is looked up.
    if (first >= 0 && is(t.at(first), u"DROP") && nextIs(t, first, u"TRIGGER")) {
        // Starts at the word after TRIGGER and, if that is the IF of IF EXISTS, moves on past both
        // words.
        qsizetype name = next(t, next(t, first));
        if (name >= 0 && is(t.at(name), u"IF") && nextIs(t, name, u"EXISTS"))
            name = next(t, next(t, name));
        if (name >= 0 && t.at(name).kind == Token::Word) {
            const QString trigger = t.at(name).text;
            // If no such trigger is found, t stays NULL and nothing happens, with or without IF
            // EXISTS. The trigger's function remains; CREATE OR REPLACE takes it over when the
            // trigger is made again.
            return {u"DO $hyjf$ DECLARE t text; BEGIN SELECT c.relname INTO t FROM pg_trigger g "
                    "JOIN pg_class c ON c.oid = g.tgrelid WHERE g.tgname = '%1' AND NOT "
                    "g.tgisinternal AND c.relnamespace = current_schema()::regnamespace; "
                    "IF t IS NOT NULL THEN EXECUTE format('DROP TRIGGER %I ON %I', '%1', t); "
                    "END IF; END $hyjf$"_s.arg(trigger)};
        }
    }
    // Parameter numbers start at $1 for each statement.
    int params = 0;
    return {translateOne(sql, counterTables, &params)};
}

// A number as text the way the file writes it: a real one with fifteen significant digits
// and a whole one with ".0" ("10.0", "20.5"), where the server would write "10"; a whole
// number as it is. Concatenation and group_concat get one version per number type: with a
// real version alone, the server would turn every whole number into a real to use it.
QStringList numberTextStatements() {
    // The cast to numeric keeps fifteen significant digits, so 0.1 + 0.2 gives "0.3". For 10 the
    // value equals its whole part and gets ".0"; 20.5 does not and is written as it is. STRICT
    // makes NULL give NULL.
    QStringList out{
        u"CREATE OR REPLACE FUNCTION hyjf_number_text(double precision) RETURNS text "
        "LANGUAGE sql IMMUTABLE STRICT AS $$SELECT CASE WHEN $1::numeric = trunc($1::numeric) "
        "THEN trunc($1::numeric)::text || '.0' ELSE $1::numeric::text END$$"_s,
    };
    for (const QString& type : {u"double precision"_s, u"bigint"_s, u"integer"_s, u"numeric"_s}) {
        // A pattern whose %1 is filled with $1 or $2, depending on which side the number stands.
        const QString asText =
            type == u"double precision"_s ? u"hyjf_number_text(%1)"_s : u"%1::text"_s;
        // Within hyjf_cat both sides are already text, so its || is the server's own and does not
        // call hyjf_cat again. CREATE OPERATOR has no form for one that exists, so the error is
        // caught and the list can run again.
        out << u"CREATE OR REPLACE FUNCTION hyjf_cat(text, %1) RETURNS text LANGUAGE sql "
               "IMMUTABLE AS 'SELECT $1 || %2'"_s.arg(type, asText.arg(u"$2"_s))
            << u"CREATE OR REPLACE FUNCTION hyjf_cat(%1, text) RETURNS text LANGUAGE sql "
               "IMMUTABLE AS 'SELECT %2 || $2'"_s.arg(type, asText.arg(u"$1"_s))
            << u"DO $$BEGIN CREATE OPERATOR || (LEFTARG = text, RIGHTARG = %1, "
               "FUNCTION = hyjf_cat); EXCEPTION WHEN duplicate_function THEN NULL; END$$"_s.arg(
                   type)
            << u"DO $$BEGIN CREATE OPERATOR || (LEFTARG = %1, RIGHTARG = text, "
               "FUNCTION = hyjf_cat); EXCEPTION WHEN duplicate_function THEN NULL; END$$"_s.arg(
                   type)
            << u"CREATE OR REPLACE FUNCTION hyjf_concat(text, %1) RETURNS text LANGUAGE sql "
               "IMMUTABLE AS 'SELECT hyjf_concat($1, %2)'"_s.arg(type, asText.arg(u"$2"_s))
            << u"CREATE OR REPLACE AGGREGATE group_concat(%1) "
               "(sfunc = hyjf_concat, stype = text)"_s.arg(type)
            << u"CREATE OR REPLACE FUNCTION hyjf_concat(text, %1, text) RETURNS text "
               "LANGUAGE sql IMMUTABLE AS 'SELECT hyjf_concat($1, %2, $3)'"_s.arg(
                   type, asText.arg(u"$2"_s))
            << u"CREATE OR REPLACE AGGREGATE group_concat(%1, text) "
               "(sfunc = hyjf_concat, stype = text)"_s.arg(type);
    }
    return out;
}

// Creates what the translated statements lean on: the collation, functions, operators and
// aggregates, the version table and the hyjf_master view. Each statement tolerates that its object
// exists already. The order counts: a function comes before the operator or aggregate built on it,
// the version table before its row, and the general hyjf_concat before numberTextStatements, whose
// versions call it.
QStringList serverSupportStatements() {
    // group_concat has no starting value, so its state is NULL until the first text: a, NULL, b
    // gives "a", "a", "a,b", and no rows give NULL. total starts at 0 and gives 0 for no rows,
    // where sum would give NULL. hyjf_glob escapes the regular expression's own signs before it
    // turns * into ".*", or those new dots would be escaped too: a*.txt becomes ^a.*\.txt$.
    return QStringList{
               // Case-blind at the second strength: as the file's NOCASE for the letters A to Z,
               // and blind to the case of other scripts too.
               u"CREATE COLLATION IF NOT EXISTS hyjf_nocase "
               "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)"_s,
               u"CREATE OR REPLACE FUNCTION instr(text, text) RETURNS bigint LANGUAGE sql "
               u"IMMUTABLE "
               "AS 'SELECT strpos($1, $2)'"_s,
               u"CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS double "
               u"precision "
               "LANGUAGE sql IMMUTABLE AS 'SELECT round($1::numeric, $2)::double precision'"_s,
               u"CREATE OR REPLACE AGGREGATE total(double precision) "
               "(sfunc = float8pl, stype = double precision, initcond = '0')"_s,
               // GLOB: * and ? as wildcards, [...] as in a regular expression, case counts.
               u"CREATE OR REPLACE FUNCTION hyjf_glob(text, text) RETURNS boolean LANGUAGE sql "
               "IMMUTABLE AS $$SELECT $1 ~ ('^' || replace(replace(regexp_replace($2, "
               "'([.+(){}|^$\\\\])', '\\\\\\1', 'g'), '*', '.*'), '?', '.') || '$')$$"_s,
               u"DO $$BEGIN CREATE OPERATOR #~ (LEFTARG = text, RIGHTARG = text, "
               "FUNCTION = hyjf_glob); EXCEPTION WHEN duplicate_function THEN NULL; END$$"_s,
               u"CREATE OR REPLACE FUNCTION hyjf_concat(text, anynonarray) RETURNS text LANGUAGE "
               u"sql "
               "IMMUTABLE AS $$SELECT CASE WHEN $2 IS NULL THEN $1 WHEN $1 IS NULL THEN $2::text "
               "ELSE $1 || ',' || $2::text END$$"_s,
               u"CREATE OR REPLACE AGGREGATE group_concat(anynonarray) "
               "(sfunc = hyjf_concat, stype = text)"_s,
               u"CREATE OR REPLACE FUNCTION hyjf_concat(text, anynonarray, text) RETURNS text "
               "LANGUAGE sql IMMUTABLE AS $$SELECT CASE WHEN $2 IS NULL THEN $1 WHEN $1 IS NULL "
               "THEN $2::text ELSE $1 || $3 || $2::text END$$"_s,
               u"CREATE OR REPLACE AGGREGATE group_concat(anynonarray, text) "
               "(sfunc = hyjf_concat, stype = text)"_s,
               u"CREATE TABLE IF NOT EXISTS %1 (id bigint PRIMARY KEY, bb bigint NOT NULL)"_s.arg(
                   QLatin1String(kServerVersionTable)),
               u"INSERT INTO %1(id, bb) VALUES (1, 0) ON CONFLICT DO NOTHING"_s.arg(
                   QLatin1String(kServerVersionTable)),
               u"CREATE OR REPLACE VIEW hyjf_master AS "
               "SELECT 'table'::text AS type, c.relname::text AS name, c.relname::text AS "
               "tbl_name, "
               "NULL::text AS sql FROM pg_class c WHERE c.relkind IN ('r', 'p') "
               "AND c.relnamespace = current_schema()::regnamespace "
               "UNION ALL SELECT 'index', i.indexname::text, i.tablename::text, "
               "replace(i.indexdef, 'COLLATE hyjf_nocase', 'COLLATE NOCASE') "
               "FROM pg_indexes i WHERE i.schemaname = current_schema() "
               "UNION ALL SELECT 'trigger', g.tgname::text, c.relname::text, NULL FROM pg_trigger "
               "g "
               "JOIN pg_class c ON c.oid = g.tgrelid WHERE NOT g.tgisinternal "
               "AND c.relnamespace = current_schema()::regnamespace"_s,
           } +
           numberTextStatements();
}

} // namespace store
