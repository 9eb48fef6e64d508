#include "SqlBoundedText.h"

#include <sqlite3.h>
#include <string.h>

#include <QByteArray>
#include <algorithm>
#include <vector>

namespace qbsql {
namespace {

// Bytes looked at between two questions whether the statement's time is up.
constexpr size_t kWorkPerStopCheck = size_t(1) << 20;
constexpr size_t kNotFound = size_t(-1);
constexpr size_t kStopped = size_t(-2);

// Counts the work of one call and asks stop now and then.
class Work {
public:
    explicit Work(const MatchStop* stop) : stop_(stop) {}
    // true once the statement's time is up.
    bool spend(size_t bytes) {
        done_ += bytes;
        if (done_ < kWorkPerStopCheck)
            return false;
        done_ = 0;
        return stop_ && stop_->expired && stop_->expired(stop_->context);
    }

private:
    const MatchStop* stop_;
    size_t done_ = 0;
};

// Where needle (m > 0 bytes) first starts in hay at or after from; kNotFound or kStopped. The
// hay is searched a window at a time, each window reaching m - 1 bytes into the next.
size_t find(const unsigned char* hay, size_t n, size_t from, const unsigned char* needle, size_t m,
            Work* work) {
    const size_t window = std::max(kWorkPerStopCheck, m);
    for (size_t start = from; start < n && n - start >= m; start += window) {
        const size_t len = std::min(n - start, window + m - 1);
        const void* p = memmem(hay + start, len, needle, m);
        const size_t at = p ? size_t(static_cast<const unsigned char*>(p) - hay) : kNotFound;
        if (work->spend(p ? at - start + m : len))
            return kStopped;
        if (p)
            return at;
    }
    return kNotFound;
}

const unsigned char* textOf(sqlite3_value* v) {
    return sqlite3_value_text(v);
}

void stoppedResult(sqlite3_context* ctx) {
    sqlite3_result_error(ctx, "interrupted", -1);
}

const MatchStop* stopOf(sqlite3_context* ctx) {
    return static_cast<const MatchStop*>(sqlite3_user_data(ctx));
}

// instr(haystack, needle): the position of the first needle in characters (in bytes when both
// are blobs), 1 for an empty needle, 0 when there is none.
void fnInstr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int typeH = sqlite3_value_type(argv[0]), typeN = sqlite3_value_type(argv[1]);
    if (typeH == SQLITE_NULL || typeN == SQLITE_NULL)
        return;
    int nH = sqlite3_value_bytes(argv[0]);
    int nN = sqlite3_value_bytes(argv[1]);
    if (nN <= 0) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const unsigned char* h;
    const unsigned char* needle;
    bool isText = true;
    if (typeH == SQLITE_BLOB && typeN == SQLITE_BLOB) {
        h = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
        needle = static_cast<const unsigned char*>(sqlite3_value_blob(argv[1]));
        isText = false;
    } else {
        // A blob beside a text is searched as the text of its bytes.
        h = typeH == SQLITE_BLOB ? static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]))
                                 : textOf(argv[0]);
        needle = typeN == SQLITE_BLOB
                     ? static_cast<const unsigned char*>(sqlite3_value_blob(argv[1]))
                     : textOf(argv[1]);
        nH = sqlite3_value_bytes(argv[0]);
        nN = sqlite3_value_bytes(argv[1]);
    }
    if (!needle || (nH && !h)) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (nN > nH) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto continuation = [](unsigned char b) { return (b & 0xc0) == 0x80; };
    // A text is searched from the start of each character only; a needle that starts inside
    // one (a broken text) can then only be found at the very start.
    if (isText && continuation(needle[0])) {
        sqlite3_result_int(ctx, memcmp(h, needle, size_t(nN)) == 0 ? 1 : 0);
        return;
    }
    Work work(stopOf(ctx));
    const size_t at = find(h, size_t(nH), 0, needle, size_t(nN), &work);
    if (at == kStopped) {
        stoppedResult(ctx);
        return;
    }
    if (at == kNotFound) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (!isText) {
        sqlite3_result_int(ctx, int(at) + 1);
        return;
    }
    int position = 1;
    for (size_t i = 1; i <= at; ++i) position += continuation(h[i]) ? 0 : 1;
    sqlite3_result_int(ctx, position);
}

