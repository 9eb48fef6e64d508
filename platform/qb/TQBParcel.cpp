/*
 * Stores named, typed goods in a vector kept in first-insertion order and finds them by a linear,
 * case-insensitive name search that every put, get and delete shares. Each typed Put goes through
 * put, which gives module-literal text its own storage and then either overwrites the matching
 * goods in place or appends a new one. Getters find the goods and convert between compatible
 * types, falling back to an empty or zero value. Serialize and Deserialize turn the vector into a
 * binary form and back; Deserialize builds its result apart, so input it refuses leaves the parcel
 * as it was.
 */
#include "TQBParcel.h"

#include "ByteCodec.h"

namespace {
constexpr quint32 kParcelMagic = 0x31504251;  // "QBP1"
// Upper bound on the goods count a serialised parcel may claim (1,048,576), so reserve is never
// asked for an arbitrarily large vector.
constexpr quint32 kMaxGoods = 1u << 20;

// Accepts only the enum's numbers from String to Stream (1 to 7), so a byte outside it is refused
// before it is cast to GoodsType.
bool validType(quint8 t) {
    return t >= quint8(GoodsType::String) && t <= quint8(GoodsType::Stream);
}

// A name or value written as a literal in a module points into the module's code (it has no
// heap block), and a parcel can outlive the module that filled it (a task module puts goods into
// its host's parcel and is unloaded): such text gets storage of its own. Heap text is shared.
QString ownCopy(const QString& text) {
    // Text without a mutable heap block of its own is copied; empty text and heap text are
    // returned as they are, sharing the existing data through Qt's implicit sharing.
    if (text.isEmpty() || text.data_ptr().isMutable())
        return text;
    return QString(text.constData(), text.size());
}
QByteArray ownCopy(QByteArray bytes) {
    if (bytes.isEmpty() || bytes.data_ptr().isMutable())
        return bytes;
    return QByteArray(bytes.constData(), bytes.size());
}
}  // namespace

