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

// Steps between two questions whether the statement's time is up.
constexpr unsigned kStepsPerStopCheck = 1u << 16;

}  // namespace

std::vector<char32_t> FoldedCodePoints(const QByteArray& utf8) {
    std::vector<char32_t> out;
    out.reserve(size_t(utf8.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.constData());
    const auto* end = p + utf8.size();
    while (p < end) out.push_back(nextFolded(p, end));
    return out;
}

bool PlainPrefixPattern(const QString& pattern) {
    const qsizetype trailing = pattern.size() - 1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'[')
            return false;
        if (c == u'%' && i != trailing)
            return false;
        if (c.unicode() >= 0x80 &&
            (c.isSurrogate() || c.toCaseFolded() != c || c.toUpper() != c || c.toLower() != c))
            return false;
    }
    return true;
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
            while (close < n && p[close] != U']') ++close;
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

LikePattern::Result LikePattern::Match(const QByteArray& utf8, const MatchStop* stop) const {
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8.constData());
    const auto* end = begin + utf8.size();
    const size_t m = items_.size();
    // Every item but % takes exactly one character, so one backtracking point suffices; the
    // text is walked by byte, decoding as it goes, so no copy of it is made.
    size_t pi = 0, starP = m;
    const unsigned char* si = begin;
    const unsigned char* starS = begin;
    unsigned steps = 0;
    while (si < end) {
        if (++steps == kStepsPerStopCheck) {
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
        const char32_t c = nextFolded(after, end);
        if (pi < m && items_[pi].matches(c)) {
            ++pi;
            si = after;
        } else if (starP < m) {
            pi = starP + 1;
            nextFolded(starS, end);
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
        const auto* e = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        const std::vector<char32_t> cps =
            FoldedCodePoints(QByteArray(e, sqlite3_value_bytes(argv[2])));
        if (cps.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = cps[0];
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

}  // namespace

bool RegisterLike(sqlite3* db, const MatchStop* stop) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    void* data = const_cast<MatchStop*>(stop);
    return sqlite3_create_function(db, "match", 2, flags, data, fnLike, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function(db, "match", 3, flags, data, fnLike, nullptr, nullptr) ==
               SQLITE_OK;
}

}  // namespace qbsql
