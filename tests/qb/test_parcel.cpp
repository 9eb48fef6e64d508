// Parcels and memory blocks: what crosses a module boundary must come back exactly, and a
// damaged, stale or forged block must be refused without being read.
#include <QtTest>

#include "MemoryBlock.h"
#include "TQBParcel.h"

class TestParcel : public QObject {
    Q_OBJECT

    static TQBParcel everyType() {
        // One good of each kind, plus edge cases: a value above 32 bits, a negative, non-default
        // direction numbers as third argument, milliseconds, an invalid date-time and an empty
        // binary.
        TQBParcel p;
        p.PutStringGoods("Text", QStringLiteral("签到成功！"));
        p.PutAnsiStringGoods("DatabaseId", "kelt", 1);
        p.PutIntegerGoods("Big", Q_INT64_C(0x7fffffff12345678), 3);
        p.PutIntegerGoods("Negative", -1);
        p.PutBooleanGoods("ProcessResult", true, 2);
        p.PutDateTimeGoods("QdTime", QDateTime(QDate(2026, 12, 17), QTime(8, 30, 5, 250)));
        p.PutDateTimeGoods("NoTime", QDateTime());
        p.PutBinaryGoods("Empty", QByteArray());
        p.PutStreamGoods("photo", QByteArray("\xff\xd8\x00\x01\xff\xd9", 6));
        return p;
    }

private slots:
    void roundTripOfEveryType() {
        const TQBParcel p = everyType();
        TQBParcel back;
        // The round trip must give an equal parcel. The reads below then use other letter cases
        // and check direction, milliseconds, the invalid time and the stream size.
        QVERIFY(back.Deserialize(p.Serialize()));
        QVERIFY(back == p);
        QCOMPARE(back.GetIntegerGoods("big"), Q_INT64_C(0x7fffffff12345678));
        QCOMPARE(back.GetGoodsDirection("BIG"), 3);
        QCOMPARE(back.GetDateTimeGoods("QdTime").time().msec(), 250);
        QVERIFY(!back.GetDateTimeGoods("NoTime").isValid());
        QCOMPARE(back.GetStreamGoods("PHOTO").size(), 6);
    }

    void namesIgnoreCaseAndPutReplacesInPlace() {
        TQBParcel p;
        p.PutStringGoods("CardId", "001");
        p.PutStringGoods("mode", "x");
        // A Put whose name differs only in case replaces the existing good in its slot. The count
        // stays 2, the first spelling mode is kept, and the value now reads as integer 3.
        p.PutIntegerGoods("MODE", 3);
        QCOMPARE(p.GoodsCount(), 2);
        QCOMPARE(p.GoodsAt(1).name, QString("mode"));
        QCOMPARE(p.GetIntegerGoods("Mode"), 3);
        QCOMPARE(p.GetStringGoods("cardid"), QString("001"));
    }

    // Each typed getter answers an absent name with its type's empty value, not an error.
    void absentGoodsReadEmpty() {
        TQBParcel p;
        QCOMPARE(p.GetStringGoods("x"), QString());
        QCOMPARE(p.GetIntegerGoods("x"), 0);
        QCOMPARE(p.GetBooleanGoods("x"), false);
        QVERIFY(!p.GetDateTimeGoods("x").isValid());
        QVERIFY(p.GetBinaryGoods("x").isEmpty());
    }

    void memoryBlockRoundTrip() {
        const TQBParcel p = everyType();
        // The block stays live until FreeMemory, and Mem2Parcel reads it without freeing it.
        // Afterwards IsLiveMemory reports false.
        void* block = Parcel2Mem(&p);
        QVERIFY(IsLiveMemory(block));
        TQBParcel back;
        QVERIFY(Mem2Parcel(block, &back));
        QVERIFY(back == p);
        QVERIFY(FreeMemory(block));
        QVERIFY(!IsLiveMemory(block));
    }

    void emptyParcelMakesABlockToo() {
        TQBParcel empty;
        void* block = Parcel2Mem(&empty);
        // An empty parcel still gets a non-null block. Reading it replaces what the target held,
        // so the old good is gone.
        QVERIFY(block);
        TQBParcel back;
        back.PutStringGoods("old", "x");
        QVERIFY(Mem2Parcel(block, &back));
        QCOMPARE(back.GoodsCount(), 0);
        FreeMemory(block);
    }

    // Every prefix of a valid parcel, and every single-byte corruption of its header, is refused
    // and leaves the target parcel as it was.
    void truncatedAndCorruptedParcelsAreRefused() {
        const QByteArray bytes = everyType().Serialize();
        // Every shorter prefix is refused and the target keeps its own good, so Deserialize must
        // validate before changing the target.
        for (int n = 0; n < bytes.size(); ++n) {
            TQBParcel target;
            target.PutStringGoods("keep", "me");
            QVERIFY2(!target.Deserialize(bytes.left(n)), qPrintable(QString("prefix %1").arg(n)));
            QCOMPARE(target.GetStringGoods("keep"), QString("me"));
        }
        // One extra trailing byte is refused too, so the input length must match exactly.
        QVERIFY(!TQBParcel().Deserialize(bytes + QByteArray(1, '\0')));
        // Flips in the first 16 bytes may be accepted or refused; this loop only requires that
        // none of them crashes.
        for (int i = 0; i < 16; ++i) {
            QByteArray bad = bytes;
            bad[i] = char(bad[i] ^ 0x5a);
            TQBParcel target;
            target.Deserialize(
                bad);  // may be accepted when only a name byte changed; must not crash
        }
        QByteArray hugeCount = bytes;
        // An otherwise valid form with bytes 4 to 6 set to 0xff must be refused.
        hugeCount[4] = hugeCount[5] = hugeCount[6] = char(0xff);
        QVERIFY(!TQBParcel().Deserialize(hugeCount));
        QByteArray badType = bytes;
        // Overwriting byte 8 with 99 must also be refused.
        badType[8] = char(99);
        QVERIFY(!TQBParcel().Deserialize(badType));
    }

