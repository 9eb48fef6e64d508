#pragma once
#include <QString>
#include <exception>

#include "QbExport.h"

// Errors raised by the platform layer. Each carries a class name, as the application's default
// error report and the client log name exceptions by class ("[EDatabaseError]-...").
class QB_API EQBException : public std::exception {
public:
    explicit EQBException(QString message, QString className = QStringLiteral("Exception"));
    const char* what() const noexcept override;
    const QString& Message() const { return message_; }
    const QString& ClassName() const { return className_; }

private:
    QString message_;
    QString className_;
    QByteArray utf8_;
};

// A dataset or database fault: unknown field, closed dataset, refused statement.
class QB_API EDatabaseError : public EQBException {
public:
    explicit EDatabaseError(QString message)
        : EQBException(std::move(message), QStringLiteral("EDatabaseError")) {}
};

// An operating-system fault, carrying the system's own error text.
class QB_API EOSError : public EQBException {
public:
    explicit EOSError(QString message)
        : EQBException(std::move(message), QStringLiteral("EOSError")) {}
};
