/*
 * Downloads server files block by block, checking the result against the size and SHA-256 that
 * fileInfo fetches first, since that size fixes the block count and the last block's length.
 * QbFetchFile gathers a small file into memory. DownloadFile writes into "<localFile>.part",
 * resuming after whole blocks already there, and fetches on a worker thread while the caller's
 * event loop delivers progress. It then rehashes the part file and renames it over localFile.
 */
#include "TFileTransfer.h"

#include <sodium.h>

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <atomic>
#include <thread>

#include "ByteCodec.h"
#include "QbSession.h"
#include "QbWire.h"

namespace {

struct FileInfo {
    qint64 size = 0;
    QByteArray sha;
};

bool fileInfo(TUserConnection* c, const QString& node, const QString& name, int timeout,
              FileInfo* info, QString* error) {
    ByteWriter w;
    w.text(node);
    w.text(name);
    const QbSession::Reply r = QbCall(c, qbwire::OpFileInfo, w.data(), timeout);
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    ByteReader in(r.body);
    info->size = in.i64();
    info->sha = in.bytes();
    // A truncated reply, a negative size or a digest of the wrong length is refused, so callers
    // may loop on size and compare digests directly.
    if (!in.ok() || info->size < 0 || info->sha.size() != crypto_hash_sha256_BYTES) {
        *error = QStringLiteral("malformed file information");
        return false;
    }
    return true;
}

bool fetchBlock(TUserConnection* c, const QString& node, const QString& name, qint64 offset,
                int length, int timeout, QByteArray* data, QString* error) {
    ByteWriter w;
    w.text(node);
    w.text(name);
    w.i64(offset);
    w.u32(quint32(length));
    const QbSession::Reply r = QbCall(c, qbwire::OpFileBlock, w.data(), timeout);
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    ByteReader in(r.body);
    *data = in.bytes();
    // A block of any other length means the server file no longer matches the reported size, so
    // fetching stops rather than mixing versions.
    if (!in.ok() || data->size() != length) {
        *error = QStringLiteral("the file changed on the server during the download");
        return false;
    }
    return true;
}

QByteArray sha256(const QByteArray& data) {
    QByteArray out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       quint64(data.size()));
    return out;
}

// Hashes in 64 KiB reads without loading the file; a read error (got < 0) answers False instead of
// a partial digest.
bool fileSha256(const QString& path, qint64* size, QByteArray* sha) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    QByteArray buf(1 << 16, '\0');
    qint64 n = 0, got;
    while ((got = f.read(buf.data(), buf.size())) > 0) {
        crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(buf.constData()),
                                  quint64(got));
        n += got;
    }
    if (got < 0)
        return false;
    sha->resize(crypto_hash_sha256_BYTES);
    crypto_hash_sha256_final(&st, reinterpret_cast<unsigned char*>(sha->data()));
    *size = n;
    return true;
}

}  // namespace

bool QbFetchFile(TUserConnection* c, const QString& node, const QString& name, int timeout,
                 qint64 maxBytes, QByteArray* data, QString* error) {
    // The hashing calls need sodium_init; this failure answers False without setting error.
    if (sodium_init() < 0)
        return false;
    FileInfo info;
    QString why;
    if (!fileInfo(c, node, name, timeout, &info, &why)) {
        if (error)
            *error = why;
        return false;
    }
    if (info.size > maxBytes) {
        if (error)
            *error = QStringLiteral("%1 is too large").arg(name);
        return false;
    }
    QByteArray all;
    // With 1 MiB blocks, a 2.5 MiB file is fetched as 1, 1 and 0.5 MiB; the last length comes from
    // info.size - off.
    constexpr int kBlock = 1 << 20;
    for (qint64 off = 0; off < info.size; off += kBlock) {
        QByteArray block;
        if (!fetchBlock(c, node, name, off, int(std::min<qint64>(kBlock, info.size - off)), timeout,
                        &block, &why)) {
            if (error)
                *error = why;
            return false;
        }
        all += block;
    }
    // Hashed once at the end; data stays untouched on every failure.
    if (sha256(all) != info.sha) {
        if (error)
            *error = QStringLiteral("%1 does not match its checksum").arg(name);
        return false;
    }
    *data = std::move(all);
    return true;
}

TFileTransfer::TFileTransfer(QObject* parent) : QObject(parent) {}
TFileTransfer::~TFileTransfer() = default;

