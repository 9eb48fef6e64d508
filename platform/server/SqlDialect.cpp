/*
 * Translates statements written in a SQL Server–like dialect into SQLite SQL, and gives a SQLite
 * connection functions and a collation that behave as that dialect's do. Rewrite tokenizes the
 * text, pairs parentheses, then walks the tokens once: it records replacement texts per token and
 * queues " LIMIT n" insertions for SELECT TOP, and finally joins tokens and insertions into the
 * output. The rewrite keeps its per-token storage in SQLite's allocator, asks the stop callback
 * every 4096 tokens, and answers false when memory or time runs out. ParseDateTime, FormatDateTime
 * and dayNumber serve the date functions that RegisterDialect installs next to the LIKE and
 * bounded-text replacements.
 */
#include "SqlDialect.h"

#include <sqlite3.h>

#include <QByteArrayView>
#include <QStringList>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "SqlBoundedText.h"
#include "SqlLike.h"

namespace qbsql {
namespace {

// SQLite's allocator for what the rewrite holds per token: while a request is served, its
// memory limit counts it as it counts SQLite's own blocks.
template <typename T>
struct CountedAllocator {
    using value_type = T;
    // Holds no state, so any two instances are interchangeable.
    CountedAllocator() = default;
    template <typename U>
    CountedAllocator(const CountedAllocator<U>&) {}
    // The byte count is computed in 64 bits before SQLite sees it; a null block becomes
    // std::bad_alloc, which Rewrite catches and turns into false.
    T* allocate(size_t n) {
        void* p = sqlite3_malloc64(sqlite3_uint64(n) * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { sqlite3_free(p); }
    // Equal for every pair, which lets containers move storage between instances.
    bool operator==(const CountedAllocator&) const = default;
};
template <typename T>
using CountedVector = std::vector<T, CountedAllocator<T>>;

// A token is a span of the statement text; a rewritten token has its new text in edits.
struct Tok {
    enum Kind : quint8 { Space, Comment, Str, Ident, QIdent, Num, Punct };
    // Offsets and lengths count UTF-16 units of the statement text.
    quint32 start = 0, len = 0;
    quint32 close = 0;  // for a (: the token of its ), or the number of tokens when none
    qint32 edit = -1;   // index into the edits, or -1: the text as written
    Kind kind = Punct;
};

// Besides letters and underscore, @ and # start a name, and so does any non-ASCII character.
bool identStart(QChar c) {
    return c.isLetter() || c == u'_' || c == u'@' || c == u'#' || c.unicode() > 127;
}
// $ and digits may continue a name but never start one.
bool identPart(QChar c) {
    return identStart(c) || c.isDigit() || c == u'$';
}

// Splits the text into tokens and pairs each ( with its ), in one pass each.
void tokenize(const QString& s, CountedVector<Tok>* out) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const qsizetype start = i;
        Tok::Kind kind;
        // A run of blanks becomes one Space token.
        if (c.isSpace()) {
            while (i < n && s[i].isSpace()) ++i;
            kind = Tok::Space;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n') ++i;
            kind = Tok::Comment;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            kind = Tok::Comment;
        } else if (c == u'\'') {
            ++i;
            while (i < n) {
                if (s[i] == u'\'') {
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = Tok::Str;
        } else if (c == u'[' || c == u'"' || c == u'`') {
            const QChar close = c == u'[' ? u']' : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (close != u']' && i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = Tok::QIdent;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'.')) ++i;
            kind = Tok::Num;
        } else if (identStart(c)) {
            while (i < n && identPart(s[i])) ++i;
            kind = Tok::Ident;
        } else {
            ++i;
            kind = Tok::Punct;
        }
        Tok t;
        t.start = quint32(start);
        t.len = quint32(i - start);
        t.kind = kind;
        out->push_back(t);
    }
    // Second pass with a stack of open parentheses: each ( first gets the token count, then the
    // index of its matching ). A ) with nothing open is skipped. For "f((a)" the tokens are f ( (
    // a ), so token 2 closes at 4 and token 1 keeps 5, the count.
    const quint32 count = quint32(out->size());
    CountedVector<quint32> open;
    for (quint32 k = 0; k < count; ++k) {
        Tok& t = (*out)[k];
        if (t.kind != Tok::Punct)
            continue;
        t.close = count;
        if (s[t.start] == u'(') {
            open.push_back(k);
        } else if (s[t.start] == u')' && !open.empty()) {
            (*out)[open.back()].close = k;
            open.pop_back();
        }
    }
}

// The statement's tokens with the texts the rewrite puts in place of some of them.
class Tokens {
public:
    // Holds the statement text by reference, so the caller's QString must outlive this object.
    explicit Tokens(const QString& sql) : sql_(sql) { tokenize(sql, &t_); }
    size_t size() const { return t_.size(); }
    Tok& operator[](size_t i) { return t_[i]; }
    const Tok& operator[](size_t i) const { return t_[i]; }
    // An edited token answers its new text; every other token answers its span of the statement.
    QStringView text(size_t i) const {
        const Tok& k = t_[i];
        return k.edit >= 0 ? QStringView(edits_[size_t(k.edit)])
                           : QStringView(sql_).mid(k.start, k.len);
    }
    // The first edit of a token appends a slot to edits_; later edits overwrite that slot. An
    // empty text drops the token from the output.
    void setText(size_t i, const QString& text) {
        Tok& k = t_[i];
        if (k.edit < 0) {
            k.edit = qint32(edits_.size());
            edits_.push_back(text);
        } else {
            edits_[size_t(k.edit)] = text;
        }
    }
    // Matches identifiers only, case-insensitively, so a quoted name or a string never equals a
    // keyword here.
    bool is(size_t i, const char* word) const {
        return t_[i].kind == Tok::Ident &&
               text(i).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    // An emptied token has no text, so it no longer counts as punctuation, which keeps the depth
    // count of rewrite balanced when a parenthesis is blanked.
    bool isP(size_t i, char16_t ch) const {
        if (t_[i].kind != Tok::Punct)
            return false;
        const QStringView v = text(i);
        return v.size() == 1 && v[0] == ch;
    }
    // The next token that is neither blank nor comment, or size().
    size_t next(size_t i) const {
        for (size_t j = i + 1; j < t_.size(); ++j)
            if (t_[j].kind != Tok::Space && t_[j].kind != Tok::Comment)
                return j;
        return t_.size();
    }

private:
    const QString& sql_;
    CountedVector<Tok> t_;
    CountedVector<QString> edits_;
};

// Type names that CONVERT's first argument may carry and that rewrite turns into a string literal.
const char* const kTypeNames[] = {
    "varchar",   "nvarchar",      "char",  "nchar", "text",    "ntext",   "datetime",
    "datetime2", "smalldatetime", "date",  "time",  "int",     "bigint",  "smallint",
    "tinyint",   "bit",           "float", "real",  "decimal", "numeric", "money"};
bool isTypeName(const Tokens& t, size_t i) {
    for (const char* n : kTypeNames)
        if (t.is(i, n))
            return true;
    return false;
}

// Units that DATEDIFF, DATEADD and DATEPART may name in their first argument; rewrite quotes them
// as strings.
const char* const kDateParts[] = {
    "year",   "yy", "yyyy", "quarter", "qq", "q",    "month",       "mm", "m",    "dayofyear",
    "dy",     "y",  "day",  "dd",      "d",  "week", "wk",          "ww", "hour", "hh",
    "minute", "mi", "n",    "second",  "ss", "s",    "millisecond", "ms"};
bool isDatePart(const Tokens& t, size_t i) {
    for (const char* n : kDateParts)
        if (t.is(i, n))
            return true;
    return false;
}

// A lone N or n token; placed right before a string it marks the dialect's Unicode literal.
bool isNPrefix(const Tokens& t, size_t i) {
    const QStringView v = t.text(i);
    return v.size() == 1 && (v[0] == u'N' || v[0] == u'n');
}

// LIKE with a literal pattern that SQLite's own LIKE reads as the dialect's does, and nothing
// bound tighter behind it: SQLite may then find its prefix in an index. Every other LIKE (and
// like() called by name, quoted or not) becomes MATCH, the dialect's matcher with the [...] sets.
// Answers the pattern's token, or size() when the LIKE becomes MATCH.
size_t ownLikePattern(const Tokens& t, size_t pattern) {
    // pattern is the significant token after LIKE, or size() when none follows.
    const size_t n = t.size();
    // N'...' counts only when the string directly follows the N, with nothing between them.
    if (pattern < n && isNPrefix(t, pattern) && pattern + 1 < n && t[pattern + 1].kind == Tok::Str)
        ++pattern;
    // A column, parameter or expression as pattern always goes to MATCH.
    if (pattern >= n || t[pattern].kind != Tok::Str)
        return n;
    const QStringView lit = t.text(pattern);
    // The literal must be closed; its quotes are stripped and doubled quotes undone before
    // PlainPrefixPattern judges it.
    if (lit.size() < 2 || !lit.endsWith(u'\'') ||
        !PlainPrefixPattern(lit.mid(1, lit.size() - 2)
                                .toString()
                                .replace(QStringLiteral("''"), QStringLiteral("'"))))
        return n;
    // The pattern must end the operand: end of text, ), comma, semicolon, or a keyword such as AND
    // or ORDER. COLLATE and ESCAPE change how SQLite would read it, and an operator such as ||
    // binds the pattern into a longer expression, so those send it to MATCH.
    const size_t after = t.next(pattern);
    const bool alone =
        after >= n || t.isP(after, u')') || t.isP(after, u',') || t.isP(after, u';') ||
        (t[after].kind == Tok::Ident && !t.is(after, "collate") && !t.is(after, "escape"));
    return alone ? pattern : n;
}

// A quoted name ("like", [like], `like`) that calls SQLite's own like() past the rewrite.
bool quotedLike(const Tokens& t, size_t i) {
    // The name must be exactly one quote character, the four letters, and one closing character,
    // six in all.
    if (t[i].kind != Tok::QIdent)
        return false;
    const QStringView v = t.text(i);
    return v.size() == 6 && v.mid(1, 4).compare(QLatin1String("like"), Qt::CaseInsensitive) == 0;
}

// Whether the quoted name at i, before the ( at open, names a table, view, common table, index
// column list or type rather than calling a function: the token before it (b, or size() when
// none) tells, and behind a comma what follows the parentheses (a common table's AS). An ON
// names a table only in a statement that creates an index (indexStatement).
bool namesSomething(const Tokens& t, size_t b, size_t open, bool indexStatement) {
    // b is the previous significant token, so a name at the very start of the text is treated as a
    // call.
    const size_t n = t.size();
    if (b >= n)
        return false;
    // After a dot the name is qualified, such as schema."like"(...).
    if (t.isP(b, u'.'))
        return true;
    for (const char* w :
         {"into", "table", "view", "references", "exists", "with", "recursive", "using", "as"})
        if (t.is(b, w))
            return true;
    // CREATE INDEX i ON "like"(x) names a table; elsewhere ON is followed by an expression.
    if (t.is(b, "on"))
        return indexStatement;
    if (!t.isP(b, u','))
        return false;
    // WITH a AS (...), "like"(y) AS [NOT] [MATERIALIZED] (...): no call is followed by AS (.
    const size_t close = t[open].close;
    // With no matching ) the name is taken as a call.
    if (close >= n)
        return false;
    size_t a = t.next(close);
    if (a >= n || !t.is(a, "as"))
        return false;
    a = t.next(a);
    if (a < n && t.is(a, "not"))
        a = t.next(a);
    if (a < n && t.is(a, "materialized"))
        a = t.next(a);
    return a < n && t.isP(a, u'(');
}

// Makes a SQL string literal, doubling any quote inside: dd becomes 'dd'.
QString quoted(QStringView s) {
    return QLatin1Char('\'') + s.toString().replace(u'\'', QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Tokens between two questions whether the request's time is up.
constexpr size_t kTokensPerStopCheck = 4096;

bool rewrite(const QString& sql, const MatchStop* stop, QString* out) {
    // Everything the rewrite builds per token lives in Tokens and the vectors below, all in
    // SQLite's allocator.
    Tokens t(sql);
    const size_t n = t.size();
    // For "select top N": the LIMIT waits for the end of the scope the select sits in.
    struct PendingLimit {
        // The parenthesis depth at which the SELECT stood.
        int depth;
        QString limit;
    };
    CountedVector<PendingLimit> limits;
    // Text inserted before token pos (n: at the very end), in the order of pos.
    CountedVector<std::pair<size_t, QString>> inserts;
    int depth = 0;
    // Pops every pending LIMIT opened at atDepth or deeper and queues it before pos. In "select
    // top 5 a from (select top 2 b from t) x" the inner ) flushes " LIMIT 2" at depth 1, and the
    // end of the text flushes " LIMIT 5".
    auto flushLimits = [&](int atDepth, size_t pos) {
        while (!limits.empty() && limits.back().depth >= atDepth) {
            inserts.emplace_back(pos, QStringLiteral(" LIMIT ") + limits.back().limit);
            limits.pop_back();
        }
    };
    size_t previous = n;          // the last token before i that is neither blank nor comment
    bool indexStatement = false;  // the statement so far holds the word INDEX
    for (size_t i = 0; i < n; ++i) {
        // Asks the stop callback at tokens 4095, 8191 and so on; on expiry out is left untouched.
        if (i % kTokensPerStopCheck == kTokensPerStopCheck - 1 && stop && stop->expired &&
            stop->expired(stop->context))
            return false;
        // The significant token before i, which namesSomething reads for a quoted like.
        const size_t before = previous;
        if (t[i].kind != Tok::Space && t[i].kind != Tok::Comment)
            previous = i;
        if (t.isP(i, u'(')) {
            ++depth;
        } else if (t.isP(i, u')')) {
            // The ) still belongs to the inner scope, so pending limits of this depth and deeper
            // are placed before it.
            flushLimits(depth, i);
            --depth;
        } else if (t.isP(i, u';')) {
            // A semicolon ends the statement: every pending limit goes before it, and the INDEX
            // flag starts over.
            flushLimits(0, i);
            indexStatement = false;
        } else if (quotedLike(t, i)) {
            const size_t a = t.next(i);
            if (a < n && t.isP(a, u'(') && !namesSomething(t, before, a, indexStatement))
                t.setText(i, QStringLiteral("MATCH"));
        } else if (t[i].kind == Tok::Ident) {
            const size_t a = t.next(i);
            if (t.is(i, "index")) {
                indexStatement = true;
            } else if (t.is(i, "isnull") && a < n && t.isP(a, u'(')) {
                t.setText(i, QStringLiteral("ifnull"));
            } else if (t.is(i, "like")) {
                const size_t own = ownLikePattern(t, a);
                if (own == n) {
                    t.setText(i, QStringLiteral("MATCH"));
                } else if (t.text(own).endsWith(QLatin1String("%'"))) {
                    // A second % leaves the pattern as it is, but SQLite no longer takes the
                    // index range for the whole answer and tests each row of it.
                    QString doubled = t.text(own).toString();
                    // 'ab%' becomes 'ab%%' by inserting before the closing quote.
                    doubled.insert(doubled.size() - 1, u'%');
                    t.setText(own, doubled);
                }
            } else if ((t.is(i, "datediff") || t.is(i, "dateadd") || t.is(i, "datepart")) &&
                       a < n && t.isP(a, u'(')) {
                const size_t u = t.next(a);
                if (u < n && isDatePart(t, u)) {
                    t.setText(u, quoted(t.text(u).toString().toLower()));
                    t[u].kind = Tok::Str;
                }
            } else if (t.is(i, "convert") && a < n && t.isP(a, u'(')) {
                // CONVERT(VARCHAR(50), x) becomes convert('varchar(50)', x), which fnConvert
                // reads; DECIMAL(10, 2) becomes 'decimal(10,2)', spaces dropped.
                const size_t ty = t.next(a);
                if (ty < n && isTypeName(t, ty)) {
                    QString type = t.text(ty).toString().toLower();
                    size_t last = ty;
                    size_t p = t.next(ty);
                    if (p < n && t.isP(p, u'(')) {
                        QString args;
                        size_t q = t.next(p);
                        // Only numbers, commas and MAX may stand inside the type's parentheses.
                        while (q < n &&
                               (t[q].kind == Tok::Num || t.isP(q, u',') || t.is(q, "max"))) {
                            args += t.text(q);
                            q = t.next(q);
                        }
                        // Without a closing ) only the type name is quoted, and the tokens after
                        // it stay as written.
                        if (q < n && t.isP(q, u')')) {
                            type += QLatin1Char('(') + args + QLatin1Char(')');
                            last = q;
                        }
                    }
                    t.setText(ty, quoted(type));
                    t[ty].kind = Tok::Str;
                    // Empties everything from after the name through its ), blanks and parentheses
                    // included; the emptied ( and ) then no longer change depth.
                    for (size_t z = ty + 1; z <= last; ++z) t.setText(z, QString());
                }
            } else if (isNPrefix(t, i) && i + 1 < n && t[i + 1].kind == Tok::Str) {
                t.setText(i, QString());
            } else if (t.is(i, "select")) {
                size_t p = a;
                // TOP may follow DISTINCT or ALL.
                if (p < n && (t.is(p, "distinct") || t.is(p, "all")))
                    p = t.next(p);
                if (p < n && t.is(p, "top")) {
                    const size_t v = t.next(p);
                    // TOP 10 empties both tokens and leaves the blanks, so "select top 10 a"
                    // yields "select   a" plus a LIMIT later; TOP with anything else but a number
                    // or a parenthesized number is left alone.
                    if (v < n && t[v].kind == Tok::Num) {
                        limits.push_back({depth, t.text(v).toString()});
                        t.setText(p, QString());
                        t.setText(v, QString());
                    } else if (v < n && t.isP(v, u'(')) {
                        const size_t num = t.next(v), close = num < n ? t.next(num) : n;
                        if (num < n && t[num].kind == Tok::Num && close < n && t.isP(close, u')')) {
                            limits.push_back({depth, t.text(num).toString()});
                            // TOP (10) empties every non-blank token from TOP to the ), comments
                            // included, so those parentheses do not count toward depth.
                            for (size_t z = p; z <= close; ++z)
                                if (t[z].kind != Tok::Space)
                                    t.setText(z, QString());
                        }
                    }
                }
            }
        }
    }
    // A LIMIT for the last statement goes before a trailing comment, which would swallow it.
    size_t endOfCode = n;
    // Walks back over trailing blanks and comments to the end of the last code token.
    while (endOfCode > 0 &&
           (t[endOfCode - 1].kind == Tok::Space || t[endOfCode - 1].kind == Tok::Comment))
        --endOfCode;
    // Whatever is still pending belongs to the last statement.
    flushLimits(0, endOfCode);
    out->clear();
    out->reserve(sql.size() + 16);
    size_t k = 0;
    // Inserts queued for position i go out before token i; i equal to n writes those queued at the
    // very end.
    for (size_t i = 0; i <= n; ++i) {
        for (; k < inserts.size() && inserts[k].first == i; ++k) *out += inserts[k].second;
        if (i < n)
            *out += t.text(i);
    }
    return true;
}

}  // namespace

// std::bad_alloc comes from CountedAllocator when SQLite refuses memory, and can come from the
// QString work as well.
bool Rewrite(const QString& sql, const MatchStop* stop, QString* out) {
    try {
        return rewrite(sql, stop, out);
    } catch (const std::bad_alloc&) {
        return false;  // the request's memory or time is spent
    }
}

// Runs without a stop callback, so only a failed allocation ends it early; the success flag is
// dropped.
QString Rewrite(const QString& sql) {
    QString out;
    Rewrite(sql, nullptr, &out);
    return out;
}

namespace {
// Gregorian rule: every fourth year, except centuries not divisible by 400.
bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// m must lie in 1..12; ParseDateTime checks the month before calling.
int daysIn(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[m - 1];
}
// Counts the year from March so that February's leap day falls at its end, then splits it into
// 400-year eras of 146097 days. For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and
// 4 × 146097 + 135080 − 719468 = 0.
qint64 dayNumber(int y, int m, int d) {
    // Days since the civil epoch (proleptic Gregorian), after Howard Hinnant's days_from_civil.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

struct Cursor {
    const char* p;
    const char* end;
    // Reads at most maxN digits into value and advances past them; answers their count, or 0 when
    // fewer than minN were found, though the cursor has still moved.
    int digits(int minN, int maxN, int* value) {
        int n = 0, v = 0;
        while (p < end && n < maxN && std::isdigit(static_cast<unsigned char>(*p))) {
            v = v * 10 + (*p - '0');
            ++p;
            ++n;
        }
        *value = v;
        return n >= minN ? n : 0;
    }
    bool eat(char c) {
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
};
}  // namespace

// Accepts yyyymmdd or yyyy-m-d with -, / or . used for both separators, optionally followed by a
// space or T and h:mm, h:mm:ss or h:mm:ss.fraction; blanks around the text are ignored and
// anything else fails.
bool ParseDateTime(const char* text, int len, DateParts* out) {
    Cursor c{text, text + len};
    while (c.p < c.end && *c.p == ' ') ++c.p;
    while (c.end > c.p && c.end[-1] == ' ') --c.end;
    DateParts d;
    const char* start = c.p;
    int v = 0;
    // The compact form needs exactly eight digits followed by the end, a blank or T: 12340506
    // gives year 1234, month 5, day 6. A ninth digit falls through to the separated form, which
    // then fails.
    if (c.digits(8, 8, &v) && (c.p == c.end || *c.p == ' ' || *c.p == 'T')) {
        d.year = v / 10000;
        d.month = v / 100 % 100;
        d.day = v % 100;
    } else {
        // The separated form starts again from the beginning with four year digits.
        c.p = start;
        if (!c.digits(4, 4, &d.year))
            return false;
        char sep = c.p < c.end ? *c.p : 0;
        if (sep != '-' && sep != '/' && sep != '.')
            return false;
        ++c.p;
        // The second separator must repeat the first, so 1234-05/06 fails.
        if (!c.digits(1, 2, &d.month) || !c.eat(sep) || !c.digits(1, 2, &d.day))
            return false;
    }
    if (c.p < c.end) {
        if (!c.eat(' ') && !c.eat('T'))
            return false;
        while (c.p < c.end && *c.p == ' ') ++c.p;
        // Extra blanks may stand between the date and the hour.
        if (!c.digits(1, 2, &d.hour) || !c.eat(':') || !c.digits(2, 2, &d.minute))
            return false;
        if (c.eat(':')) {
            if (!c.digits(2, 2, &d.second))
                return false;
            if (c.eat('.')) {
                int frac = 0;
                const int nd = c.digits(1, 9, &frac);
                if (!nd)
                    return false;
                int ms = frac;
                // The fraction is scaled to milliseconds: .5 gives 500, .05 gives 50, .1234 gives
                // 123, with extra digits dropped rather than rounded.
                for (int k = nd; k < 3; ++k) ms *= 10;
                for (int k = nd; k > 3; --k) ms /= 10;
                d.msec = ms;
            }
        }
        if (c.p != c.end)
            return false;
    }
    // The month is tested before daysIn, which indexes by it; the hour, read as up to two digits,
    // may reach 99 and is capped here.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysIn(d.year, d.month) ||
        d.hour > 23 || d.minute > 59 || d.second > 59)
        return false;
    *out = d;
    return true;
}

bool ParseDateTime(const QString& text, DateParts* out) {
    // Non-ASCII text turns into bytes the digit tests reject.
    const QByteArray b = text.toUtf8();
    return ParseDateTime(b.constData(), int(b.size()), out);
}

QString FormatDateTime(const DateParts& d) {
    char buf[40];
    // Milliseconds are written only when nonzero.
    if (d.msec)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day,
                      d.hour, d.minute, d.second, d.msec);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                      d.hour, d.minute, d.second);
    return QString::fromLatin1(buf);
}

// Copies the local date and time fields as they are, with no time zone conversion.
DateParts FromQDateTime(const QDateTime& dt) {
    const QDate a = dt.date();
    const QTime b = dt.time();
    DateParts d;
    d.year = a.year();
    d.month = a.month();
    d.day = a.day();
    d.hour = b.hour();
    d.minute = b.minute();
    d.second = b.second();
    d.msec = b.msec();
    return d;
}

QDateTime ToQDateTime(const DateParts& d) {
    return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second, d.msec));
}

namespace {

// A value's text where SQLite holds it, without a copy.
QByteArrayView viewOf(sqlite3_value* v) {
    // sqlite3_value_text is called before sqlite3_value_bytes, as SQLite requires, so the length
    // counts the UTF-8 text; a null pointer (NULL value or no memory) gives an empty view.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QByteArrayView(p, sqlite3_value_bytes(v)) : QByteArrayView();
}

// Room held in SQLite's memory, never touched, for what a conversion through QString takes beside
// it: the request's memory limit then counts that too, and refuses it in time. Small texts need
// none.
class Reservation {
public:
    // Below 64 KiB nothing is allocated and ok() is true; above it, ok() tells whether SQLite
    // granted the block, which is held until destruction.
    explicit Reservation(qint64 bytes)
        : p_(bytes < (64 << 10) ? nullptr : sqlite3_malloc64(sqlite3_uint64(bytes))),
          ok_(bytes < (64 << 10) || p_) {}
    ~Reservation() { sqlite3_free(p_); }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    bool ok() const { return ok_; }

private:
    void* p_;
    bool ok_;
};
// What a text of n bytes may take while it goes through QString and back: its copy, its UTF-16
// form and the bytes made of that.
constexpr qint64 kConversionPerByte = 8;

// The bytes of the first maxUnits UTF-16 units of a text that QString::fromUtf8 reads back as the
// same bytes (strict UTF-8 without a byte order mark at its start, which fromUtf8 drops), and
// the units they hold; -1 when the text is not such, or a character would be cut in two.
qint64 sameAsQString(QByteArrayView text, qint64 maxUnits, qint64* units) {
    // A leading byte order mark sends the caller through QString, which would drop it.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const qint64 n = text.size();
    if (n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        return -1;
    // i counts bytes and u UTF-16 units; the walk stops once u reaches maxUnits.
    qint64 i = 0, u = 0;
    while (i < n && u < maxUnits) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            ++u;
            continue;
        }
        int extra;
        char32_t c;
        // Lead bytes C0, C1 and F5 and above, and stray continuation bytes, start no valid
        // sequence.
        if (b >= 0xc2 && b <= 0xdf)
            extra = 1, c = b & 0x1f;
        else if (b >= 0xe0 && b <= 0xef)
            extra = 2, c = b & 0x0f;
        else if (b >= 0xf0 && b <= 0xf4)
            extra = 3, c = b & 0x07;
        else
            return -1;
        // Fewer continuation bytes remain than the lead byte needs.
        if (n - i <= extra)
            return -1;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return -1;
            c = (c << 6) | (p[i + k] & 0x3f);
        }
        // Rejects overlong three- and four-byte forms, encoded surrogates and code points past
        // U+10FFFF.
        if ((extra == 2 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff))) ||
            (extra == 3 && (c < 0x10000 || c > 0x10ffff)))
            return -1;
        // A character beyond the BMP takes two UTF-16 units. With maxUnits 3, "héllo" stops after
        // h, é and l: 4 bytes and 3 units; a two-unit character that would straddle the limit
        // answers -1.
        const int width = c >= 0x10000 ? 2 : 1;
        if (u + width > maxUnits)
            return -1;
        i += extra + 1;
        u += width;
    }
    *units = u;
    return i;
}

