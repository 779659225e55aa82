#pragma once
// tarvalo-cli: each command lives in its own file and registers itself here.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tarvalo::cli {

// Exit code 2: the command line itself is wrong.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

// Exit code 1: the work failed; the message is Polish.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

// Splits a command's arguments into options (--name VALUE, --flag) and
// positional words. A word after "--" is always positional; so is a word that
// starts with a minus followed by a digit ("-12,50"), which is an amount.
class Args {
public:
    Args(const QStringList &args, const QStringList &value_options, const QStringList &flag_options = {});
    std::optional<QString> option(const QString &name) const;
    QString required(const QString &name) const;  // throws UsageError when absent
    bool flag(const QString &name) const;
    const QStringList &positional() const { return positional_; }
    QString positional_at(int i, const QString &what) const;  // throws UsageError when absent
    void expect_positional(int min, int max) const;

private:
    QHash<QString, QString> options_;
    QStringList flags_;
    QStringList positional_;
};

struct Context {
    QTextStream &out;
    QTextStream &err;
};

struct Command {
    QString name;
    QString usage;  // one line shown by --help
    std::function<int(Context &, const QStringList &)> run;
};

void register_command(const Command &c);
const Command *find_command(const QString &name);
QList<Command> all_commands();

struct Registrar {
    explicit Registrar(const Command &c) { register_command(c); }
};

}  // namespace tarvalo::cli