bool TFileTransfer::DownloadFile(const QString& remoteFile, const QString& localFile,
                                 int firstBlock) {
    if (busy_) {
        lastError_ = QStringLiteral("a download is already running");
        return false;
    }
    if (sodium_init() < 0)
        return false;
    // Out-of-range sizes are clamped, e.g. 100 becomes 512.
    const int blockSize = std::clamp(BlockSize, 512, 1 << 20);
    FileInfo info;
    if (!fileInfo(UserConnection, TargetNodeId, remoteFile, TaskTimeout, &info, &lastError_))
        return false;
    // Rounded up without adding first: a size near the top of qint64 would overflow.
    const qint64 blockCount = info.size / blockSize + (info.size % blockSize != 0);
    if (blockCount > INT_MAX) {
        lastError_ = QStringLiteral("the file is too large");
        return false;
    }
    const QString part = localFile + QStringLiteral(".part");
    QFile out(part);
    // firstBlock is limited to blockCount, then to the whole blocks already in the part file. For
    // example, firstBlock 10 with a 20000-byte part and 8192-byte blocks gives 2; without a part
    // file the download starts at 0.
    qint64 start = std::clamp<qint64>(firstBlock, 0, blockCount);
    if (start > 0 && out.exists())
        start = std::min(start, out.size() / blockSize);
    else
        start = 0;
    // Resizing to start * blockSize drops a trailing partial block, so writing resumes on a block
    // boundary; a fresh start truncates.
    if (!out.open(start > 0 ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate) ||
        !out.resize(start * blockSize) || !out.seek(start * blockSize)) {
        lastError_ = QStringLiteral("cannot write %1: %2").arg(part, out.errorString());
        return false;
    }

    // The blocks are fetched on a worker thread; this thread keeps its event loop turning and
    // receives the progress, then the end, in that order.
    busy_ = true;
    QEventLoop loop;
    // Locals captured by reference outlive the worker because join follows loop.exec; workerError
    // is read only after join.
    std::atomic<bool> failed{false};
    QString workerError;
    TUserConnection* conn = UserConnection;
    const QString node = TargetNodeId;
    const int timeout = TaskTimeout;
    // Guards the queued progress lambdas in case this object is deleted while the loop runs.
    QPointer<TFileTransfer> self(this);
    emit OnFileTransferProgress(this, int(blockCount), int(start));
    // conn, node and timeout are copies, so changes to the public fields during the download do
    // not reach the worker.
    std::thread worker([&, conn, node, timeout] {
        for (qint64 b = start; b < blockCount; ++b) {
            const qint64 offset = b * blockSize;
            QByteArray data;
            if (!fetchBlock(conn, node, remoteFile, offset,
                            int(std::min<qint64>(blockSize, info.size - offset)), timeout, &data,
                            &workerError) ||
                out.write(data) != data.size()) {
                // fetchBlock sets workerError on its own failures, so an empty message means the
                // local write failed.
                if (workerError.isEmpty())
                    workerError = QStringLiteral("cannot write %1").arg(part);
                failed = true;
                break;
            }
            const int done = int(b + 1);
            QMetaObject::invokeMethod(
                &loop,
                [self, blockCount, done] {
                    if (self)
                        emit self->OnFileTransferProgress(self.data(), int(blockCount), done);
                },
                Qt::QueuedConnection);
        }
        // Queued after every progress event, so all progress arrives before exec returns.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    busy_ = false;
    out.close();
    if (failed) {
        lastError_ = workerError;
        return false;
    }
    qint64 size = -1;
    QByteArray sha;
    // Rehashing the whole file also covers blocks kept from an earlier run; a mismatch deletes it
    // so no later resume reuses them.
    if (!fileSha256(part, &size, &sha) || size != info.size || sha != info.sha) {
        QFile::remove(part);
        lastError_ =
            QStringLiteral("%1 does not match the server's size and checksum").arg(remoteFile);
        return false;
    }
    // QFile::rename does not overwrite an existing target, so the old file goes first.
    if (QFile::exists(localFile) && !QFile::remove(localFile)) {
        lastError_ = QStringLiteral("cannot replace %1").arg(localFile);
        return false;
    }
    if (!QFile::rename(part, localFile)) {
        lastError_ = QStringLiteral("cannot move the download to %1").arg(localFile);
        return false;
    }
    lastError_.clear();
    return true;
}