void resultText(sqlite3_context* ctx, const QByteArray& b) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the QByteArray goes away.
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Only a TEXT value that ParseDateTime accepts passes; any other value sets the conversion error
// on ctx, and the caller must then return without setting another result.
bool dateArg(sqlite3_context* ctx, sqlite3_value* v, DateParts* d) {
    const QByteArrayView b = viewOf(v);
    if (sqlite3_value_type(v) == SQLITE_TEXT && ParseDateTime(b.data(), int(b.size()), d))
        return true;
    sqlite3_result_error(
        ctx, "Conversion failed when converting date and/or time from character string.", -1);
    return false;
}

QDateTime statementNow(sqlite3_context* ctx) {
    // The clock comes from the function's user data; when it is set and its time valid, each call
    // reads that time, otherwise the current local time.
    auto* clock = static_cast<StatementClock*>(sqlite3_user_data(ctx));
    return clock && clock->now.isValid() ? clock->now : QDateTime::currentDateTime();
}

void fnGetdate(sqlite3_context* ctx, int, sqlite3_value**) {
    // getdate always carries three millisecond digits, unlike FormatDateTime.
    DateParts d = FromQDateTime(statementNow(ctx));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day,
                  d.hour, d.minute, d.second, d.msec);
    sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

// Built in SQLite's memory, within its length limit: the argument may be as long as any value.
void fnTypeName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The user data is the function's own name; varchar(x) answers "varchar(" + x's text + ")" and
    // varchar() answers "varchar".
    sqlite3_str* s = sqlite3_str_new(sqlite3_context_db_handle(ctx));
    sqlite3_str_appendall(s, static_cast<const char*>(sqlite3_user_data(ctx)));
    if (argc == 1) {
        const QByteArrayView arg = viewOf(argv[0]);
        sqlite3_str_appendchar(s, 1, '(');
        if (!arg.isEmpty())
            sqlite3_str_append(s, arg.data(), int(arg.size()));
        sqlite3_str_appendchar(s, 1, ')');
    }
    // sqlite3_str records its first error and stops growing, so one check after all the appends
    // suffices; exceeding the length limit gives SQLITE_TOOBIG.
    const int rc = sqlite3_str_errcode(s);
    const int n = sqlite3_str_length(s);
    char* text = sqlite3_str_finish(s);
    if (rc == SQLITE_TOOBIG)
        sqlite3_result_error_toobig(ctx);
    else if (rc != SQLITE_OK || !text)
        sqlite3_result_error_nomem(ctx);
    else
        sqlite3_result_text(ctx, text, n, sqlite3_free);
    if (rc != SQLITE_OK)
        sqlite3_free(text);
}