// Returns the first case-insensitive match, so "Name" and "NAME" address the same goods; -1 when
// there is none.
int TQBParcel::indexOf(const QString& name) const {
    for (size_t i = 0; i < goods_.size(); ++i)
        if (goods_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Takes the value by value so that text and bytes can be given their own storage before they are
// stored. An existing name keeps its position and its first spelling; only type, direction and
// value change. For example, putting "id" after "ID" leaves one goods still named "ID".
void TQBParcel::put(const QString& name, GoodsType type, QVariant value, int direction) {
    if (value.typeId() == QMetaType::QString)
        value = ownCopy(value.toString());
    else if (value.typeId() == QMetaType::QByteArray)
        value = ownCopy(value.toByteArray());
    const int i = indexOf(name);
    if (i >= 0) {
        goods_[size_t(i)].type = type;
        goods_[size_t(i)].direction = direction;
        goods_[size_t(i)].value = std::move(value);
        return;
    }
    // The name is copied as well, because names also come from module literals.
    goods_.push_back(TGoods{ownCopy(name), type, direction, std::move(value)});
}

// Goes through put, so an existing name is replaced in place rather than duplicated.
void TQBParcel::PutGoods(const TGoods& g) {
    put(g.name, g.type, g.value, g.direction);
}

void TQBParcel::PutStringGoods(const QString& n, const QString& v, int d) {
    put(n, GoodsType::String, v, d);
}
void TQBParcel::PutAnsiStringGoods(const QString& n, const QString& v, int d) {
    put(n, GoodsType::AnsiString, v, d);
}
void TQBParcel::PutIntegerGoods(const QString& n, qint64 v, int d) {
    put(n, GoodsType::Integer, v, d);
}
void TQBParcel::PutBooleanGoods(const QString& n, bool v, int d) {
    put(n, GoodsType::Boolean, v, d);
}
void TQBParcel::PutDateTimeGoods(const QString& n, const QDateTime& v, int d) {
    put(n, GoodsType::DateTime, v, d);
}
void TQBParcel::PutBinaryGoods(const QString& n, const QByteArray& v, int d) {
    put(n, GoodsType::Binary, v, d);
}
void TQBParcel::PutStreamGoods(const QString& n, const QByteArray& v, int d) {
    put(n, GoodsType::Stream, v, d);
}

// The pointer points into the vector, so a later put of a new name, DeleteGoods, Clear or
// Deserialize may leave it dangling.
const TGoods* TQBParcel::FindGoods(const QString& name) const {
    const int i = indexOf(name);
    return i < 0 ? nullptr : &goods_[size_t(i)];
}

bool TQBParcel::GoodsExists(const QString& name) const {
    return indexOf(name) >= 0;
}

// An absent goods reports String, the same as a real String goods; GoodsExists tells the two
// apart.
GoodsType TQBParcel::GetGoodsType(const QString& name) const {
    const TGoods* g = FindGoods(name);
    return g ? g->type : GoodsType::String;
}

// 0 for an absent goods, a value outside the directions 1 to 3.
int TQBParcel::GetGoodsDirection(const QString& name) const {
    const TGoods* g = FindGoods(name);
    return g ? g->direction : 0;
}

// Getters convert between compatible types the way the original pack did: text reads of a
// number give its decimal form, an integer read of text parses it (0 when not a number).
QString TQBParcel::GetStringGoods(const QString& name) const {
    const TGoods* g = FindGoods(name);
    if (!g)
        return {};
    // A DateTime reads in the same pattern that GetDateTimeGoods parses, so such text converts
    // back to the same date-time at second precision; milliseconds are dropped.
    if (g->type == GoodsType::DateTime)
        return g->value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (g->type == GoodsType::Boolean)
        return g->value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (g->type == GoodsType::Binary || g->type == GoodsType::Stream)
        return QString::fromUtf8(g->value.toByteArray());
    return g->value.toString();
}
QString TQBParcel::GetAnsiStringGoods(const QString& name) const {
    return GetStringGoods(name);
}

qint64 TQBParcel::GetIntegerGoods(const QString& name) const {
    const TGoods* g = FindGoods(name);
    if (!g)
        return 0;
    // Text is trimmed before parsing: " 42 " gives 42. DateTime, Binary and Stream goods read as
    // 0.
    if (g->type == GoodsType::String || g->type == GoodsType::AnsiString)
        return g->value.toString().trimmed().toLongLong();
    if (g->type == GoodsType::Boolean)
        return g->value.toBool() ? 1 : 0;
    if (g->type == GoodsType::Integer)
        return g->value.toLongLong();
    return 0;
}

// Any non-zero Integer reads True. Text reads True only when it is "true" in any case, blanks
// around it ignored, so "1" or "yes" as text read False. Other types read False.
bool TQBParcel::GetBooleanGoods(const QString& name) const {
    const TGoods* g = FindGoods(name);
    if (!g)
        return false;
    if (g->type == GoodsType::Boolean)
        return g->value.toBool();
    if (g->type == GoodsType::Integer)
        return g->value.toLongLong() != 0;
    if (g->type == GoodsType::String || g->type == GoodsType::AnsiString)
        return g->value.toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) ==
               0;
    return false;
}

// Text in any other pattern than yyyy-MM-dd hh:mm:ss yields an invalid date-time.
QDateTime TQBParcel::GetDateTimeGoods(const QString& name) const {
    const TGoods* g = FindGoods(name);
    if (!g)
        return {};
    if (g->type == GoodsType::DateTime)
        return g->value.toDateTime();
    if (g->type == GoodsType::String || g->type == GoodsType::AnsiString)
        return QDateTime::fromString(g->value.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return {};
}

QByteArray TQBParcel::GetBinaryGoods(const QString& name) const {
    const TGoods* g = FindGoods(name);
    if (!g)
        return {};
    if (g->type == GoodsType::Binary || g->type == GoodsType::Stream)
        return g->value.toByteArray();
    // A non-byte goods gives its QVariant text form as UTF-8. Integer 42 gives the bytes "42"; a
    // Boolean gives lowercase "true"/"false", unlike the "True"/"False" of GetStringGoods.
    return g->value.toString().toUtf8();
}
QByteArray TQBParcel::GetStreamGoods(const QString& name) const {
    return GetBinaryGoods(name);
}

// Erasing shifts every later goods down by one, so indices taken from GoodsAt before the call no
// longer match.
void TQBParcel::DeleteGoods(const QString& name) {
    const int i = indexOf(name);
    if (i >= 0)
        goods_.erase(goods_.begin() + i);
}

void TQBParcel::Clear() {
    goods_.clear();
}

// The layout is the magic, the goods count, then for each goods a type byte, a direction byte, the
// name and the value in its type's encoding. The direction is narrowed to one byte, so only 0 to
// 255 survive a round trip.
QByteArray TQBParcel::Serialize() const {
    ByteWriter w;
    w.u32(kParcelMagic);
    w.u32(quint32(goods_.size()));
    for (const TGoods& g : goods_) {
        w.u8(quint8(g.type));
        w.u8(quint8(g.direction));
        w.text(g.name);
        // The switch covers all seven types, so each goods writes exactly one value after its
        // name.
        switch (g.type) {
            case GoodsType::String:
            case GoodsType::AnsiString:
                w.text(g.value.toString());
                break;
            case GoodsType::Integer:
                w.i64(g.value.toLongLong());
                break;
            case GoodsType::Boolean:
                w.u8(g.value.toBool() ? 1 : 0);
                break;
            // A validity flag precedes the milliseconds, so an invalid date-time is read back as
            // invalid rather than as the epoch.
            case GoodsType::DateTime: {
                const QDateTime dt = g.value.toDateTime();
                w.u8(dt.isValid() ? 1 : 0);
                w.i64(dt.isValid() ? dt.toMSecsSinceEpoch() : 0);
                break;
            }
            case GoodsType::Binary:
            case GoodsType::Stream:
                w.bytes(g.value.toByteArray());
                break;
        }
    }
    return w.take();
}

// On each refusal, error (when not null) receives a short reason and the function answers false.
bool TQBParcel::Deserialize(const QByteArray& bytes, QString* error) {
    auto fail = [error](const char* why) {
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    ByteReader r(bytes);
    // The magic and the reader state are checked together before anything else is read.
    if (r.u32() != kParcelMagic || !r.ok())
        return fail("not a parcel");
    const quint32 count = r.u32();
    // Every goods takes at least 10 bytes, so a count beyond that is a lie.
    if (!r.ok() || count > kMaxGoods || qsizetype(count) * 10 > r.remaining())
        return fail("bad goods count");
    // The count check above also bounds this reserve. For example, a count of 100 with 500 bytes
    // remaining is refused, since 100 × 10 > 500.
    std::vector<TGoods> goods;
    goods.reserve(count);
    // The loop also stops once the reader fails; the check after the loop turns that into
    // "truncated parcel".
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        TGoods g;
        const quint8 type = r.u8();
        if (!validType(type))
            return fail("unknown goods type");
        g.type = GoodsType(type);
        // The direction is taken as any byte and is not checked against 1 to 3.
        g.direction = r.u8();
        g.name = r.text();
        switch (g.type) {
            case GoodsType::String:
            case GoodsType::AnsiString:
                g.value = r.text();
                break;
            case GoodsType::Integer:
                g.value = r.i64();
                break;
            case GoodsType::Boolean:
                g.value = r.u8() != 0;
                break;
            case GoodsType::DateTime: {
                const bool valid = r.u8() != 0;
                const qint64 ms = r.i64();
                // The milliseconds are turned back into a local date-time, matching how Serialize
                // wrote them.
                g.value = valid ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
                break;
            }
            case GoodsType::Binary:
            case GoodsType::Stream:
                g.value = r.bytes();
                break;
        }
        goods.push_back(std::move(g));
    }
    if (!r.ok())
        return fail("truncated parcel");
    // The bytes must hold exactly one parcel; anything after the last goods is refused.
    if (!r.atEnd())
        return fail("trailing bytes after parcel");
    goods_ = std::move(goods);
    return true;
}

// Equality depends on order and compares names with case, unlike lookups: the same goods in
// another order, or "ID" against "id", compare unequal.
bool TQBParcel::operator==(const TQBParcel& o) const {
    if (goods_.size() != o.goods_.size())
        return false;
    for (size_t i = 0; i < goods_.size(); ++i) {
        const TGoods& a = goods_[i];
        const TGoods& b = o.goods_[i];
        if (a.name != b.name || a.type != b.type || a.direction != b.direction ||
            a.value != b.value)
            return false;
    }
    return true;
}
