/*
 * Rewrites numbering templates between monthly and yearly form and checks that a template can
 * number invoices. Both functions work on plain text and keep no state. The rewrite does not check
 * its result, so validity is a separate call to numbering_template_problem.
 */
#include "logic/numbering_template.h"

#include <QRegularExpression>

namespace tarvalo {

QString template_for_period(const QString &template_text, PeriodType period) {
    const QString month = QStringLiteral("{miesiac}");
    const QString year = QStringLiteral("{rok}");
    QString t = template_text;
    if (period == PeriodType::MONTHLY) {
        if (!t.contains(month)) {
            if (t.contains(year)) t.replace(year, month + QLatin1Char('/') + year);
            else t += QLatin1Char('/') + month;
        }
    } else {
        // The separator that came with the month goes with it, so the change undoes the one to monthly.
        t.replace(month + QLatin1Char('/'), QString());
        // Catches a month with no slash after it, as in "{nr}/{miesiac}", which becomes "{nr}".
        t.replace(QLatin1Char('/') + month, QString());
        t.remove(month);
    }
    // One pass, left to right: "///" becomes "//".
    t.replace(QStringLiteral("//"), QStringLiteral("/"));
    // "{nr}-{miesiac}-{rok}" has lost only its month by now and stands as "{nr}--{rok}"; this
    // gives "{nr}-{rok}".
    t.replace(QStringLiteral("--"), QStringLiteral("-"));
    while (t.startsWith(QLatin1Char('/'))) t.remove(0, 1);
    while (t.endsWith(QLatin1Char('/'))) t.chop(1);
    return t;
}

QString numbering_template_problem(const QString &template_text) {
    static const QStringList known{QStringLiteral("{nr}"), QStringLiteral("{rok}"), QStringLiteral("{miesiac}"),
                                   QStringLiteral("{mm}")};
    static const QRegularExpression placeholder(QStringLiteral("\\{[^{}]*\\}"));
    // Matches are taken from template_text while known tokens are cut from this copy, so the
    // iteration is undisturbed. "{{nr}}" leaves "{}" here, which the brace test below refuses.
    QString rest = template_text;
    for (auto it = placeholder.globalMatch(template_text); it.hasNext();) {
        const QString token = it.next().captured();
        if (!known.contains(token)) {
            return QStringLiteral("Wzorzec „%1” zawiera nieznany znacznik %2. Dozwolone znaczniki: {nr}, {rok}, "
                                  "{miesiac}, {mm}.")
                .arg(template_text, token);
        }
        rest.replace(token, QString());
    }
    if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
        return QStringLiteral("Wzorzec „%1” ma nawias klamrowy poza znacznikiem (np. {nr}).").arg(template_text);
    // "{nr}/{nr}" passes both earlier checks and is stopped here.
    if (template_text.count(QLatin1String("{nr}")) != 1) {
        return QStringLiteral("Wzorzec „%1” musi zawierać dokładnie jeden znacznik {nr} (numer kolejny); bez niego "
                              "faktury okresu dostałyby ten sam numer.")
            .arg(template_text);
    }
    return {};
}

}  // namespace tarvalo
