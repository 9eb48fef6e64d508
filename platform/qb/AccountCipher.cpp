// The account cipher: libsodium secretbox (XSalsa20-Poly1305), so a wrong key or an altered
// text is refused instead of deciphering into garbage.
#include <sodium.h>

#include <QByteArray>

#include "QbRoutines.h"

namespace {

// The function-local static runs sodium_init once; a negative result makes every later Encrypt and
// Decrypt answer false.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Separates this key from every other use of the same account key.
constexpr char kKeyContext[] = "rollcall.account";
// The context serves as the key of crypto_generichash, which needs at least
// crypto_generichash_KEYBYTES_MIN bytes, so the build stops if it is shortened below that.
static_assert(sizeof kKeyContext - 1 >= crypto_generichash_KEYBYTES_MIN);

// Hashes the UTF-8 account key, keyed by the context, into exactly crypto_secretbox_KEYBYTES
// bytes, so an account key of any length gives a secretbox key of the right size.
QByteArray deriveKey(const QString& key) {
    const QByteArray material = key.toUtf8();
    QByteArray derived(crypto_secretbox_KEYBYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(derived.data()), size_t(derived.size()),
                       reinterpret_cast<const unsigned char*>(material.constData()),
                       size_t(material.size()), reinterpret_cast<const unsigned char*>(kKeyContext),
                       sizeof kKeyContext - 1);
    return derived;
}

}  // namespace

bool Encrypt(const QString& plain, const QString& key, QString* hexText) {
    if (key.isEmpty() || !hexText || !sodiumReady())
        return false;
    const QByteArray message = plain.toUtf8();
    const QByteArray k = deriveKey(key);
    // Layout is nonce, then MAC, then ciphertext: a 5-byte UTF-8 text gives 24 + 16 + 5 = 45
    // bytes, written as 90 upper-case hex digits.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh random nonce on each call, so the same text enciphered twice gives different hex.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(k.constData()));
    *hexText = QString::fromLatin1(sealed.toHex().toUpper());
    return true;
}

bool Decrypt(const QString& hexText, const QString& key, QString* plain) {
    if (key.isEmpty() || !plain || !sodiumReady())
        return false;
    // toLatin1 turns characters beyond Latin-1 into '?', which the hex reader refuses.
    const QByteArray hex = hexText.toLatin1();
    // An odd count of hex digits cannot form whole bytes.
    if (hex.size() % 2 != 0)
        return false;
    QByteArray sealed(hex.size() / 2, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // No characters are ignored, so the whole text must be consumed and every byte filled; any
    // non-hex character fails here.
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(sealed.data()), size_t(sealed.size()),
                       hex.constData(), size_t(hex.size()), nullptr, &length, &end) != 0 ||
        end != hex.constData() + hex.size() || length != size_t(sealed.size()))
        return false;
    constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Too short to hold a nonce and a MAC; this also keeps the message size below from going
    // negative.
    if (sealed.size() < kOverhead)
        return false;
    const QByteArray k = deriveKey(key);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray message(sealed.size() - kOverhead, '\0');
    // The MAC is checked first, so a wrong key or altered text answers false and leaves *plain as
    // it was.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(k.constData())) != 0)
        return false;
    *plain = QString::fromUtf8(message);
    return true;
}