// Picks the dialect's CONVERT style number; any unlisted style gets the "Mon dd yyyy h:mmAM" form.
QString styled(const DateParts& d, int style) {
    static const char* const mon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char b[48];
    switch (style) {
        case 20:
        case 120:
            std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                          d.hour, d.minute, d.second);
            break;
        case 21:
        case 25:
        case 121:
            std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day,
                          d.hour, d.minute, d.second, d.msec);
            break;
        case 126:
            std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year, d.month, d.day,
                          d.hour, d.minute, d.second, d.msec);
            break;
        case 23:
            std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
            break;
        case 101:
            std::snprintf(b, sizeof b, "%02d/%02d/%04d", d.month, d.day, d.year);
            break;
        case 102:
            std::snprintf(b, sizeof b, "%04d.%02d.%02d", d.year, d.month, d.day);
            break;
        case 103:
            std::snprintf(b, sizeof b, "%02d/%02d/%04d", d.day, d.month, d.year);
            break;
        case 111:
            std::snprintf(b, sizeof b, "%04d/%02d/%02d", d.year, d.month, d.day);
            break;
        case 112:
            std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
            break;
        case 8:
        case 108:
            std::snprintf(b, sizeof b, "%02d:%02d:%02d", d.hour, d.minute, d.second);
            break;
        default: {
            // Hour 0 shows as 12 AM and hour 13 as 1 PM, padded to two characters.
            const int h12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
            std::snprintf(b, sizeof b, "%s %2d %04d %2d:%02d%s", mon[d.month - 1], d.day, d.year,
                          h12, d.minute, d.hour < 12 ? "AM" : "PM");
        }
    }
    return QString::fromLatin1(b);
}

