#pragma once
#include <QChar>
#include <QString>

#include "QbExport.h"

// Pinyin initials of a text: one lower-case letter per non-ASCII character, the initial of its
// first Mandarin reading. ASCII characters (letters, digits, blanks, punctuation) contribute
// nothing; a non-ASCII character without a reading (full-width punctuation, Latin letters with
// accents, symbols) contributes defaultChar, or nothing when defaultChar is null. A character
// outside the BMP counts as one character.
QB_API QString GetHeadPYs(const QString& text, QChar defaultChar = QChar());

// The account cipher. The plain text is sealed with XSalsa20-Poly1305 under a key derived from
// the account key (BLAKE2b), a fresh random nonce in front; the result is upper-case hex.
// Encrypt answers False (hexText untouched) for an empty key. Decrypt answers False (plain
// untouched) for an empty key and for text that is not hex, too short, or does not open under
// the key (wrong key, altered or forged text). Lower-case hex is accepted.
QB_API bool Encrypt(const QString& plain, const QString& key, QString* hexText);
QB_API bool Decrypt(const QString& hexText, const QString& key, QString* plain);

// The version marker that the build embeds in every program and module file (a tag followed
// by four dotted numbers), read by scanning the file, never loading it. "0.0.0.0" when the
// file is missing, unreadable or holds no valid marker.
QB_API QString GetFileVersion(const QString& path);
// The binary interface number that the same marker names (ModuleInterface.h), read the same way;
// -1 when the file has no marker or a marker that names none (a file of an earlier build).
// version, when given, receives what GetFileVersion answers.
QB_API int GetFileInterface(const QString& path, QString* version = nullptr);

// The program's temporary folder, with a trailing "/": a folder of the user's own in the system's
// temporary folder ("rollcall-<uid>", mode 0700, owned by the user; when that name is taken by
// anything else, a fresh folder for this process). Empty when none can be made.
QB_API QString GetWinTempDir();
