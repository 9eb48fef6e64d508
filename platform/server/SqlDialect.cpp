#include "SqlDialect.h"

#include <sqlite3.h>

#include <QStringList>
#include <cctype>
#include <cstring>
#include <vector>

#include "SqlBoundedText.h"
#include "SqlLike.h"

namespace qbsql {
namespace {

struct Tok {
    enum Kind { Space, Comment, Str, Ident, QIdent, Num, Punct } kind;
    QString text;
};

bool identStart(QChar c) {
    return c.isLetter() || c == u'_' || c == u'@' || c == u'#' || c.unicode() > 127;
}
bool identPart(QChar c) {
    return identStart(c) || c.isDigit() || c == u'$';
}

std::vector<Tok> tokenize(const QString& s) {
    std::vector<Tok> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const qsizetype start = i;
        Tok::Kind kind;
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
        out.push_back(Tok{kind, s.mid(start, i - start)});
    }
    return out;
}

bool is(const Tok& t, const char* word) {
    return t.kind == Tok::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
bool isP(const Tok& t, char16_t ch) {
    return t.kind == Tok::Punct && t.text.size() == 1 && t.text[0] == ch;
}

const char* const kTypeNames[] = {
    "varchar",   "nvarchar",      "char",  "nchar", "text",    "ntext",   "datetime",
    "datetime2", "smalldatetime", "date",  "time",  "int",     "bigint",  "smallint",
    "tinyint",   "bit",           "float", "real",  "decimal", "numeric", "money"};
bool isTypeName(const Tok& t) {
    for (const char* n : kTypeNames)
        if (is(t, n))
            return true;
    return false;
}

const char* const kDateParts[] = {
    "year",   "yy", "yyyy", "quarter", "qq", "q",    "month",       "mm", "m",    "dayofyear",
    "dy",     "y",  "day",  "dd",      "d",  "week", "wk",          "ww", "hour", "hh",
    "minute", "mi", "n",    "second",  "ss", "s",    "millisecond", "ms"};
bool isDatePart(const Tok& t) {
    for (const char* n : kDateParts)
        if (is(t, n))
            return true;
    return false;
}

// LIKE with a literal pattern that SQLite's own LIKE reads as the dialect's does, and nothing
// bound tighter behind it: SQLite may then find its prefix in an index. Every other LIKE (and
// like() called by name, quoted or not) becomes MATCH, the dialect's matcher with the [...] sets.
// Answers the pattern's token, or n when the LIKE becomes MATCH.
template <typename Next>
size_t ownLikePattern(const std::vector<Tok>& t, size_t pattern, const Next& next) {
    const size_t n = t.size();
    if (pattern < n &&
        (t[pattern].text == QLatin1String("N") || t[pattern].text == QLatin1String("n")) &&
        pattern + 1 < n && t[pattern + 1].kind == Tok::Str)
        ++pattern;
    if (pattern >= n || t[pattern].kind != Tok::Str)
        return n;
    const QString& lit = t[pattern].text;
    if (lit.size() < 2 || !lit.endsWith(u'\'') ||
        !PlainPrefixPattern(
            lit.mid(1, lit.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"))))
        return n;
    const size_t after = next(pattern);
    const bool alone =
        after >= n || isP(t[after], u')') || isP(t[after], u',') || isP(t[after], u';') ||
        (t[after].kind == Tok::Ident && !is(t[after], "collate") && !is(t[after], "escape"));
    return alone ? pattern : n;
}

// A quoted name ("like", [like], `like`) that calls SQLite's own like() past the rewrite.
bool quotedLike(const Tok& t) {
    return t.kind == Tok::QIdent && t.text.size() == 6 &&
           t.text.mid(1, 4).compare(QLatin1String("like"), Qt::CaseInsensitive) == 0;
}

// Whether the quoted name at i, before a (, names a table, view, common table, index column
// list or type rather than calling a function: the token before it tells.
bool namesSomething(const std::vector<Tok>& t, size_t i) {
    auto before = [&](size_t j) {
        while (j-- > 0)
            if (t[j].kind != Tok::Space && t[j].kind != Tok::Comment)
                return j;
        return t.size();
    };
    const size_t b = before(i);
    if (b >= t.size())
        return false;
    if (isP(t[b], u'.'))
        return true;
    for (const char* w :
         {"into", "table", "view", "references", "exists", "with", "recursive", "using", "as"})
        if (is(t[b], w))
            return true;
    if (!is(t[b], "on"))
        return false;
    // CREATE INDEX ... ON "like"(...); a join's ON calls the function.
    for (size_t j = b; j < t.size() && !isP(t[j], u';'); j = before(j))
        if (is(t[j], "index"))
            return true;
    return false;
}

QString quoted(const QString& s) {
    return QLatin1Char('\'') + QString(s).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'');
}

}  // namespace

QString Rewrite(const QString& sql) {
    std::vector<Tok> t = tokenize(sql);
    const size_t n = t.size();
    auto next = [&](size_t i) {
        for (size_t j = i + 1; j < n; ++j)
            if (t[j].kind != Tok::Space && t[j].kind != Tok::Comment)
                return j;
        return n;
    };
    // For "select top N": the LIMIT waits for the end of the scope the select sits in.
    struct PendingLimit {
        int depth;
        QString limit;
    };
    std::vector<PendingLimit> limits;
    std::vector<QString> before(n + 1);  // text inserted before token i (n: at the very end)
    int depth = 0;
    auto flushLimits = [&](int atDepth, size_t pos) {
        while (!limits.empty() && limits.back().depth >= atDepth) {
            before[pos] += QStringLiteral(" LIMIT ") + limits.back().limit;
            limits.pop_back();
        }
    };
    for (size_t i = 0; i < n; ++i) {
        Tok& k = t[i];
        if (isP(k, u'(')) {
            ++depth;
        } else if (isP(k, u')')) {
            flushLimits(depth, i);
            --depth;
        } else if (isP(k, u';')) {
            flushLimits(0, i);
        } else if (quotedLike(k)) {
            const size_t a = next(i);
            if (a < n && isP(t[a], u'(') && !namesSomething(t, i))
                k.text = QStringLiteral("MATCH");
        } else if (k.kind == Tok::Ident) {
            const size_t a = next(i);
            if (is(k, "isnull") && a < n && isP(t[a], u'(')) {
                k.text = QStringLiteral("ifnull");
            } else if (is(k, "like")) {
                const size_t own = ownLikePattern(t, a, next);
                if (own == n) {
                    k.text = QStringLiteral("MATCH");
                } else if (t[own].text.endsWith(QLatin1String("%'"))) {
                    // A second % leaves the pattern as it is, but SQLite no longer takes the
                    // index range for the whole answer and tests each row of it.
                    t[own].text.insert(t[own].text.size() - 1, u'%');
                }
            } else if ((is(k, "datediff") || is(k, "dateadd") || is(k, "datepart")) && a < n &&
                       isP(t[a], u'(')) {
                const size_t u = next(a);
                if (u < n && isDatePart(t[u])) {
                    t[u].text = quoted(t[u].text.toLower());
                    t[u].kind = Tok::Str;
                }
            } else if (is(k, "convert") && a < n && isP(t[a], u'(')) {
                const size_t ty = next(a);
                if (ty < n && isTypeName(t[ty])) {
                    QString type = t[ty].text.toLower();
                    size_t last = ty;
                    size_t p = next(ty);
                    if (p < n && isP(t[p], u'(')) {
                        QString args;
                        size_t q = next(p);
                        while (q < n &&
                               (t[q].kind == Tok::Num || isP(t[q], u',') || is(t[q], "max"))) {
                            args += t[q].text;
                            q = next(q);
                        }
                        if (q < n && isP(t[q], u')')) {
                            type += QLatin1Char('(') + args + QLatin1Char(')');
                            last = q;
                        }
                    }
                    t[ty].text = quoted(type);
                    t[ty].kind = Tok::Str;
                    for (size_t z = ty + 1; z <= last; ++z) t[z].text.clear();
                }
            } else if ((k.text == QLatin1String("N") || k.text == QLatin1String("n")) &&
                       i + 1 < n && t[i + 1].kind == Tok::Str) {
                k.text.clear();
            } else if (is(k, "select")) {
                size_t p = a;
                if (p < n && (is(t[p], "distinct") || is(t[p], "all")))
                    p = next(p);
                if (p < n && is(t[p], "top")) {
                    const size_t v = next(p);
                    if (v < n && t[v].kind == Tok::Num) {
                        limits.push_back({depth, t[v].text});
                        t[p].text.clear();
                        t[v].text.clear();
                    } else if (v < n && isP(t[v], u'(')) {
                        const size_t num = next(v), close = num < n ? next(num) : n;
                        if (num < n && t[num].kind == Tok::Num && close < n &&
                            isP(t[close], u')')) {
                            limits.push_back({depth, t[num].text});
                            for (size_t z = p; z <= close; ++z)
                                if (t[z].kind != Tok::Space)
                                    t[z].text.clear();
                        }
                    }
                }
            }
        }
    }
    // A LIMIT for the last statement goes before a trailing comment, which would swallow it.
    size_t endOfCode = n;
    while (endOfCode > 0 &&
           (t[endOfCode - 1].kind == Tok::Space || t[endOfCode - 1].kind == Tok::Comment))
        --endOfCode;
    flushLimits(0, endOfCode);
    QString out;
    out.reserve(sql.size() + 16);
    for (size_t i = 0; i < n; ++i) out += before[i] + t[i].text;
    out += before[n];
    return out;
}

namespace {
bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int daysIn(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[m - 1];
}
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

bool ParseDateTime(const char* text, int len, DateParts* out) {
    Cursor c{text, text + len};
    while (c.p < c.end && *c.p == ' ') ++c.p;
    while (c.end > c.p && c.end[-1] == ' ') --c.end;
    DateParts d;
    const char* start = c.p;
    int v = 0;
    if (c.digits(8, 8, &v) && (c.p == c.end || *c.p == ' ' || *c.p == 'T')) {
        d.year = v / 10000;
        d.month = v / 100 % 100;
        d.day = v % 100;
    } else {
        c.p = start;
        if (!c.digits(4, 4, &d.year))
            return false;
        char sep = c.p < c.end ? *c.p : 0;
        if (sep != '-' && sep != '/' && sep != '.')
            return false;
        ++c.p;
        if (!c.digits(1, 2, &d.month) || !c.eat(sep) || !c.digits(1, 2, &d.day))
            return false;
    }
    if (c.p < c.end) {
        if (!c.eat(' ') && !c.eat('T'))
            return false;
        while (c.p < c.end && *c.p == ' ') ++c.p;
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
                for (int k = nd; k < 3; ++k) ms *= 10;
                for (int k = nd; k > 3; --k) ms /= 10;
                d.msec = ms;
            }
        }
        if (c.p != c.end)
            return false;
    }
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysIn(d.year, d.month) ||
        d.hour > 23 || d.minute > 59 || d.second > 59)
        return false;
    *out = d;
    return true;
}

bool ParseDateTime(const QString& text, DateParts* out) {
    const QByteArray b = text.toUtf8();
    return ParseDateTime(b.constData(), int(b.size()), out);
}

QString FormatDateTime(const DateParts& d) {
    char buf[40];
    if (d.msec)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day,
                      d.hour, d.minute, d.second, d.msec);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                      d.hour, d.minute, d.second);
    return QString::fromLatin1(buf);
}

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

