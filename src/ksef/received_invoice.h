#pragma once
// What a downloaded FA(3) document says, read into plain values before any of
// it reaches the database. Elements are matched by their local names, so the
// namespace (or its absence) does not matter.
#include "database/enums.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace tarvalo::ksef {

// KSeF takes documents of at most 3 MB (with attachments); anything larger is
// not an invoice it could have sent us.
inline constexpr qsizetype kMaxReceivedDocumentBytes = 3000000;

struct ReceivedParty {
    QString nip;  // digits only; empty when the party has none
    QString name;
    QString address, city, postal_code, country_code;
    bool is_person = false;
};

struct ReceivedLine {
    QString name;
    double quantity = 1.0;
    QString unit;
    double net_price = 0.0;
    double vat_rate = 0.0;
    QString vat_rate_name;  // the rate class when it is not a plain percentage ("zw", "np I", "0 WDT", ...)
    double gross_value = 0.0;
    QString description_key, description_value;
};

struct ReceivedInvoice {
    QString number;  // P_2, may be empty
    QString place_of_issue;
    QDate date_issue, date_sale;
    QString kind;  // RodzajFaktury as written
    InvoiceType type = InvoiceType::VAT;
    bool is_correction = false;
    bool is_simplified = false;
    QString corrected_ksef_number, corrected_number, correction_reason;
    QString currency;
    // Złoty per unit of another currency, from the lines' KursWaluty (weighted
    // by their net where they differ) or from the PLN VAT (P_14_xW) over the VAT.
    std::optional<double> currency_rate;
    QDate period_start, period_end;  // OkresFa
    ReceivedParty seller, buyer;
    std::optional<double> gross;  // P_15
    double net = 0.0;             // every P_13_x, or P_15 less every P_14_x
    bool is_cash_accounting = false, is_self_billing = false, is_reverse_charge = false, is_split_payment = false;
    bool is_exempt = false;
    QString exemption_basis_type, exemption_basis;
    bool is_fp = false, is_tp = false, is_triangular = false;
    QString margin_procedure_type;  // "TURYSTYKA", "UZYWANE", "DZIELA", "ANTYKI"; empty: no margin scheme
    // The first new means of transport supplied within the Community, when there is one.
    bool is_new_transport_intra = false;
    std::optional<int> new_vehicle_line;
    QDate new_vehicle_first_use;
    QString new_vehicle_kind, new_vehicle_usage, new_vehicle_number;
    bool new_vehicle_art_42_5 = false;
    QDate payment_deadline;
    QString bank_account;
    QString footer;
    std::vector<ReceivedLine> lines;  // a line of the state before a correction has negative amounts
};

// The rate of a line's P_12: a plain percentage gives the fraction and no
// name; "zw", "oo", "np I", "np II" and "0 KR"/"0 WDT"/"0 EX" are 0 with the
// class kept as the name.
std::pair<double, QString> received_rate(const QString &p_12);

// Throws KsefError for a document that is not well-formed XML, too large,
// carries a DTD or is not an FA invoice.
ReceivedInvoice read_received_invoice(const QByteArray &document);

}  // namespace tarvalo::ksef
