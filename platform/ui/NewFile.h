#pragma once
// Files written into folders that other programs may write to as well (the QR export folder, the
// badge PDF folder). A file is only ever created, exclusively and never through a symbolic link,
// so a link planted under a name cannot send the bytes anywhere else.
#include <QByteArray>
#include <QString>

#include "RcuiExport.h"

enum class NewFileResult { Written, NameTaken, Failed };

// Creates the file (mode 0644 less the umask) and writes the bytes to it. NameTaken when anything
// is under the name already, a symbolic link included, dangling or not; Failed, with the reason,
// when it cannot be created or written (in Chinese, for a box). A file not written whole is
// removed.
RCUI_API NewFileResult WriteNewFile(const QString& path, const QByteArray& bytes, QString* error);

// Puts the bytes under the name, replacing what is there: written as a new hidden file in the
// same folder, then renamed over the name, so a symbolic link under the name is replaced itself
// and never written through. False, with the reason (in Chinese), when that fails; what was
// under the name then stays as it was.
RCUI_API bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error);

class QFileDevice;

// Why a file could not be opened, read or written, in Chinese for a box: what the folder shows
// (no such file, a folder, no permission, a full disk) rather than the system's English text.
// writing: the file was to be written, not read.
RCUI_API QString FileErrorReason(const QFileDevice& file, bool writing = false);