// A result built in SQLite's memory, refused once it passes the length limit.
class Output {
public:
    explicit Output(size_t limit) : limit_(limit) {}
    ~Output() { sqlite3_free(p_); }
    enum Status { Ok, TooBig, NoMemory };
    Status append(const unsigned char* b, size_t n) {
        if (n > limit_ - std::min(len_, limit_))
            return TooBig;
        if (len_ + n + 1 > cap_) {
            const size_t cap = std::min(std::max(cap_ * 2, len_ + n + 1), limit_ + 1);
            auto* grown = static_cast<unsigned char*>(sqlite3_realloc64(p_, cap));
            if (!grown)
                return NoMemory;
            p_ = grown;
            cap_ = cap;
        }
        if (n)
            memcpy(p_ + len_, b, n);
        len_ += n;
        return Ok;
    }
    bool reserve(size_t n) {
        if (n <= cap_)
            return true;
        auto* grown = static_cast<unsigned char*>(sqlite3_realloc64(p_, n));
        if (!grown)
            return false;
        p_ = grown;
        cap_ = n;
        return true;
    }
    // Hands the text to SQLite as the function's result.
    void result(sqlite3_context* ctx) {
        if (!reserve(1)) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        sqlite3_result_text64(ctx, reinterpret_cast<const char*>(p_), len_, sqlite3_free,
                              SQLITE_UTF8);
        p_ = nullptr;
    }

private:
    size_t limit_;
    unsigned char* p_ = nullptr;
    size_t len_ = 0, cap_ = 0;
};

// replace(x, y, z): every y in x, from the left and not overlapping, replaced by z. An empty y
// (or one that starts with a NUL, as SQLite reads it) leaves x as it is.
void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const unsigned char* s = textOf(argv[0]);
    if (!s)
        return;
    const size_t ns = size_t(sqlite3_value_bytes(argv[0]));
    const unsigned char* pattern = textOf(argv[1]);
    if (!pattern)
        return;
    if (pattern[0] == 0) {
        sqlite3_result_text64(ctx, reinterpret_cast<const char*>(s), ns, SQLITE_TRANSIENT,
                              SQLITE_UTF8);
        return;
    }
    const size_t np = size_t(sqlite3_value_bytes(argv[1]));
    const unsigned char* rep = textOf(argv[2]);
    if (!rep)
        return;
    const size_t nr = size_t(sqlite3_value_bytes(argv[2]));
    const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    Output out(size_t(std::max(limit, 0)));
    if (!out.reserve(ns + 1)) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    Work work(stopOf(ctx));
    size_t pos = 0;
    for (;;) {
        const size_t at = find(s, ns, pos, pattern, np, &work);
        if (at == kStopped || work.spend(nr)) {
            stoppedResult(ctx);
            return;
        }
        Output::Status status = out.append(s + pos, (at == kNotFound ? ns : at) - pos);
        if (status == Output::Ok && at != kNotFound)
            status = out.append(rep, nr);
        if (status == Output::TooBig) {
            sqlite3_result_error_toobig(ctx);
            return;
        }
        if (status == Output::NoMemory) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        if (at == kNotFound)
            break;
        pos = at + np;
    }
    out.result(ctx);
}

struct TrimData {
    const MatchStop* stop;
    int sides;  // 1 left, 2 right, 3 both
};

void freeTrimData(void* p) {
    delete static_cast<TrimData*>(p);
}

