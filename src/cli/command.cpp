/*
 * Keeps the table of commands and splits a command's words into options, flags and positional
 * arguments. Commands come in through register_command, which Registrar constants call during
 * static initialisation, and find_command and all_commands read the same map. Args does all its
 * parsing in the constructor, where unknown options are refused; its other methods only look up
 * the result and throw UsageError when a count or a required item is wrong.
 */
#include "cli/command.h"

#include <QHash>
#include <QMap>

namespace tarvalo::cli {

namespace {
QMap<QString, Command> &registry() {
    // Built on first use, so registrations from other source files work in whatever order their
    // static objects are initialised. The map is sorted, which gives all_commands its order by
    // name.
    static QMap<QString, Command> r;
    return r;
}

bool looks_like_number(const QString &w) {
    // Looks at the second character only: "-12,50" and "-,5" count as numbers, "-o" does not.
    return w.size() > 1 && w[0] == QLatin1Char('-') && (w[1].isDigit() || w[1] == QLatin1Char(',') || w[1] == QLatin1Char('.'));
}
}  // namespace

void register_command(const Command &c) { registry().insert(c.name, c); }

const Command *find_command(const QString &name) {
    // The pointer returned below leads to the entry inside the registry, not to a copy.
    auto it = registry().constFind(name);
    return it == registry().constEnd() ? nullptr : &it.value();
}

QList<Command> all_commands() { return registry().values(); }

Args::Args(const QStringList &args, const QStringList &value_options, const QStringList &flag_options) {
    bool only_positional = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (only_positional || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-") || looks_like_number(a)) {
            positional_ << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            only_positional = true;
            continue;
        }
        QString name = a;
        QString value;
        bool has_value = false;
        const int eq = a.indexOf(QLatin1Char('='));
        // Only long options can carry a value after the equals sign: "--year=2024" splits into
        // "--year" and "2024", while "-o=x" is looked up whole.
        if (a.startsWith(QLatin1String("--")) && eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
            has_value = true;
        }
        if (value_options.contains(name)) {
            if (!has_value) {
                if (i + 1 >= args.size()) throw UsageError(QStringLiteral("Opcja %1 wymaga wartości").arg(name));
                // Taken whatever it starts with, and skipped by the loop.
                value = args[++i];
            }
            options_.insert(name, value);
        } else if (flag_options.contains(name) && !has_value) {
            flags_ << name;
        } else {
            // A flag with a value, such as "--all=1", ends here too.
            throw UsageError(QStringLiteral("Nieznana opcja: %1").arg(a));
        }
    }
}

std::optional<QString> Args::option(const QString &name) const {
    auto it = options_.constFind(name);
    if (it == options_.constEnd()) return std::nullopt;
    return *it;
}

QString Args::required(const QString &name) const {
    auto v = option(name);
    if (!v) throw UsageError(QStringLiteral("Brak wymaganej opcji %1").arg(name));
    return *v;
}

bool Args::flag(const QString &name) const { return flags_.contains(name); }

QString Args::positional_at(int i, const QString &what) const {
    if (i >= positional_.size()) throw UsageError(QStringLiteral("Brak argumentu: %1").arg(what));
    return positional_[i];
}

void Args::expect_positional(int min, int max) const {
    if (positional_.size() < min) throw UsageError(QStringLiteral("Za mało argumentów"));
    // A negative max means no upper limit.
    if (max >= 0 && positional_.size() > max) throw UsageError(QStringLiteral("Za dużo argumentów"));
}

}  // namespace tarvalo::cli
