#pragma once
#include <QByteArray>
#include <QString>
#include <cstring>

#include "QbExport.h"

// Little-endian writer and bounds-checked reader for the platform's binary formats (parcels,
// datasets, wire frames). A read past the end or of an impossible length sets a sticky failure
// flag and yields zero values, so a decoder checks ok() once at the end instead of at every step.
class QB_API ByteWriter {
public:
    void u8(quint8 v) { bytes_.append(char(v)); }
    void u16(quint16 v) { raw(&v, 2); }
    void u32(quint32 v) { raw(&v, 4); }
    void i64(qint64 v) { raw(&v, 8); }
    void f64(double v) { raw(&v, 8); }
    void bytes(const QByteArray& b) {
        u32(quint32(b.size()));
        bytes_.append(b);
    }
    void bytes(const char* p, qint32 n) {
        u32(quint32(n));
        bytes_.append(p, n);
    }
    void reserve(qsizetype n) { bytes_.reserve(bytes_.size() + n); }
    // Room for n more bytes at the end, for a writer that fills them through the pointer and
    // then gives back with shrink() what it did not use.
    char* extend(qsizetype n) {
        const qsizetype at = bytes_.size();
        bytes_.resize(at + n);
        return bytes_.data() + at;
    }
    void shrink(qsizetype n) { bytes_.chop(n); }
    qsizetype size() const { return bytes_.size(); }
    // Overwrites four bytes written earlier, for a length known only afterwards.
    void patchU32(qsizetype at, quint32 v) { std::memcpy(bytes_.data() + at, &v, 4); }
    void text(const QString& s) { bytes(s.toUtf8()); }
    const QByteArray& data() const { return bytes_; }
    QByteArray take() { return std::move(bytes_); }

private:
    void raw(const void* p, int n) { bytes_.append(static_cast<const char*>(p), n); }
    QByteArray bytes_;
};

class QB_API ByteReader {
public:
    explicit ByteReader(const QByteArray& data, qsizetype from = 0) : data_(data), pos_(from) {}
    quint8 u8() {
        quint8 v = 0;
        raw(&v, 1);
        return v;
    }
    quint16 u16() {
        quint16 v = 0;
        raw(&v, 2);
        return v;
    }
    quint32 u32() {
        quint32 v = 0;
        raw(&v, 4);
        return v;
    }
    qint64 i64() {
        qint64 v = 0;
        raw(&v, 8);
        return v;
    }
    double f64() {
        double v = 0;
        raw(&v, 8);
        return v;
    }
    QByteArray bytes() {
        const quint32 n = u32();
        if (!ok_ || n > quint32(remaining())) {
            ok_ = false;
            return {};
        }
        QByteArray b = data_.mid(pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return b;
    }
    QString text() {
        const quint32 n = u32();
        if (!ok_ || n > quint32(remaining())) {
            ok_ = false;
            return {};
        }
        const QString s = QString::fromUtf8(data_.constData() + pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return s;
    }
    // Steps over a length-prefixed run, or n bytes, without copying them.
    void skipBytes() {
        const quint32 n = u32();
        skip(n);
    }
    void skip(qsizetype n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return;
        }
        pos_ += n;
    }
    qsizetype position() const { return pos_; }
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == data_.size(); }
    qsizetype remaining() const { return data_.size() - pos_; }
    void fail() { ok_ = false; }

private:
    void raw(void* p, int n) {
        if (!ok_ || remaining() < n) {
            ok_ = false;
            return;
        }
        std::memcpy(p, data_.constData() + pos_, size_t(n));
        pos_ += n;
    }
    const QByteArray& data_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};