// convert(type, value [, style]) with the type as text ("varchar(100)", "int", ...).
void fnConvert(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // A NULL value answers NULL whatever the type.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArrayView typeText = viewOf(argv[0]);
    const Reservation typeRoom(kConversionPerByte * typeText.size());
    if (!typeRoom.ok()) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // The type text passes through QString only after room for that is reserved.
    const QString typeWritten = QString::fromUtf8(typeText);
    QString type = typeWritten.trimmed().toLower();
    int length = -1;
    // "varchar(100)" gives length 100 and type "varchar"; "varchar(max)" gives -1; "decimal(10,2)"
    // keeps only the first argument, 10.
    if (const qsizetype open = type.indexOf(u'('); open >= 0) {
        const QString arg = type.mid(open + 1).chopped(1).section(u',', 0, 0).trimmed();
        length = arg == QLatin1String("max") ? -1 : arg.toInt();
        type = type.left(open).trimmed();
    }
    sqlite3_value* v = argv[1];
    const int vt = sqlite3_value_type(v);
    // Covers char, varchar, nchar, nvarchar, text and ntext; text types never get the default
    // length of 30.
    if (type.endsWith(QLatin1String("char")) || type.endsWith(QLatin1String("text"))) {
        if (length < 0 && !type.endsWith(QLatin1String("text")) && !typeWritten.contains(u'('))
            length = 30;  // SQL Server's length for a bare varchar in CONVERT
        const QByteArrayView bytes = viewOf(v);
        DateParts d;
        // QString drops a byte order mark at the start; ParseDateTime reads ASCII only.
        const QByteArrayView unmarked = bytes.startsWith("\xef\xbb\xbf") ? bytes.sliced(3) : bytes;
        // With a style argument, a text that parses as a date is restyled and cut to length:
        // varchar(10) with style 120 keeps yyyy-mm-dd.
        if (argc == 3 && vt == SQLITE_TEXT &&
            ParseDateTime(unmarked.data(), int(unmarked.size()), &d)) {
            QString s = styled(d, sqlite3_value_int(argv[2]));
            if (length > 0 && s.size() > length)
                s.truncate(length);
            resultText(ctx, s.toUtf8());
            return;
        }
        // The text as it lies, cut after length UTF-16 units, where that reads the same as
        // through QString; only other texts take that way, with room reserved for it.
        qint64 units = 0;
        // Any other value, numbers included, converts through SQLite's text form of it.
        const qint64 kept =
            sameAsQString(bytes, length > 0 ? length : std::numeric_limits<qint64>::max(), &units);
        if (kept >= 0) {
            // For an empty result bytes.data() may be null, so an empty literal is passed instead.
            sqlite3_result_text64(ctx, kept ? bytes.data() : "", sqlite3_uint64(kept),
                                  SQLITE_TRANSIENT, SQLITE_UTF8);
            return;
        }
        const Reservation room(kConversionPerByte * bytes.size());
        if (!room.ok()) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        // QString::fromUtf8 replaces invalid sequences, so the result may differ from the stored
        // bytes.
        QString s = QString::fromUtf8(bytes);
        if (length > 0 && s.size() > length)
            s.truncate(length);
        resultText(ctx, s.toUtf8());
        return;
    }
    // date, datetime, datetime2, smalldatetime and time; the value must be text ParseDateTime
    // accepts.
    if (type.startsWith(QLatin1String("date")) || type == QLatin1String("smalldatetime") ||
        type == QLatin1String("time")) {
        DateParts d;
        if (!dateArg(ctx, v, &d))
            return;
        if (type == QLatin1String("date"))
            d.hour = d.minute = d.second = d.msec = 0;
        // date keeps the first ten characters; every other type here, time included, answers the
        // full datetime text.
        resultText(ctx, type == QLatin1String("date") ? FormatDateTime(d).left(10).toUtf8()
                                                      : FormatDateTime(d).toUtf8());
        return;
    }
    // int, bigint, smallint and tinyint end in "int"; bit maps any nonzero value to 1.
    if (type.endsWith(QLatin1String("int")) || type == QLatin1String("bit")) {
        qint64 n = 0;
        if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
            // A floating value is truncated by SQLite's integer conversion.
            n = sqlite3_value_int64(v);
        } else {
            bool ok = false;
            const QByteArrayView raw = viewOf(v);
            n = raw.trimmed().toLongLong(&ok);
            if (!ok) {
                // The message quotes at most the first 60 bytes of the value.
                const QByteArray msg =
                    "Conversion failed when converting the value '" +
                    raw.first(std::min<qsizetype>(raw.size(), 60)).toByteArray() +
                    "' to data type " + type.toUtf8() + ".";
                sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
                return;
            }
        }
        sqlite3_result_int64(ctx, type == QLatin1String("bit") ? (n != 0) : n);
        return;
    }
    // All these answer a double; precision and scale written in the type are not applied.
    if (type == QLatin1String("float") || type == QLatin1String("real") ||
        type == QLatin1String("decimal") || type == QLatin1String("numeric") ||
        type == QLatin1String("money")) {
        if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
            sqlite3_result_double(ctx, sqlite3_value_double(v));
            return;
        }
        bool ok = false;
        const double x = viewOf(v).trimmed().toDouble(&ok);
        if (!ok) {
            sqlite3_result_error(ctx, "Error converting data type varchar to numeric.", -1);
            return;
        }
        sqlite3_result_double(ctx, x);
        return;
    }
    // Any type not handled above is an error naming the lowercased type.
    const QByteArray msg = "Type " + type.toUtf8() + " is not a defined system type.";
    sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
}

