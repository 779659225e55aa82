#pragma once
// A refusal to write a JPK file: the Polish text says what is wrong and where.
#include <QString>
#include <stdexcept>

namespace tarvalo {

class JpkError : public std::runtime_error {
public:
    explicit JpkError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

}  // namespace tarvalo
