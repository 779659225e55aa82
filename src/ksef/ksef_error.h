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
    explicit KsefTransportError(const QString &detail, bool too_large = false)
        : KsefError(QStringLiteral("Błąd połączenia z KSeF: ") + detail), detail_(detail), too_large_(too_large) {}
    const QString &detail() const { return detail_; }
    // The answer passed the size the client takes: the document, not the link, is at fault.
    bool too_large() const { return too_large_; }

private:
    QString detail_;
    bool too_large_ = false;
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

// KSeF refused the call for its rate limit (HTTP 429) for longer than the
// client waits by itself; `retry_after_s` is when it takes calls again.
class KsefRateLimitError : public KsefError {
public:
    KsefRateLimitError(const QString &message, int retry_after_s) : KsefError(message), retry_after_s_(retry_after_s) {}
    int retry_after_s() const { return retry_after_s_; }

private:
    int retry_after_s_;
};

}  // namespace tarvalo::ksef
