#pragma once
// The VAT register of one month as the JPK_V7 file carries it: one row per
// sales document and per purchase document, with the column sums the
// declaration and the control totals are made of.
#include "database/session.h"

#include <QDate>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tarvalo {

// How a row refers to KSeF: a production number, an offline invoice still
// waiting for its number, an invoice issued outside KSeF, or no invoice at all.
enum class KsefMark { Number, Offline, OutsideKsef, NotInvoice };

struct JpkParty {
    QString country;  // "PL" when unknown
    QString nip;      // "BRAK" when unknown
    QString name;     // "Brak" when unknown
};

struct SalesRow {
    JpkParty buyer;
    QString number;
    QDate issued;
    std::optional<QDate> sold;  // only when it differs from the issue date
    KsefMark mark = KsefMark::OutsideKsef;
    QString ksef_number;
    bool fp = false;
    QStringList gtu;         // "GTU_01".. in ascending order
    QStringList procedures;  // in the schema's order
    std::vector<std::pair<QString, double>> fields;  // "K_19" -> amount as written, in the schema's order
    std::optional<double> margin_gross;
};

struct PurchaseRow {
    JpkParty supplier;
    QString number;
    QDate purchased;
    QDate received;
    KsefMark mark = KsefMark::OutsideKsef;
    QString ksef_number;
    double net = 0.0;  // K_42, as written
    double vat = 0.0;  // K_43, as written
};

struct V7Register {
    std::vector<SalesRow> sales;
    std::vector<PurchaseRow> purchases;
    // Column sums of the written amounts, FP rows included ("K_19" -> sum).
    std::map<QString, double> columns;
    double tax_due = 0.0;    // PodatekNalezny: output tax without the FP rows
    double input_tax = 0.0;  // PodatekNaliczony
};

// Reads the month's register. Throws JpkError for a document that cannot be
// reported (a rate without a field, a foreign currency without a rate).
V7Register build_v7_register(Session &s, int year, int month);

// A KSeF number of the production environment, as the register may carry it;
// empty for anything else.
QString production_ksef_number(const QString &number, const QString &environment);

}  // namespace tarvalo
