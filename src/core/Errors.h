#pragma once

#include <QString>
#include <exception>
#include <string>

// The platform's own errors, passed through with their own message:
// file-system failures and POSIX errors of programs that cannot be started.
class PlatformError : public std::exception {
public:
    explicit PlatformError(QString message, int posixCode = 0)
        : m_message(std::move(message)), m_utf8(m_message.toStdString()), m_code(posixCode) {}

    // The POSIX error for `code`, with the system's wording.
    static PlatformError posix(int code);

    const QString &message() const { return m_message; }
    int posixCode() const { return m_code; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
    int m_code;
};

// Thrown when the conversion task has been cancelled (the stop token was
// triggered). The driver maps it to ConversionFailure::cancelled.
class CancellationError : public std::exception {
public:
    const char *what() const noexcept override { return "The operation was cancelled."; }
};

// The user-facing message of any error caught at a boundary.
QString errorMessage(const std::exception &error);
