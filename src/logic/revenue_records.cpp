/*
 * Writes the revenue result records as compact JSON with members in a chosen order. Single values
 * are encoded by Qt, which takes care of escaping and number format, while objects are put
 * together as text so that nothing sorts their members. Each to_json builds its inner objects
 * first and then inserts the finished texts into the outer one through Members.
 */
#include "logic/revenue_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>

namespace tarvalo {

// The text serves as a key, so equal rates must give equal texts: 0.23 gives "0.23", 1 gives "1"
// and then "1.0".
QString rate_key(double rate) {
    // Fixed notation: the shortest 'g' form would write 0.0005 as "5e-04".
    QString text = QString::number(rate, 'f', QLocale::FloatingPointShortest);
    // The tests for "n" and "i" keep "nan" and "inf" from getting a ".0" appended.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('n')) && !text.contains(QLatin1Char('i'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

namespace {
QString encode(const QJsonValue &v) {
    // QJsonDocument writes only arrays and objects: wrap the value and strip the brackets.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // The text "a" is written as ["a"] and loses its first and last byte, which leaves "a" with
    // its quotes. A number that is not finite comes out as null, as JSON has no form for it.
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// Members added in order; values are plain JSON values or JSON texts.
class Members {
public:
    // Encodes the value and hands it to text(), so both kinds of member share one list and keep
    // the order of the calls.
    Members &add(const QString &key, const QJsonValue &value) { return text(key, encode(value)); }
    // The text goes into the output unchanged: it must be complete, valid JSON, such as the result
    // of done(). A plain string belongs in add(), which quotes and escapes it.
    Members &text(const QString &key, const QString &json) {
        members_.emplace_back(key, json);
        return *this;
    }
    QString done() const { return json_object_text(members_); }

private:
    std::vector<std::pair<QString, QString>> members_;
};

QString net_gross_vat(double net, double gross, double vat) {
    return Members().add(QStringLiteral("net"), net).add(QStringLiteral("gross"), gross).add(QStringLiteral("vat"), vat).done();
}
}  // namespace

// Keys are encoded here, so callers pass them raw; values are not touched. Duplicate keys are all
// written, and an empty list gives "{}".
QString json_object_text(const std::vector<std::pair<QString, QString>> &members) {
    QStringList parts;
    for (const auto &[key, json] : members) parts << encode(key) + QLatin1Char(':') + json;
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The details are joined by hand because a QJsonArray would need QJsonObject elements, which would
// lose the member order. Without details the array is "[]".
QString to_json(const MonthlySummary &s) {
    QStringList details;
    for (const auto &d : s.details) {
        details << Members()
                       .add(QStringLiteral("rate"), d.rate)
                       .add(QStringLiteral("revenue"), d.revenue)
                       .add(QStringLiteral("tax_calculated"), d.tax_calculated)
                       .add(QStringLiteral("tax_due"), static_cast<qint64>(d.tax_due))
                       .done();
    }
    return Members()
        .add(QStringLiteral("total_revenue"), s.total_revenue)
        .add(QStringLiteral("total_tax_rounded"), static_cast<qint64>(s.total_tax_rounded))
        .text(QStringLiteral("details"), QLatin1Char('[') + details.join(QLatin1Char(',')) + QLatin1Char(']'))
        .done();
}

QString to_json(const YtdTaxSummary &s) {
    Members details;
    // The map runs by ascending number, and each rate becomes a text key only here, so members
    // follow the numeric order of the rates.
    for (const auto &[rate, tax] : s.details) details.add(rate_key(rate), tax);
    return Members()
        .add(QStringLiteral("total_revenue"), s.total_revenue)
        .add(QStringLiteral("total_tax_exact"), s.total_tax_exact)
        .add(QStringLiteral("total_tax_rounded"), static_cast<qint64>(s.total_tax_rounded))
        .text(QStringLiteral("details"), details.done())
        .done();
}

QString to_json(const SalesStats &s) {
    Members rates;
    // The keys are texts already and come in the map's text order, so "0.05" stands before "0.23"
    // and "Inne" after the digits.
    for (const auto &[key, t] : s.rates) rates.text(key, net_gross_vat(t.net, t.gross, t.vat));
    return Members()
        .add(QStringLiteral("net"), s.net)
        .add(QStringLiteral("gross"), s.gross)
        .add(QStringLiteral("vat"), s.vat)
        .text(QStringLiteral("rates"), rates.done())
        .done();
}

QString to_json(const VatRegisterSummary &s) {
    Members breakdown;
    // The breakdown is a vector, so the buckets are written in the order in which they were filled
    // in.
    for (const auto &[key, b] : s.sales.breakdown) {
        breakdown.text(key, Members().add(QStringLiteral("net"), b.net).add(QStringLiteral("vat"), b.vat).done());
    }
    const QString sales = Members()
                              .add(QStringLiteral("net"), s.sales.net)
                              .add(QStringLiteral("vat"), s.sales.vat)
                              .add(QStringLiteral("gross"), s.sales.gross)
                              .text(QStringLiteral("breakdown"), breakdown.done())
                              .done();
    const QString purchases = Members()
                                  .add(QStringLiteral("net"), s.purchases.net)
                                  .add(QStringLiteral("vat"), s.purchases.vat)
                                  .add(QStringLiteral("gross"), s.purchases.gross)
                                  .done();
    return Members()
        .text(QStringLiteral("sales"), sales)
        .text(QStringLiteral("purchases"), purchases)
        .text(QStringLiteral("balance"), Members().add(QStringLiteral("vat_due"), s.balance.vat_due).done())
        .done();
}

QString to_json(const VatLimitStatus &s) {
    Members o;
    o.add(QStringLiteral("status"), s.status).add(QStringLiteral("message"), s.message);
    // An absent amount leaves its member out instead of writing null, so a reader must test
    // whether the member exists.
    if (s.current) o.add(QStringLiteral("current"), *s.current);
    if (s.limit) o.add(QStringLiteral("limit"), *s.limit);
    return o.done();
}

}  // namespace tarvalo
