#pragma once
#include <QByteArray>
#include <vector>

struct sqlite3;

namespace qbsql {

// A LIKE pattern as SQL Server reads it: % any run, _ any one character, [abc] [a-c] one of a
// set, [^abc] one not in it ([[] is a literal [, [%] a literal %), and the ESCAPE character
// making the next one literal. Comparison ignores case as the rest of the dialect does.
class LikePattern {
public:
    // escape 0: none.
    LikePattern(const QByteArray& utf8, char32_t escape);
    bool Matches(const QByteArray& utf8) const;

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

// Registers like(pattern, text [, escape]) on the connection, replacing SQLite's own.
bool RegisterLike(sqlite3* db);

}  // namespace qbsql