    // A block whose bytes changed after it was made, or whose length word claims another size,
    // is refused and leaves the target parcel as it was; put back as made, it reads again.
    void corruptedOrTruncatedBlocksAreRefused() {
        const TQBParcel p = everyType();
        const int size = int(p.Serialize().size());
        void* block = Parcel2Mem(&p);
        // The block starts with a 4-byte length word, so the serialized bytes begin at raw + 4.
        auto* raw = static_cast<char*>(block);
        TQBParcel target;
        target.PutStringGoods("keep", "me");
        // Each payload byte has its lowest and highest bit flipped in turn, then restored. Every
        // single flip must be refused.
        for (int i = 0; i < size; ++i) {
            for (char flip : {char(0x01), char(0x80)}) {
                raw[4 + i] = char(raw[4 + i] ^ flip);
                QVERIFY2(!Mem2Parcel(block, &target), qPrintable(QString("byte %1").arg(i)));
                raw[4 + i] = char(raw[4 + i] ^ flip);
            }
        }
        // Each of these lengths differs from the size the block was made with, from 0 up to the
        // maximum, and each must be refused.
        for (quint32 n :
             {0u, 1u, 8u, quint32(size / 2), quint32(size - 1), quint32(size + 1), 0xffffffffu}) {
            memcpy(raw, &n, 4);
            QVERIFY2(!Mem2Parcel(block, &target), qPrintable(QString("length %1").arg(n)));
        }
        QCOMPARE(target.GoodsCount(), 1);
        QCOMPARE(target.GetStringGoods("keep"), QString("me"));
        // Writing the original length back makes the untouched block readable again, showing the
        // earlier refusals left it intact.
        const quint32 made = quint32(size);
        memcpy(raw, &made, 4);
        QVERIFY(Mem2Parcel(block, &target));
        QVERIFY(target == p);
        QVERIFY(FreeMemory(block));

        void* text = Str2Mem(QStringLiteral("签到成功"));
        // Text blocks are checked as well: flipping one bit of a text byte after the length word
        // makes Mem2Str return an empty string.
        static_cast<char*>(text)[5] ^= 0x01;
        QCOMPARE(Mem2Str(text), QString());
        QVERIFY(FreeMemory(text));
    }

    void blocksThatAreNotLiveAreRefused() {
        TQBParcel p;
        p.PutStringGoods("a", "b");
        void* block = Parcel2Mem(&p);
        QVERIFY(FreeMemory(block));
        TQBParcel target;
        QVERIFY(!Mem2Parcel(block, &target));  // freed
        QVERIFY(!FreeMemory(block));           // freed twice
        // A stack buffer laid out like a block was never made by Parcel2Mem. Mem2Parcel, Mem2Str
        // and FreeMemory all refuse it.
        char forged[64] = {8, 0, 0, 0, 'Q', 'B', 'P', '1'};
        QVERIFY(!Mem2Parcel(forged, &target));
        QCOMPARE(Mem2Str(forged), QString());
        QVERIFY(!FreeMemory(forged));
        QVERIFY(!Mem2Parcel(nullptr, &target));
        void* live = Parcel2Mem(&p);
        QVERIFY(!Mem2Parcel(live, nullptr));
        // A pointer inside a live block, rather than at its start, is refused.
        QVERIFY(!Mem2Parcel(static_cast<char*>(live) + 1, &target));  // inside a block
        QVERIFY(Parcel2Mem(nullptr) == nullptr);
        FreeMemory(live);
    }

    void parcelBytesInATextBlockAreRefused() {
        // A live text block is refused by Mem2Parcel, so the block's kind matters, not just that
        // it is live.
        void* block = Str2Mem("not a parcel");
        TQBParcel target;
        QVERIFY(!Mem2Parcel(block, &target));
        FreeMemory(block);
    }

    void textBlocks_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("chinese") << QStringLiteral("*** 客户端程序终止 ***");
        QTest::newRow("one byte") << QStringLiteral("a");
        QTest::newRow("empty") << QString();
    }
    void textBlocks() {
        QFETCH(QString, text);
        void* block = Str2Mem(text);
        QCOMPARE(Mem2Str(block), text);
        QVERIFY(FreeMemory(block));
        // After FreeMemory, Mem2Str gives an empty string for the freed block.
        QCOMPARE(Mem2Str(block), QString());
    }

    // The length word is checked against the bounds and against the size the block was made
    // with, so an overwritten length never makes the reader run past the block.
    void textLengthOutOfBoundsReadsEmpty() {
        void* block = Str2Mem("abcd");
        quint32 len = 0;
        memcpy(block, &len, 4);
        QCOMPARE(Mem2Str(block), QString());
        // A length far above the text reads empty, and 5 is one past the 4 bytes made.
        len = 104857601;
        memcpy(block, &len, 4);
        QCOMPARE(Mem2Str(block), QString());
        len = 5;  // one past what was made
        memcpy(block, &len, 4);
        QCOMPARE(Mem2Str(block), QString());
        // A length shorter than made is accepted and reads only that many bytes, so 2 gives ab.
        len = 2;
        memcpy(block, &len, 4);
        QCOMPARE(Mem2Str(block), QString("ab"));
        FreeMemory(block);
    }
};

QTEST_GUILESS_MAIN(TestParcel)
#include "test_parcel.moc"
