#include "SqlLike.h"

#include <sqlite3.h>

#include <QChar>
#include <algorithm>
#include <memory>

namespace qbsql {

namespace {

// The folded code point that starts at p; *p advances past it.
char32_t nextFolded(const unsigned char*& p, const unsigned char* end) {
    const unsigned char b = *p++;
    char32_t c = b;
    int extra = 0;
    if ((b & 0xe0) == 0xc0)
        c = b & 0x1f, extra = 1;
    else if ((b & 0xf0) == 0xe0)
        c = b & 0x0f, extra = 2;
    else if ((b & 0xf8) == 0xf0)
        c = b & 0x07, extra = 3;
    bool whole = end - p >= extra;
    for (int i = 0; whole && i < extra; ++i) whole = (p[i] & 0xc0) == 0x80;
    if (!whole) {
        c = b;  // a broken sequence: its first byte stands for itself
        extra = 0;
    }
    for (int i = 0; i < extra; ++i) c = (c << 6) | (*p++ & 0x3f);
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// The code point that starts at p as SQLite's GLOB reads it (sqlite3Utf8Read): a lead byte
// takes every continuation byte behind it, a lone continuation byte stands for itself, and an
// overlong form, a surrogate or U+FFFE/U+FFFF reads as U+FFFD.
char32_t nextSqlite(const unsigned char*& p, const unsigned char* end) {
    static const unsigned char kLead[] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
        0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
        0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
        0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x01, 0x02, 0x03,
        0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00};
    char32_t c = *p++;
    if (c >= 0xc0) {
        c = kLead[c - 0xc0];
        while (p < end && (*p & 0xc0) == 0x80) c = (c << 6) + (0x3f & *p++);
        if (c < 0x80 || (c & 0xfffff800) == 0xd800 || (c & 0xfffffffe) == 0xfffe)
            c = 0xfffd;
    }
    return c;
}

// Steps between two questions whether the statement's time is up.
constexpr unsigned kStepsPerStopCheck = 1u << 16;

// The bytes before the first NUL: where SQLite's GLOB stops reading.
QByteArray untilNul(const QByteArray& b) {
    const qsizetype n = b.indexOf('\0');
    return n < 0 ? b : QByteArray::fromRawData(b.constData(), n);
}

}  // namespace

std::vector<char32_t> FoldedCodePoints(const QByteArray& utf8) {
    std::vector<char32_t> out;
    out.reserve(size_t(utf8.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.constData());
    const auto* end = p + utf8.size();
    while (p < end) out.push_back(nextFolded(p, end));
    return out;
}

namespace {
bool hasCase(QChar c) {
    return c.toCaseFolded() != c || c.toUpper() != c || c.toLower() != c;
}

// Which characters the server's folding makes equal to another one that SQLite's LIKE tells
// apart: an ASCII letter that a character beyond ASCII folds to (k: KELVIN SIGN, s: LONG S),
// and beyond ASCII, any character that folds to another or that another folds to.
class FoldClasses {
public:
    FoldClasses() : sharedBeyondAscii_(0x10000, false) {
        for (char32_t c = 0x80; c <= 0x10ffff; ++c) {
            if (c >= 0xd800 && c <= 0xdfff)
                continue;
            const char32_t f = QChar::toCaseFolded(c);
            if (f == c)
                continue;
            if (f < 0x80)
                asciiFromBeyond_[f] = true;
            if (c < 0x10000)
                sharedBeyondAscii_[c] = true;
            if (f >= 0x80 && f < 0x10000)
                sharedBeyondAscii_[f] = true;
        }
    }
    bool sharesFold(char16_t c) const {
        return c < 0x80 ? asciiFromBeyond_[c >= 'A' && c <= 'Z' ? c + 32 : c]
                        : sharedBeyondAscii_[c];
    }

private:
    bool asciiFromBeyond_[0x80] = {};
    std::vector<bool> sharedBeyondAscii_;
};
}  // namespace

bool PlainPrefixPattern(const QString& pattern) {
    static const FoldClasses folds;
    const qsizetype trailing = pattern.size() - 1;
    qsizetype wildcard = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'[')
            return false;
        if (c == u'%' && i != trailing)
            return false;
        if ((c == u'%' || c == u'_') && wildcard < 0)
            wildcard = i;
        if (c.unicode() >= 0x80 && (c.isSurrogate() || hasCase(c)))
            return false;
        // SQLite's LIKE folds ASCII only: a character that the server's folding makes equal to
        // one beyond ASCII would find fewer rows there than in the dialect's matcher.
        if (folds.sharesFold(c.unicode()))
            return false;
    }
    // The index range ends at the prefix with its last character counted up by one byte.
    const qsizetype last = (wildcard < 0 ? pattern.size() : wildcard) - 1;
    if (last < 0)
        return true;  // no prefix: SQLite scans and tests every row
    const char16_t c = pattern[last].unicode();
    if (c < 0x80)
        return c != 0x1f;
    return (c & 0x3f) != 0x3f && !hasCase(QChar(char16_t(c + 1)));
}

