#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3;

namespace qbsql {

// Asked now and then while a long match runs; true ends the match, and the statement with an
// error. expired null: never.
struct MatchStop {
    bool (*expired)(void* context) = nullptr;
    void* context = nullptr;
};

// A LIKE pattern as SQL Server reads it: % any run, _ any one character, [abc] [a-c] one of a
// set, [^abc] one not in it ([[] is a literal [, [%] a literal %), and the ESCAPE character
// making the next one literal. Comparison ignores case as the rest of the dialect does.
// Glob makes a GLOB pattern as SQLite reads it instead (* ? [...] [^...], case kept), matched
// by the same walk, so that both stop with the statement's time.
class LikePattern {
public:
    enum Result { NoMatch, Matched, Stopped };
    // escape 0: none.
    LikePattern(const QByteArray& utf8, char32_t escape);
    // SQLite's GLOB: the pattern and the text end at a NUL, as they do in SQLite.
    static LikePattern Glob(const QByteArray& utf8);
    bool Matches(const QByteArray& utf8) const { return Match(utf8, nullptr) == Matched; }
    // The text is decoded as the match walks it; stop is asked every few thousand steps.
    Result Match(const QByteArray& utf8, const MatchStop* stop) const;

private:
    LikePattern() = default;
    struct Item {
        enum Kind { AnyRun, AnyOne, Literal, Set } kind;
        char32_t ch = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool matches(char32_t c) const;
    };
    template <char32_t (*next)(const unsigned char*&, const unsigned char*)>
    Result walk(const unsigned char* begin, const unsigned char* end, const MatchStop* stop) const;
    std::vector<Item> items_;
    bool glob_ = false;
    bool never_ = false;  // a GLOB set without its ]: SQLite's GLOB then matches nothing
};

// Decodes UTF-8 into case-folded code points (an invalid byte stands for itself).
std::vector<char32_t> FoldedCodePoints(const QByteArray& utf8);

// True when SQLite's own LIKE reads the pattern text exactly as LikePattern does, and cheaply:
// no [ set, no letter beyond ASCII that has a case, no character that the server's folding makes
// equal to one beyond ASCII (k and s, as KELVIN SIGN and LONG S fold to them; SQLite's LIKE folds
// ASCII only), and % only at its end. Such a LIKE keeps
// SQLite's own function, whose prefix can be found in an index. The index range is taken under
// the server's NOCASE, which ignores trailing blanks and folds case beyond ASCII, so it may hold
// rows the pattern does not match: the rewrite makes SQLite test every row of the range (the
// final % doubled), and the range must only never miss a row. That asks one more thing of the
// last character before the first wildcard: the one after it must sort after it under NOCASE
// (not U+001F, whose successor is the blank; beyond ASCII, a successor without case and in the
// same lead bytes).
bool PlainPrefixPattern(const QString& pattern);

// Registers match(pattern, text [, escape]), the LIKE with SQL Server's sets, and glob(pattern,
// text) in place of SQLite's, both walked by LikePattern. The dialect's rewrite turns every LIKE
// into MATCH but those with a plain prefix pattern. stop may be null.
bool RegisterLike(sqlite3* db, const MatchStop* stop);

}  // namespace qbsql