// trim(x, set), ltrim(x, set), rtrim(x, set): the characters of the set (each a lead byte and
// the continuation bytes behind it, up to the first NUL) taken off x's ends; where several
// match, the first in the set wins, as in SQLite.
void fnTrim(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const unsigned char* in = textOf(argv[0]);
    if (!in)
        return;
    size_t nIn = size_t(sqlite3_value_bytes(argv[0]));
    const unsigned char* set = textOf(argv[1]);
    if (!set)
        return;
    // The set is read where it lies, a character at a time: it may be as long as any value.
    auto charLength = [](const unsigned char* z) {
        const unsigned char* start = z;
        if (*z++ >= 0xc0)
            while ((*z & 0xc0) == 0x80) ++z;
        return size_t(z - start);
    };
    const auto* data = static_cast<const TrimData*>(sqlite3_user_data(ctx));
    Work work(data->stop);
    // 1: the first character of the set that the end shows, its length in len; 0: none;
    // -1: the statement's time is up.
    auto matchEnd = [&](bool front, size_t* len) {
        for (const unsigned char* z = set; *z;) {
            const size_t n = charLength(z);
            if (work.spend(n + 16))
                return -1;
            if (n <= nIn && memcmp(front ? in : in + nIn - n, z, n) == 0) {
                *len = n;
                return 1;
            }
            z += n;
        }
        return 0;
    };
    int r = 0;
    size_t len = 0;
    if (*set && (data->sides & 1)) {
        while (nIn > 0 && (r = matchEnd(true, &len)) == 1) {
            in += len;
            nIn -= len;
        }
    }
    if (*set && r >= 0 && (data->sides & 2)) {
        while (nIn > 0 && (r = matchEnd(false, &len)) == 1) nIn -= len;
    }
    if (r < 0) {
        stoppedResult(ctx);
        return;
    }
    sqlite3_result_text64(ctx, reinterpret_cast<const char*>(in), nIn, SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// The bytes that the %c conversions of SQLite's printf write at the least: each writes its
// character (a byte or more) as many times as its precision says, one append at a time, and goes
// on appending, each append refused, once the text has passed the length limit. The format is
// read as SQLite's printf reads it, taking the arguments that * and each conversion take; it
// stops where SQLite's would, or at a conversion whose argument it does not know for certain.
qint64 repeatedCharBytes(int argc, sqlite3_value** argv) {
    const unsigned char* f = sqlite3_value_text(argv[0]);
    if (!f)
        return 0;
    int used = 1;
    auto intArg = [&]() { return used < argc ? int(sqlite3_value_int64(argv[used++])) : 0; };
    qint64 total = 0;
    for (; *f; ++f) {
        if (*f != '%')
            continue;
        unsigned char c = *++f;
        if (!c)
            break;
        int precision = -1;
        bool done = false;
        do {
            switch (c) {
                case '-':
                case '+':
                case ' ':
                case '#':
                case '!':
                case '0':
                case ',':
                    break;
                case 'l':
                    c = *++f;
                    if (c == 'l')
                        c = *++f;
                    done = true;
                    break;
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                case '8':
                case '9':
                    while ((c = *++f) >= '0' && c <= '9') {
                    }
                    if (c != '.' && c != 'l')
                        done = true;
                    else
                        --f;
                    break;
                case '*':
                    intArg();
                    if ((c = f[1]) != '.' && c != 'l') {
                        c = *++f;
                        done = true;
                    }
                    break;
                case '.':
                    c = *++f;
                    if (c == '*') {
                        precision = intArg();
                        if (precision < 0)
                            precision = precision >= -2147483647 ? -precision : -1;
                        c = *++f;
                    } else {
                        unsigned px = 0;
                        while (c >= '0' && c <= '9') {
                            px = px * 10 + c - '0';
                            c = *++f;
                        }
                        precision = int(px & 0x7fffffff);
                    }
                    if (c == 'l')
                        --f;
                    else
                        done = true;
                    break;
                default:
                    done = true;
            }
        } while (!done && (c = *++f) != 0);
        if (c == 'c') {
            ++used;
            total += std::max(precision, 1);
        } else if (c && strchr("diuxXofeEgGszqQw", c)) {
            ++used;
        } else if (c != '%' && c != 'n') {
            break;
        }
        if (!c)
            break;
    }
    return total;
}

// SQLite's own printf (and format, the same function), run on an in-memory connection of its
// own, since the session's has it replaced. There an overlong result comes back as NULL, as an
// empty one does; a second run with one character in front of the format tells them apart.
class PrintfRunner {
public:
    explicit PrintfRunner(const MatchStop* stop) : stop_(stop) {}
    ~PrintfRunner() {
        for (sqlite3_stmt* st : plain_) sqlite3_finalize(st);
        sqlite3_close(side_);
    }

    void run(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
        sqlite3* db = sqlite3_context_db_handle(ctx);
        if (!side_ && sqlite3_open_v2(":memory:", &side_,
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                          SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX,
                                      nullptr) != SQLITE_OK) {
            sqlite3_close(side_);
            side_ = nullptr;
            sqlite3_result_error_nomem(ctx);
            return;
        }
        const int limit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
        sqlite3_limit(side_, SQLITE_LIMIT_LENGTH, limit);
        // A text that cannot fit (with the NUL behind it) is answered before SQLite's printf
        // would repeat a character billions of times; what remains repeats fewer times than the
        // length limit's count.
        const qint64 repeated = argc >= 1 ? repeatedCharBytes(argc, argv) : 0;
        if (repeated >= limit) {
            sqlite3_result_error_toobig(ctx);
            return;
        }
        if (size_t(argc) >= plain_.size())
            plain_.resize(size_t(argc) + 1, nullptr);
        sqlite3_stmt*& st = plain_[size_t(argc)];
        if (!st && !prepare(ctx, call(argc, false), &st))
            return;
        if (!step(ctx, st, argc, argv, true))
            return;
        if (sqlite3_column_type(st, 0) == SQLITE_NULL && argc >= 1 &&
            sqlite3_value_type(argv[0]) != SQLITE_NULL) {
            const MatchStop* stop = stop_;
            sqlite3_stmt* marked = nullptr;
            // A %c writes a byte at the least: such a text was not empty, it was too long.
            if (repeated > 0)
                sqlite3_result_error_toobig(ctx);
            else if (stop && stop->expired && stop->expired(stop->context))
                sqlite3_result_error(ctx, "interrupted", -1);
            else if (prepare(ctx, call(argc, true), &marked) &&
                     step(ctx, marked, argc, argv, false) &&
                     sqlite3_column_type(marked, 0) == SQLITE_NULL)
                sqlite3_result_error_toobig(ctx);
            sqlite3_finalize(marked);
        }
        // Whatever the second run did, the statement is ready for the next call.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }

private:
    static QByteArray call(int argc, bool marked) {
        QByteArray sql = "SELECT printf(";
        for (int i = 1; i <= argc; ++i) {
            if (i > 1)
                sql += ',';
            if (i == 1 && marked)
                sql += "'x'||";
            sql += '?' + QByteArray::number(i);
        }
        return sql + ')';
    }
    bool prepare(sqlite3_context* ctx, const QByteArray& sql, sqlite3_stmt** st) {
        if (sqlite3_prepare_v2(side_, sql.constData(), int(sql.size()), st, nullptr) == SQLITE_OK)
            return true;
        sqlite3_result_error(ctx, sqlite3_errmsg(side_), -1);
        return false;
    }
    // Binds the arguments where they lie and steps to the row; answer: its value becomes the
    // function's result.
    bool step(sqlite3_context* ctx, sqlite3_stmt* st, int argc, sqlite3_value** argv, bool answer) {
        for (int i = 0; i < argc; ++i) {
            sqlite3_value* v = argv[i];
            switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(st, i + 1, sqlite3_value_int64(v));
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(st, i + 1, sqlite3_value_double(v));
                    break;
                case SQLITE_TEXT: {
                    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                    sqlite3_bind_text64(st, i + 1, p, sqlite3_uint64(sqlite3_value_bytes(v)),
                                        SQLITE_STATIC, SQLITE_UTF8);
                    break;
                }
                case SQLITE_BLOB: {
                    const void* p = sqlite3_value_blob(v);
                    const int n = sqlite3_value_bytes(v);
                    if (n > 0)
                        sqlite3_bind_blob64(st, i + 1, p, sqlite3_uint64(n), SQLITE_STATIC);
                    else
                        sqlite3_bind_zeroblob(st, i + 1, 0);
                    break;
                }
                default:
                    sqlite3_bind_null(st, i + 1);
            }
        }
        if (sqlite3_step(st) != SQLITE_ROW) {
            sqlite3_result_error(ctx, sqlite3_errmsg(side_), -1);
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            return false;
        }
        if (answer && sqlite3_column_type(st, 0) != SQLITE_NULL)
            sqlite3_result_text64(ctx, reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                  sqlite3_uint64(sqlite3_column_bytes(st, 0)), SQLITE_TRANSIENT,
                                  SQLITE_UTF8);
        return true;
    }

    const MatchStop* stop_;
    sqlite3* side_ = nullptr;
    std::vector<sqlite3_stmt*> plain_;  // by the number of arguments
};

void fnPrintf(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    static_cast<PrintfRunner*>(sqlite3_user_data(ctx))->run(ctx, argc, argv);
}

void freePrintf(void* p) {
    delete static_cast<PrintfRunner*>(p);
}

}  // namespace

bool RegisterBoundedText(sqlite3* db, const MatchStop* stop) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    void* data = const_cast<MatchStop*>(stop);
    bool ok = sqlite3_create_function(db, "instr", 2, flags, data, fnInstr, nullptr, nullptr) ==
                  SQLITE_OK &&
              sqlite3_create_function(db, "replace", 3, flags, data, fnReplace, nullptr, nullptr) ==
                  SQLITE_OK;
    static const struct {
        const char* name;
        int sides;
    } kTrims[] = {{"ltrim", 1}, {"rtrim", 2}, {"trim", 3}};
    for (const auto& t : kTrims)
        ok = ok && sqlite3_create_function_v2(db, t.name, 2, flags, new TrimData{stop, t.sides},
                                              fnTrim, nullptr, nullptr, freeTrimData) == SQLITE_OK;
    if (!ok)
        return false;
    // format is printf under another name; the runner goes with printf's registration, which
    // frees it also when the registration fails.
    auto* runner = new PrintfRunner(stop);
    return sqlite3_create_function_v2(db, "printf", -1, flags, runner, fnPrintf, nullptr, nullptr,
                                      freePrintf) == SQLITE_OK &&
           sqlite3_create_function(db, "format", -1, flags, runner, fnPrintf, nullptr, nullptr) ==
               SQLITE_OK;
}

}  // namespace qbsql