bool LikePattern::Item::matches(char32_t c) const {
    switch (kind) {
        case AnyRun:
        case AnyOne:
            return true;
        case Literal:
            return c == ch;
        case Set: {
            bool in = false;
            for (const auto& r : ranges)
                if (c >= r.first && c <= r.second) {
                    in = true;
                    break;
                }
            return in != negated;
        }
    }
    return false;
}

LikePattern::LikePattern(const QByteArray& utf8, char32_t escape) {
    const std::vector<char32_t> p = FoldedCodePoints(utf8);
    const size_t n = p.size();
    size_t nextClose = 0;  // the first ] at or after where the last search for one began
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = p[i];
        Item item;
        if (escape && c == escape && i + 1 < n) {
            item.kind = Item::Literal;
            item.ch = p[++i];
        } else if (c == U'%') {
            if (!items_.empty() && items_.back().kind == Item::AnyRun)
                continue;
            item.kind = Item::AnyRun;
        } else if (c == U'_') {
            item.kind = Item::AnyOne;
        } else if (c == U'[') {
            // The set runs to the next ], which may itself be its first member.
            size_t j = i + 1;
            const bool negated = j < n && p[j] == U'^';
            if (negated)
                ++j;
            size_t close = j < n ? j + 1 : n;
            // Searches only move forward: one walk over a pattern of many unclosed [.
            if (nextClose < close) {
                nextClose = close;
                while (nextClose < n && p[nextClose] != U']') ++nextClose;
            }
            close = nextClose;
            if (close >= n) {
                item.kind = Item::Literal;  // no closing bracket: a plain [
                item.ch = c;
            } else {
                item.kind = Item::Set;
                item.negated = negated;
                for (size_t k = j; k < close; ++k) {
                    if (k + 2 < close && p[k + 1] == U'-') {
                        item.ranges.emplace_back(std::min(p[k], p[k + 2]),
                                                 std::max(p[k], p[k + 2]));
                        k += 2;
                    } else {
                        item.ranges.emplace_back(p[k], p[k]);
                    }
                }
                i = close;
            }
        } else {
            item.kind = Item::Literal;
            item.ch = c;
        }
        items_.push_back(std::move(item));
    }
}

LikePattern LikePattern::Glob(const QByteArray& utf8) {
    LikePattern g;
    g.glob_ = true;
    std::vector<char32_t> p;
    const QByteArray bytes = untilNul(utf8);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = b + bytes.size();
    while (b < end) p.push_back(nextSqlite(b, end));
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = p[i];
        Item item;
        if (c == U'*') {
            if (!g.items_.empty() && g.items_.back().kind == Item::AnyRun)
                continue;
            item.kind = Item::AnyRun;
        } else if (c == U'?') {
            item.kind = Item::AnyOne;
        } else if (c == U'[') {
            // As SQLite reads a set: ^ first negates; ] first is a member; a - between two
            // members adds a range (low to high, or nothing), else it is a member itself.
            item.kind = Item::Set;
            size_t j = i + 1;
            if (j < n && p[j] == U'^') {
                item.negated = true;
                ++j;
            }
            if (j < n && p[j] == U']') {
                item.ranges.emplace_back(U']', U']');
                ++j;
            }
            char32_t prior = 0;
            for (; j < n && p[j] != U']'; ++j) {
                if (p[j] == U'-' && j + 1 < n && p[j + 1] != U']' && prior > 0) {
                    item.ranges.emplace_back(prior, p[j + 1]);
                    ++j;
                    prior = 0;
                } else {
                    item.ranges.emplace_back(p[j], p[j]);
                    prior = p[j];
                }
            }
            if (j >= n) {
                g.never_ = true;
                break;
            }
            i = j;
        } else {
            item.kind = Item::Literal;
            item.ch = c;
        }
        g.items_.push_back(std::move(item));
    }
    return g;
}

LikePattern::Result LikePattern::Match(const QByteArray& utf8, const MatchStop* stop) const {
    if (never_)
        return NoMatch;
    const QByteArray text = glob_ ? untilNul(utf8) : utf8;
    const auto* begin = reinterpret_cast<const unsigned char*>(text.constData());
    const auto* end = begin + text.size();
    return glob_ ? walk<nextSqlite>(begin, end, stop) : walk<nextFolded>(begin, end, stop);
}

