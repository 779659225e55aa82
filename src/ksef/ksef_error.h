#pragma once
// Failures of KSeF calls. The message is the Polish text shown to the user; it
// carries the HTTP status and KSeF's own answer where there was one.
#include <QString>
#include <stdexcept>

namespace tarvalo::ksef {

class KsefError : public std::runtime_error {
public:
    explicit KsefError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// No HTTP answer at all: refused, dropped, timed out. `detail` is the cause alone.
class KsefTransportError : public KsefError {
public:
    explicit KsefTransportError(const QString &detail)
        : KsefError(QStringLiteral("Błąd połączenia z KSeF: ") + detail), detail_(detail) {}
    const QString &detail() const { return detail_; }

private:
    QString detail_;
};

// KSeF answered with a status the call does not accept.
class KsefHttpError : public KsefError {
public:
    KsefHttpError(const QString &message, int status, const QString &response_text)
        : KsefError(message), status_(status), response_text_(response_text) {}
    int status() const { return status_; }
    const QString &response_text() const { return response_text_; }

private:
    int status_;
    QString response_text_;
};

}  // namespace tarvalo::ksef
