// The process-wide handle table behind the global block's text and object fields.
#include <QtTest>

#include <thread>
#include <vector>

#include "QbHandles.h"

class TestHandles : public QObject {
    Q_OBJECT

private slots:
    void stringHandlesCountReferences() {
        // An empty string gets no handle: the answer is 0, and 0 reads back as empty text, which
        // is also how a cleared text field reads.
        QCOMPARE(QbStringHandleNew(QString()), 0u);
        QCOMPARE(QbStringHandleText(0), QString());
        // A new text handle starts at one reference; the AddRef and Release pair below leaves it
        // at one, so the text still reads, and the second Release ends it.
        const quint32 h = QbStringHandleNew(QStringLiteral("张三"));
        QVERIFY(h != 0);
        QCOMPARE(QbHandleRefCount(h), 1);
        QbHandleAddRef(h);
        QbHandleRelease(h);
        QCOMPARE(QbStringHandleText(h), QStringLiteral("张三"));
        QbHandleRelease(h);
        // Stale: reads as empty, and its number is not handed out again.
        QCOMPARE(QbStringHandleText(h), QString());
        QCOMPARE(QbHandleRefCount(h), 0);
        // The next string must get a different number: were the ended number handed out again, a
        // field still holding it would read another attendee's text.
        const quint32 next = QbStringHandleNew(QStringLiteral("李四"));
        QVERIFY(next != h);
        // Releasing the ended handle again must not lower the count of any live handle, which the
        // read of next below checks.
        QbHandleRelease(h);  // a stale release touches nothing
        QCOMPARE(QbStringHandleText(next), QStringLiteral("李四"));
        QbHandleRelease(next);
    }

    // Object handles are kept per address: asking again for &a returns the same number and adds a
    // reference, so the count is 2 and two releases are needed before &a stops resolving.
    void objectHandlesAreOnePerObject() {
        int a = 0, b = 0;
        QCOMPARE(QbObjectHandleFor(nullptr), 0u);
        const quint32 ha = QbObjectHandleFor(&a);
        QCOMPARE(QbObjectHandleFor(&a), ha);
        QCOMPARE(QbHandleRefCount(ha), 2);
        const quint32 hb = QbObjectHandleFor(&b);
        QVERIFY(hb != ha);
        QCOMPARE(QbObjectFromHandle(ha), static_cast<void*>(&a));
        QbHandleRelease(ha);
        QbHandleRelease(ha);
        QCOMPARE(QbObjectFromHandle(ha), nullptr);
        // Once its count reached 0 the handle for &a is gone for good; asking again makes a new
        // number instead of reviving the old one.
        QVERIFY(QbObjectHandleFor(&a) != ha);  // a new handle once the old one ended
        QbHandleRelease(hb);
    }

    // A handle of one kind read as the other, and unknown handles, read as empty / none.
    void kindsDoNotMix() {
        int object = 0;
        const quint32 text = QbStringHandleNew(QStringLiteral("kelt"));
        const quint32 obj = QbObjectHandleFor(&object);
        // Text and object handles share one numbering, so each lookup checks the kind: the text
        // handle resolves to no object and the object handle to no text.
        QCOMPARE(QbObjectFromHandle(text), nullptr);
        QCOMPARE(QbStringHandleText(obj), QString());
        // 0, all ones and an arbitrary high number stand for handles never made; AddRef and
        // Release on them must neither fail nor create an entry, so the count stays 0.
        for (quint32 unknown : {0u, 0xffffffffu, 0x7fff1234u}) {
            QCOMPARE(QbStringHandleText(unknown), QString());
            QCOMPARE(QbObjectFromHandle(unknown), nullptr);
            QbHandleAddRef(unknown);
            QbHandleRelease(unknown);
            QCOMPARE(QbHandleRefCount(unknown), 0);
        }
        QbHandleRelease(text);
        QbHandleRelease(obj);
    }

    void threadsShareTheTable() {
        std::vector<std::thread> threads;
        std::vector<std::vector<quint32>> made(4);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t, &made] {
                for (int i = 0; i < 5000; ++i) {
                    const quint32 h = QbStringHandleNew(QString::number(t * 100000 + i));
                    // A wrong read-back ends the thread early and leaves its list short of 5000,
                    // which the size check after the joins reports.
                    if (QbStringHandleText(h) != QString::number(t * 100000 + i))
                        return;
                    made[size_t(t)].push_back(h);
                }
                for (quint32 h : made[size_t(t)]) QbHandleRelease(h);
            });
        for (auto& th : threads) th.join();
        QSet<quint32> unique;
        for (const auto& list : made) {
            QCOMPARE(list.size(), size_t(5000));
            for (quint32 h : list) {
                unique.insert(h);
                QCOMPARE(QbHandleRefCount(h), 0);
            }
        }
        // 20000 distinct numbers mean no two threads were ever given the same handle.
        QCOMPARE(unique.size(), 20000);
    }
};

QTEST_GUILESS_MAIN(TestHandles)
#include "test_handles.moc"