template <char32_t (*next)(const unsigned char*&, const unsigned char*)>
LikePattern::Result LikePattern::walk(const unsigned char* begin, const unsigned char* end,
                                      const MatchStop* stop) const {
    const size_t m = items_.size();
    // Every item but % takes exactly one character, so one backtracking point suffices; the
    // text is walked by byte, decoding as it goes, so no copy of it is made.
    size_t pi = 0, starP = m;
    const unsigned char* si = begin;
    const unsigned char* starS = begin;
    size_t steps = 0;  // a set counts a step for each of its ranges
    while (si < end) {
        if (++steps >= kStepsPerStopCheck) {
            steps = 0;
            if (stop && stop->expired && stop->expired(stop->context))
                return Stopped;
        }
        if (pi < m && items_[pi].kind == Item::AnyRun) {
            starP = pi++;
            starS = si;
            continue;
        }
        const unsigned char* after = si;
        const char32_t c = next(after, end);
        if (pi < m)
            steps += items_[pi].ranges.size();
        if (pi < m && items_[pi].matches(c)) {
            ++pi;
            si = after;
        } else if (starP < m) {
            pi = starP + 1;
            next(starS, end);
            si = starS;
        } else {
            return NoMatch;
        }
    }
    while (pi < m && items_[pi].kind == Item::AnyRun) ++pi;
    return pi == m ? Matched : NoMatch;
}

namespace {

void freePattern(void* p) {
    delete static_cast<LikePattern*>(p);
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    // The limit and the message of SQLite's own LIKE.
    if (sqlite3_value_bytes(argv[0]) >
        sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    char32_t escape = 0;
    if (argc == 3) {
        // Read where it lies: the escape may be as long as any value.
        const auto* e = sqlite3_value_text(argv[2]);
        const auto* end = e + sqlite3_value_bytes(argv[2]);
        const bool empty = e == end;
        if (!empty)
            escape = nextFolded(e, end);
        if (empty || e != end) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    // The pattern is parsed once per statement while it stays the same.
    auto* pattern = argc == 2 ? static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0)) : nullptr;
    std::unique_ptr<LikePattern> own;
    if (!pattern) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        own = std::make_unique<LikePattern>(
            QByteArray::fromRawData(p, sqlite3_value_bytes(argv[0])), escape);
        pattern = own.get();
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const LikePattern::Result r =
        pattern->Match(QByteArray::fromRawData(t, sqlite3_value_bytes(argv[1])),
                       static_cast<const MatchStop*>(sqlite3_user_data(ctx)));
    if (own && argc == 2)
        sqlite3_set_auxdata(ctx, 0, own.release(), freePattern);
    if (r == LikePattern::Stopped)
        sqlite3_result_error(ctx, "interrupted", -1);
    else
        sqlite3_result_int(ctx, r == LikePattern::Matched ? 1 : 0);
}

// glob(pattern, text) as SQLite's own answers it, walked by LikePattern so that it stops with
// the statement's time.
void fnGlob(sqlite3_context* ctx, int, sqlite3_value** argv) {
    static const bool blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS");
    if (blobsNeverMatch && (sqlite3_value_type(argv[0]) == SQLITE_BLOB ||
                            sqlite3_value_type(argv[1]) == SQLITE_BLOB)) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    if (patternBytes >
        sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    if (!p || !t)
        return;  // NULL
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    std::unique_ptr<LikePattern> own;
    if (!pattern) {
        own = std::make_unique<LikePattern>(
            LikePattern::Glob(QByteArray::fromRawData(p, patternBytes)));
        pattern = own.get();
    }
    const LikePattern::Result r =
        pattern->Match(QByteArray::fromRawData(t, sqlite3_value_bytes(argv[1])),
                       static_cast<const MatchStop*>(sqlite3_user_data(ctx)));
    if (own)
        sqlite3_set_auxdata(ctx, 0, own.release(), freePattern);
    if (r == LikePattern::Stopped)
        sqlite3_result_error(ctx, "interrupted", -1);
    else
        sqlite3_result_int(ctx, r == LikePattern::Matched ? 1 : 0);
}

}  // namespace

bool RegisterLike(sqlite3* db, const MatchStop* stop) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    void* data = const_cast<MatchStop*>(stop);
    return sqlite3_create_function(db, "match", 2, flags, data, fnLike, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function(db, "match", 3, flags, data, fnLike, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function(db, "glob", 2, flags | SQLITE_INNOCUOUS, data, fnGlob, nullptr,
                                   nullptr) == SQLITE_OK;
}

}  // namespace qbsql