QByteArray textOf(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QByteArray(p, sqlite3_value_bytes(v)) : QByteArray();
}

void resultText(sqlite3_context* ctx, const QByteArray& b) {
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

bool dateArg(sqlite3_context* ctx, sqlite3_value* v, DateParts* d) {
    const QByteArray b = textOf(v);
    if (sqlite3_value_type(v) == SQLITE_TEXT && ParseDateTime(b.constData(), int(b.size()), d))
        return true;
    sqlite3_result_error(
        ctx, "Conversion failed when converting date and/or time from character string.", -1);
    return false;
}

QDateTime statementNow(sqlite3_context* ctx) {
    auto* clock = static_cast<StatementClock*>(sqlite3_user_data(ctx));
    return clock && clock->now.isValid() ? clock->now : QDateTime::currentDateTime();
}

void fnGetdate(sqlite3_context* ctx, int, sqlite3_value**) {
    DateParts d = FromQDateTime(statementNow(ctx));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year, d.month, d.day,
                  d.hour, d.minute, d.second, d.msec);
    sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

void fnTypeName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const char* name = static_cast<const char*>(sqlite3_user_data(ctx));
    QByteArray s(name);
    if (argc == 1)
        s += '(' + textOf(argv[0]) + ')';
    resultText(ctx, s);
}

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
            const int h12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
            std::snprintf(b, sizeof b, "%s %2d %04d %2d:%02d%s", mon[d.month - 1], d.day, d.year,
                          h12, d.minute, d.hour < 12 ? "AM" : "PM");
        }
    }
    return QString::fromLatin1(b);
}

