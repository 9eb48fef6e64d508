#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

#include "QbExport.h"

// The type of one goods. The numbers are part of the serialised form; never renumber them.
enum class GoodsType : quint8 {
    String = 1,      // Unicode text
    AnsiString = 2,  // 8-bit text of the original system; UTF-8 here
    Integer = 3,     // signed, 64 bits wide so that an address fits
    Boolean = 4,
    DateTime = 5,  // local time, millisecond precision
    Binary = 6,
    Stream = 7,
};

// One named, typed value with its direction (1 in, 2 out, 3 in and out).
struct QB_API TGoods {
    QString name;
    GoodsType type = GoodsType::String;
    int direction = 1;
    QVariant value;  // QString, qint64, bool, QDateTime or QByteArray, by type
};

// A container of named goods: the unit of exchange between program, modules and server.
// Names are matched without regard to case; putting a name that exists replaces its value in
// place, so the order of first insertion is kept. Reading an absent goods gives empty text, 0,
// False, an invalid date-time or empty bytes.
class QB_API TQBParcel {
public:
    void PutStringGoods(const QString& name, const QString& value, int direction = 1);
    void PutAnsiStringGoods(const QString& name, const QString& value, int direction = 1);
    void PutIntegerGoods(const QString& name, qint64 value, int direction = 1);
    void PutBooleanGoods(const QString& name, bool value, int direction = 1);
    void PutDateTimeGoods(const QString& name, const QDateTime& value, int direction = 1);
    void PutBinaryGoods(const QString& name, const QByteArray& value, int direction = 1);
    void PutStreamGoods(const QString& name, const QByteArray& value, int direction = 1);

    QString GetStringGoods(const QString& name) const;
    QString GetAnsiStringGoods(const QString& name) const;
    qint64 GetIntegerGoods(const QString& name) const;
    bool GetBooleanGoods(const QString& name) const;
    QDateTime GetDateTimeGoods(const QString& name) const;
    QByteArray GetBinaryGoods(const QString& name) const;
    QByteArray GetStreamGoods(const QString& name) const;

    bool GoodsExists(const QString& name) const;
    const TGoods* FindGoods(const QString& name) const;
    GoodsType GetGoodsType(const QString& name) const;
    int GetGoodsDirection(const QString& name) const;
    void DeleteGoods(const QString& name);
    void Clear();
    int GoodsCount() const { return int(goods_.size()); }
    const TGoods& GoodsAt(int index) const { return goods_.at(size_t(index)); }
    const std::vector<TGoods>& Goods() const { return goods_; }
    void PutGoods(const TGoods& goods);

    // The binary form used in memory blocks and on the wire. Deserialize refuses anything
    // truncated, oversized or of an unknown type and then leaves the parcel unchanged.
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& bytes, QString* error = nullptr);

    bool operator==(const TQBParcel& other) const;

private:
    void put(const QString& name, GoodsType type, QVariant value, int direction);
    int indexOf(const QString& name) const;
    std::vector<TGoods> goods_;
};
