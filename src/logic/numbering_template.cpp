#include "logic/numbering_template.h"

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
        t.replace(QLatin1Char('/') + month, QString());
        t.remove(month);
    }
    // One pass, left to right: "///" becomes "//".
    t.replace(QStringLiteral("//"), QStringLiteral("/"));
    t.replace(QStringLiteral("--"), QStringLiteral("-"));
    while (t.startsWith(QLatin1Char('/'))) t.remove(0, 1);
    while (t.endsWith(QLatin1Char('/'))) t.chop(1);
    return t;
}

}  // namespace tarvalo
