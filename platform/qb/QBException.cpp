/*
 * Keeps a UTF-8 copy of the message so that what() can return a lasting pointer.
 */
#include "QBException.h"

EQBException::EQBException(QString message, QString className)
    : message_(std::move(message)), className_(std::move(className)), utf8_(message_.toUtf8()) {}

const char* EQBException::what() const noexcept {
    return utf8_.constData();
}
