/*
 * Answers a rate query from a fixed table: the path is cut into currency and date range, the rows
 * inside the range are collected, and the reply is JSON or an error status. It keeps no state, so
 * equal requests get equal replies.
 */
#include "support/nbp_stand_in.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvalo::test {

namespace {
struct Table { const char *date; const char *no; double mid; };
// 2026-01-06 (Tuesday) is a holiday; 01-03/04 and 01-10/11 a weekend.
const Table kEurTables[] = {{"2026-01-02", "001/A/NBP/2026", 4.2101}, {"2026-01-05", "002/A/NBP/2026", 4.2202},
                            {"2026-01-07", "003/A/NBP/2026", 4.2303}, {"2026-01-08", "004/A/NBP/2026", 4.2404},
                            {"2026-01-09", "005/A/NBP/2026", 4.2505}};
}  // namespace

ScriptedReply nbp_stand_in(const ScriptedRequest &req) {
    // The leading slash makes part 0 empty, so in
    // /api/exchangerates/rates/A/EUR/2026-01-05/2026-01-07/ part 4 is the table, 5 the currency,
    // and 6 and 7 the dates. The trailing slash is optional, since eight parts are enough.
    const QList<QByteArray> parts = req.path().split('/');
    if (parts.size() < 8 || parts[4] != "A") return {400, "400 BadRequest - Błędny zakres", "text/plain", {}};
    const QDate from = QDate::fromString(QString::fromLatin1(parts[6]), Qt::ISODate);
    const QDate to = QDate::fromString(QString::fromLatin1(parts[7]), Qt::ISODate);
    QJsonArray rates;
    if (parts[5] == "EUR") {
        for (const Table &t : kEurTables) {
            const QDate d = QDate::fromString(QString::fromLatin1(t.date), Qt::ISODate);
            // Both ends are included: 2026-01-05 to 2026-01-07 yields tables 002 and 003, while
            // 2026-01-06 alone yields none and ends in the 404 below.
            if (d >= from && d <= to)
                rates.append(QJsonObject{{"no", t.no}, {"effectiveDate", t.date}, {"mid", t.mid}});
        }
    }
    if (rates.isEmpty()) return {404, "404 NotFound - Not Found - Brak danych", "text/plain", {}};
    const QJsonObject answer{{"table", "A"}, {"code", QString::fromLatin1(parts[5])}, {"rates", rates}};
    return ScriptedReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

}  // namespace tarvalo::test