// convert(type, value [, style]) with the type as text ("varchar(100)", "int", ...).
void fnConvert(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString type = QString::fromUtf8(textOf(argv[0])).trimmed().toLower();
    int length = -1;
    if (const qsizetype open = type.indexOf(u'('); open >= 0) {
        const QString arg = type.mid(open + 1).chopped(1).section(u',', 0, 0).trimmed();
        length = arg == QLatin1String("max") ? -1 : arg.toInt();
        type = type.left(open).trimmed();
    }
    sqlite3_value* v = argv[1];
    const int vt = sqlite3_value_type(v);
    if (type.endsWith(QLatin1String("char")) || type.endsWith(QLatin1String("text"))) {
        QString s = QString::fromUtf8(textOf(v));
        DateParts d;
        if (argc == 3 && vt == SQLITE_TEXT && ParseDateTime(s, &d))
            s = styled(d, sqlite3_value_int(argv[2]));
        if (length < 0 && !type.endsWith(QLatin1String("text")) &&
            !QString::fromUtf8(textOf(argv[0])).contains(u'('))
            length = 30;  // SQL Server's length for a bare varchar in CONVERT
        if (length > 0 && s.size() > length)
            s.truncate(length);
        resultText(ctx, s.toUtf8());
        return;
    }
    if (type.startsWith(QLatin1String("date")) || type == QLatin1String("smalldatetime") ||
        type == QLatin1String("time")) {
        DateParts d;
        if (!dateArg(ctx, v, &d))
            return;
        if (type == QLatin1String("date"))
            d.hour = d.minute = d.second = d.msec = 0;
        resultText(ctx, type == QLatin1String("date") ? FormatDateTime(d).left(10).toUtf8()
                                                      : FormatDateTime(d).toUtf8());
        return;
    }
    if (type.endsWith(QLatin1String("int")) || type == QLatin1String("bit")) {
        qint64 n = 0;
        if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
            n = sqlite3_value_int64(v);
        } else {
            bool ok = false;
            const QByteArray raw = textOf(v);
            n = raw.trimmed().toLongLong(&ok);
            if (!ok) {
                const QByteArray msg = "Conversion failed when converting the value '" +
                                       raw.left(60) + "' to data type " + type.toUtf8() + ".";
                sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
                return;
            }
        }
        sqlite3_result_int64(ctx, type == QLatin1String("bit") ? (n != 0) : n);
        return;
    }
    if (type == QLatin1String("float") || type == QLatin1String("real") ||
        type == QLatin1String("decimal") || type == QLatin1String("numeric") ||
        type == QLatin1String("money")) {
        if (vt == SQLITE_INTEGER || vt == SQLITE_FLOAT) {
            sqlite3_result_double(ctx, sqlite3_value_double(v));
            return;
        }
        bool ok = false;
        const double x = textOf(v).trimmed().toDouble(&ok);
        if (!ok) {
            sqlite3_result_error(ctx, "Error converting data type varchar to numeric.", -1);
            return;
        }
        sqlite3_result_double(ctx, x);
        return;
    }
    const QByteArray msg = "Type " + type.toUtf8() + " is not a defined system type.";
    sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
}

