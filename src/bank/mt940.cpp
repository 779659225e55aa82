// MT940 as Polish banks write it: :61: lines for the entries and :86: with the
// "~NN" subfields (20-25 and 60-63 the title, 32-33 the other party's name, 38 its
// IBAN, 30+31 its bank and account), or free text where a bank gives no subfields.
#include "bank/statement.h"

#include <QMap>
#include <QRegularExpression>

namespace tarvalo::bank {
namespace {

// The tag is kept without its colons ("60F"), and the value keeps a line feed between joined
// lines, which the pattern for :61: relies on to end its first line.
struct Field {
    QString tag;
    QString value;
};

// The tagged fields of the text, continuation lines joined to their field.
std::vector<Field> fields_of(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const QRegularExpression tag(QStringLiteral("^:(\\d{2}[A-Z]?):(.*)$"));
    std::vector<Field> out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = tag.match(line);
        if (m.hasMatch()) {
            out.push_back({m.captured(1), m.captured(2)});
        } else if (!out.empty() && !line.startsWith(QLatin1Char('-')) && !line.startsWith(QLatin1Char('{'))) {
            // Lines before the first tag are dropped, and so are lines starting with "-" or "{",
            // which mark the message's end and its blocks.
            out.back().value += QLatin1Char('\n') + line;
        }
    }
    return out;
}

// "~20FV/1~21/2027~32Jan" as {20: "FV/1", 21: "/2027", 32: "Jan"}; empty without subfields.
QMap<int, QString> subfields_of(const QString &info) {
    QMap<int, QString> out;
    QString flat = info;
    // A bank may break a line in the middle of a subfield, so the pieces are put together with
    // nothing between them.
    flat.remove(QLatin1Char('\n'));
    for (const QChar sep : {QLatin1Char('~'), QLatin1Char('^'), QLatin1Char('<')}) {
        static const QRegularExpression digits(QStringLiteral("^\\d{2}"));
        const QStringList parts = flat.split(sep);
        // Three parts mean at least two separators, so free text with a single "~" in it is not
        // taken for subfields. The first separator that gives any subfield wins.
        if (parts.size() < 3) continue;
        for (int i = 1; i < parts.size(); ++i) {
            if (!digits.match(parts[i]).hasMatch()) continue;
            // A code that comes twice has its texts joined in the order of the file.
            out[parts[i].left(2).toInt()] += parts[i].mid(2);
        }
        if (!out.isEmpty()) return out;
    }
    return out;
}

// The order is that of `keys`, not of the file; absent and blank subfields leave no extra space.
QString joined(const QMap<int, QString> &sub, std::initializer_list<int> keys) {
    QStringList parts;
    for (int k : keys)
        if (sub.contains(k) && !sub[k].trimmed().isEmpty()) parts << sub[k].trimmed();
    return parts.join(QLatin1Char(' ')).simplified();
}

void apply_information(StatementEntry &e, const QString &info) {
    const QMap<int, QString> sub = subfields_of(info);
    // Free text becomes the title as a whole, and the other party stays empty.
    if (sub.isEmpty()) {
        e.title = QString(info).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
        return;
    }
    e.title = joined(sub, {20, 21, 22, 23, 24, 25, 26, 60, 61, 62, 63});
    e.counterparty = joined(sub, {32, 33});
    if (e.counterparty.isEmpty()) e.counterparty = joined(sub, {27, 28, 29});
    e.counterparty_account = sub.value(38).trimmed();
    // Subfield 30 alone names only a bank, so the pair is used only when 31 is there.
    if (e.counterparty_account.isEmpty() && sub.contains(31))
        e.counterparty_account = (sub.value(30) + sub.value(31)).trimmed();
}

}  // namespace

// The fields are read in file order and the order matters: a :60: sets the currency of the :61:
// lines after it, and an :86: describes the entry added last.
Statement read_mt940(const QString &text) {
    // :61: value date, optional entry date, direction, optional funds code,
    // amount, transaction type, customer reference and the bank's reference.
    static const QRegularExpression line61(QStringLiteral(
        "^(\\d{2})(\\d{2})(\\d{2})(\\d{4})?(R?[CD])([A-Z])?(\\d+,\\d{0,2})([NSF][A-Z0-9]{3})([^/\\n]*?)(?://([^\\n]*))?(?:\\n|$)"));
    Statement out;
    QString currency = QStringLiteral("PLN");
    // Set by an account or an entry line. A statement with an account and no entries is therefore
    // a valid, empty result, while text with neither is refused at the end.
    bool any = false;
    for (const Field &f : fields_of(text)) {
        if (f.tag == QLatin1String("25")) {
            any = true;
            if (out.account.isEmpty()) out.account = QString(f.value).remove(QLatin1Char('/')).simplified().remove(QLatin1Char(' '));
        } else if (f.tag.startsWith(QLatin1String("60"))) {
            // In "C270301PLN1234,56" the mark takes one character and the date six, so the
            // currency starts at index 7.
            currency = f.value.mid(7, 3);
        } else if (f.tag == QLatin1String("61")) {
            any = true;
            // "2703050306C1234,56NTRFNONREF//ABC1" gives value date 27-03-05, booking day 0306,
            // mark C, amount "1234,56", type NTRF, customer reference NONREF and bank reference
            // ABC1.
            const QRegularExpressionMatch m = line61.match(f.value);
            if (!m.hasMatch()) throw StatementError(QStringLiteral("Nieczytelny wiersz :61: wyciągu MT940: %1").arg(f.value.left(60)));
            StatementEntry e;
            const QDate value(2000 + m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            e.booked = value;
            if (!m.captured(4).isEmpty()) {
                // The booking day is given without its year: the one nearest the value date.
                QDate booked(value.year(), m.captured(4).left(2).toInt(), m.captured(4).mid(2).toInt());
                // Value date 2027-12-31 with booking day 0102 first gives 2027-01-02, 363 days
                // earlier, so it moves to 2028-01-02. The next line does the reverse for a value
                // date in January and a booking day in December.
                if (booked.isValid() && booked.daysTo(value) > 180) booked = booked.addYears(1);
                if (booked.isValid() && value.daysTo(booked) > 180) booked = booked.addYears(-1);
                if (booked.isValid()) e.booked = booked;
            }
            if (!e.booked.isValid()) throw StatementError(QStringLiteral("Błędna data w wierszu :61: %1").arg(f.value.left(60)));
            qint64 grosze = 0;
            if (!parse_grosze(m.captured(7), &grosze)) throw StatementError(QStringLiteral("Błędna kwota w wierszu :61:"));
            const QString mark = m.captured(5);
            // RD takes back a debit, so money comes in; RC takes back a credit and counts as a
            // debit.
            const bool credit = mark == QLatin1String("C") || mark == QLatin1String("RD");
            e.amount_grosze = credit ? grosze : -grosze;
            e.currency = currency;
            e.bank_ref = m.captured(10).trimmed();
            if (e.bank_ref.isEmpty()) {
                const QString customer = m.captured(9).trimmed();
                // NONREF is the standard's word for no reference. Kept as one, it would make
                // different entries look the same to the import.
                if (customer != QLatin1String("NONREF")) e.bank_ref = customer;
            }
            out.entries.push_back(std::move(e));
        } else if (f.tag == QLatin1String("86") && !out.entries.empty()) {
            apply_information(out.entries.back(), f.value);
        }
    }
    if (!any) throw StatementError(QStringLiteral("Plik nie jest wyciągiem MT940 ani camt.053."));
    return out;
}

}  // namespace tarvalo::bank
