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
class LikePattern {
public:
    enum Result { NoMatch, Matched, Stopped };
    // escape 0: none.
    LikePattern(const QByteArray& utf8, char32_t escape);
    bool Matches(const QByteArray& utf8) const { return Match(utf8, nullptr) == Matched; }
    // The text is decoded as the match walks it; stop is asked every few thousand steps.
    Result Match(const QByteArray& utf8, const MatchStop* stop) const;

private:
    struct Item {
        enum Kind { AnyRun, AnyOne, Literal, Set } kind;
        char32_t ch = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool matches(char32_t c) const;
    };
    std::vector<Item> items_;
};

// Decodes UTF-8 into case-folded code points (an invalid byte stands for itself).
std::vector<char32_t> FoldedCodePoints(const QByteArray& utf8);

// True when SQLite's own LIKE reads the pattern text exactly as LikePattern does, and cheaply:
// no [ set, no letter beyond ASCII that has a case, and % only at its end. Such a LIKE keeps
// SQLite's own function, whose prefix can be found in an index.
bool PlainPrefixPattern(const QString& pattern);

// Registers match(pattern, text [, escape]): the LIKE with SQL Server's sets. The dialect's
// rewrite turns every LIKE into MATCH but those with a plain prefix pattern. stop may be null.
bool RegisterLike(sqlite3* db, const MatchStop* stop);

}  // namespace qbsql