// len(x): characters without the trailing blanks, as SQL Server counts them.
void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = QString::fromUtf8(textOf(argv[0]));
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    sqlite3_result_int64(ctx, n);
}

void fnDatediff(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray unit = textOf(argv[0]).toLower();
    DateParts a, b;
    if (!dateArg(ctx, argv[1], &a) || !dateArg(ctx, argv[2], &b))
        return;
    const qint64 days = dayNumber(b.year, b.month, b.day) - dayNumber(a.year, a.month, a.day);
    const qint64 hours = days * 24 + (b.hour - a.hour);
    const qint64 minutes = hours * 60 + (b.minute - a.minute);
    const qint64 seconds = minutes * 60 + (b.second - a.second);
    auto weekOf = [](const DateParts& d) {
        // Weeks start on Sunday; 2000-01-02 was one.
        const qint64 x = dayNumber(d.year, d.month, d.day) - dayNumber(2000, 1, 2);
        return x >= 0 ? x / 7 : (x - 6) / 7;
    };
    qint64 r;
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
    bool ok = sqlite3_create_function(db, "getdate", 0, SQLITE_UTF8, clock, fnGetdate, nullptr,
                                      nullptr) == SQLITE_OK;
    static const char* const kTypeFns[] = {"varchar", "nvarchar"};
    for (const char* t : kTypeFns) {
        ok &= sqlite3_create_function(db, t, 1, det, const_cast<char*>(t), fnTypeName, nullptr,
                                      nullptr) == SQLITE_OK;
        ok &= sqlite3_create_function(db, t, 0, det, const_cast<char*>(t), fnTypeName, nullptr,
                                      nullptr) == SQLITE_OK;
    }
    ok &= sqlite3_create_function(db, "convert", 2, det, nullptr, fnConvert, nullptr, nullptr) ==
          SQLITE_OK;
    ok &= sqlite3_create_function(db, "convert", 3, det, nullptr, fnConvert, nullptr, nullptr) ==
          SQLITE_OK;
    ok &= sqlite3_create_function(db, "len", 1, det, nullptr, fnLen, nullptr, nullptr) == SQLITE_OK;
    ok &= sqlite3_create_function(db, "datediff", 3, det, nullptr, fnDatediff, nullptr, nullptr) ==
          SQLITE_OK;
    ok &= sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, collateNoCase) == SQLITE_OK;
    ok &= RegisterLike(db, stop);
    ok &= RegisterBoundedText(db, stop);
    return ok;
}

}  // namespace qbsql