// len(x): characters without the trailing blanks, as SQL Server counts them.
void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArrayView bytes = viewOf(argv[0]);
    qint64 units = 0;
    // On the fast path, each trailing ASCII blank is one byte and one unit, so subtracting one per
    // blank byte is exact: 'ab  ' answers 2.
    if (sameAsQString(bytes, std::numeric_limits<qint64>::max(), &units) >= 0) {
        for (qsizetype i = bytes.size(); i > 0 && bytes[i - 1] == ' '; --i) --units;
        sqlite3_result_int64(ctx, units);
        return;
    }
    const Reservation room(kConversionPerByte * bytes.size());
    if (!room.ok()) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // Otherwise the text goes through QString with room reserved first.
    const QString s = QString::fromUtf8(bytes);
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    sqlite3_result_int64(ctx, n);
}

void fnDatediff(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL date gives NULL; the unit is read only after that.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // No unit is longer than a few letters; a longer text is not copied.
    const QByteArrayView unitText = viewOf(argv[0]);
    const QByteArray unit =
        unitText.size() > 16 ? QByteArray("?") : unitText.toByteArray().toLower();
    DateParts a, b;
    if (!dateArg(ctx, argv[1], &a) || !dateArg(ctx, argv[2], &b))
        return;
    // Every unit counts boundaries crossed, not time elapsed: from 23:59 on one day to 00:00 on
    // the next is 1 day, 1 hour and 1 minute.
    const qint64 days = dayNumber(b.year, b.month, b.day) - dayNumber(a.year, a.month, a.day);
    const qint64 hours = days * 24 + (b.hour - a.hour);
    const qint64 minutes = hours * 60 + (b.minute - a.minute);
    const qint64 seconds = minutes * 60 + (b.second - a.second);
    auto weekOf = [](const DateParts& d) {
        // Weeks start on Sunday; 2000-01-02 was one.
        const qint64 x = dayNumber(d.year, d.month, d.day) - dayNumber(2000, 1, 2);
        // Floor division: x = -1 gives (-1 - 6) / 7 = -1, the week before the reference Sunday,
        // where plain division would give 0.
        return x >= 0 ? x / 7 : (x - 6) / 7;
    };
    qint64 r;
    // Year, quarter and month compare only their fields, so the last day of one year and the first
    // of the next differ by 1 year.
    if (unit == "year" || unit == "yy" || unit == "yyyy")
        r = b.year - a.year;
    else if (unit == "quarter" || unit == "qq" || unit == "q")
        r = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
    else if (unit == "month" || unit == "mm" || unit == "m")
        r = (b.year - a.year) * 12 + (b.month - a.month);
    else if (unit == "day" || unit == "dd" || unit == "d" || unit == "dayofyear" || unit == "dy" ||
             unit == "y")
        r = days;
    else if (unit == "week" || unit == "wk" || unit == "ww")
        r = weekOf(b) - weekOf(a);
    else if (unit == "hour" || unit == "hh")
        r = hours;
    else if (unit == "minute" || unit == "mi" || unit == "n")
        r = minutes;
    else if (unit == "second" || unit == "ss" || unit == "s")
        r = seconds;
    else if (unit == "millisecond" || unit == "ms")
        r = seconds * 1000 + (b.msec - a.msec);
    else {
        // An over-long unit, turned into "?" above, also ends here.
        sqlite3_result_error(ctx, "Invalid parameter 1 specified for datediff.", -1);
        return;
    }
    sqlite3_result_int64(ctx, r);
}

// SQL Server's default collation: case-insensitive, trailing blanks ignored.
int collateNoCase(void*, int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    while (n1 > 0 && a[n1 - 1] == ' ') --n1;
    while (n2 > 0 && b[n2 - 1] == ' ') --n2;
    bool ascii = true;
    const int n = std::min(n1, n2);
    // While both texts are ASCII, bytes compare case-insensitively; the first non-ASCII byte on
    // either side sends both whole texts to case-folded QString comparison.
    for (int i = 0; i < n; ++i) {
        if ((a[i] | b[i]) & 0x80) {
            ascii = false;
            break;
        }
        const int x = std::tolower(a[i]), y = std::tolower(b[i]);
        if (x != y)
            return x - y;
    }
    if (ascii) {
        // A longer tail may still hold non-ASCII bytes; they sort after the shorter text.
        return n1 - n2;
    }
    const QString x = QString::fromUtf8(reinterpret_cast<const char*>(a), n1).toCaseFolded();
    const QString y = QString::fromUtf8(reinterpret_cast<const char*>(b), n2).toCaseFolded();
    return x.compare(y);
}

}  // namespace

bool RegisterDialect(sqlite3* db, StatementClock* clock, const MatchStop* stop) {
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // getdate is not marked deterministic, since its answer moves with the clock; clock may be
    // null.
    bool ok = sqlite3_create_function(db, "getdate", 0, SQLITE_UTF8, clock, fnGetdate, nullptr,
                                      nullptr) == SQLITE_OK;
    // Each name is registered with zero and with one argument; the string literals outlive the
    // connection, so they can serve as user data.
    static const char* const kTypeFns[] = {"varchar", "nvarchar"};
    for (const char* t : kTypeFns) {
        ok &= sqlite3_create_function(db, t, 1, det, const_cast<char*>(t), fnTypeName, nullptr,
                                      nullptr) == SQLITE_OK;
        ok &= sqlite3_create_function(db, t, 0, det, const_cast<char*>(t), fnTypeName, nullptr,
                                      nullptr) == SQLITE_OK;
    }
    // convert takes two or three arguments, the third being the style.
    ok &= sqlite3_create_function(db, "convert", 2, det, nullptr, fnConvert, nullptr, nullptr) ==
          SQLITE_OK;
    ok &= sqlite3_create_function(db, "convert", 3, det, nullptr, fnConvert, nullptr, nullptr) ==
          SQLITE_OK;
    ok &= sqlite3_create_function(db, "len", 1, det, nullptr, fnLen, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function(db, "datediff", 3, det, nullptr, fnDatediff, nullptr, nullptr) ==
          SQLITE_OK;
    // Registered as NOCASE, it takes that name's place on this connection.
    ok &= sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, collateNoCase) == SQLITE_OK;
    // A failed registration does not stop the rest; the result is false if any one failed.
    ok &= RegisterLike(db, stop);
    ok &= RegisterBoundedText(db, stop);
    return ok;
}

}  // namespace qbsql
