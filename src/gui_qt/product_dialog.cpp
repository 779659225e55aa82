/*
 * Edits one product and keeps purchase price, markup, margin, net and gross in step while the user
 * types. Each edit reaches recalculate with a Trigger naming its source; the method derives the
 * other fields from it, with updating_ blocking re-entry and price_driver_ remembering a typed
 * markup or margin. The net or gross mode decides which price is editable and which one follows.
 * On saving, done checks the input and keeps the dialog open if it is faulty; after that the
 * caller collects the values with get_data.
 */
#include "gui_qt/product_dialog.h"

#include "database/database.h"
#include "gui_qt/utils/prompts.h"
#include "logic/money.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcProductDialog, "product_dialog")

namespace tarvalo::gui {

namespace {
// The rate is a fraction, 0.23 for 23%, and is used as such in the price formulas.
struct RateChoice {
    QString name;
    double rate;
};

// The configured VAT rates, or the usual four when none are configured.
std::vector<RateChoice> vat_rate_choices(bool *vat_payer) {
    std::vector<RateChoice> out;
    *vat_payer = true;
    // A database error is logged and does not stop the form from opening: what was read before it
    // is kept, and vat_payer stays true unless the configuration was read.
    try {
        Session s = get_db();
        // A rate stored without a value counts as 0.
        for (const VatRate &r : s.select<VatRate>()) out.push_back({r.name, r.rate.value_or(0.0)});
        if (const auto config = s.first<CompanyConfig>()) *vat_payer = config->is_vat_payer;
    } catch (const DatabaseError &e) {
        qCWarning(lcProductDialog).noquote() << "Nie można odczytać stawek VAT:" << e.message();
    }
    if (out.empty()) {
        out = {{QStringLiteral("23%"), 0.23}, {QStringLiteral("8%"), 0.08}, {QStringLiteral("5%"), 0.05},
               {QStringLiteral("0%"), 0.0}};
    }
    return out;
}

// A field's number for the recalculation: unreadable or empty counts as 0.
double lenient(const QLineEdit *edit) {
    bool ok = false;
    const double v = parse_amount(edit->text(), &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// The counterpart of lenient for saving: where a half-typed number may pass as 0 during typing,
// here it throws, naming the field and its text.
double strict(const QLineEdit *edit, const QString &label) {
    bool ok = false;
    const double v = parse_amount(edit->text(), &ok);
    if (!ok || !std::isfinite(v)) {
        throw std::invalid_argument(
            QStringLiteral("Niepoprawna liczba w polu \"%1\": %2").arg(label, edit->text()).toStdString());
    }
    return v;
}

QLineEdit *line(const QString &object_name, const QString &text = {}) {
    auto *e = new QLineEdit(text);
    e->setObjectName(object_name);
    return e;
}
}  // namespace

ProductDialog::ProductDialog(QWidget *parent, const std::optional<Product> &product) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dane towaru"));
    setModal(true);
    resize(500, 400);
    adding_ = !product.has_value();
    const Product p = product.value_or(Product{});
    // Kept because get_data returns this code when the GTU row is hidden.
    stored_gtu_ = p.gtu;

    bool vat_payer = true;
    const std::vector<RateChoice> rates = vat_rate_choices(&vat_payer);

    auto *layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);

    name_ = line(QStringLiteral("nameEdit"), p.name);
    form_->addRow(QStringLiteral("Nazwa:"), name_);
    sku_ = line(QStringLiteral("skuEdit"), p.sku);
    form_->addRow(QStringLiteral("SKU:"), sku_);
    pkwiu_ = line(QStringLiteral("pkwiuEdit"), p.pkwiu);
    form_->addRow(QStringLiteral("PKWiU (lub CN/PKOB):"), pkwiu_);

    gtu_ = new QComboBox;
    gtu_->setObjectName(QStringLiteral("gtuCombo"));
    gtu_->addItem(QStringLiteral("Brak"), QString());
    for (int i = 1; i <= 13; ++i) {
        const QString code = QStringLiteral("GTU_%1").arg(i, 2, 10, QLatin1Char('0'));
        gtu_->addItem(code, code);
    }
    // A code that is not among GTU_01 to GTU_13 falls back to "Brak" at index 0.
    const int gtu_index = gtu_->findData(p.gtu);
    gtu_->setCurrentIndex(p.gtu.isEmpty() || gtu_index < 0 ? 0 : gtu_index);
    form_->addRow(QStringLiteral("Kod GTU:"), gtu_);
    // Hidden for a company that is not a VAT payer; get_data tests this visibility to decide which
    // code to return.
    form_->setRowVisible(gtu_, vat_payer);

    unit_ = line(QStringLiteral("unitEdit"), adding_ ? QStringLiteral("szt.") : p.unit);
    form_->addRow(QStringLiteral("Jednostka:"), unit_);

    // An existing purchase price is shown with the shortest text that reads back as the same
    // number, so 1.2345 keeps its four decimals when the product is saved again.
    const double purchase = p.purchase_net_price.value_or(0.0);
    purchase_ = line(QStringLiteral("purchaseEdit"),
                     adding_ ? QStringLiteral("0.00") : QString::number(purchase, 'f', QLocale::FloatingPointShortest));
    form_->addRow(QStringLiteral("Cena Zakupu (Netto):"), purchase_);
    markup_ = line(QStringLiteral("markupEdit"), QStringLiteral("0.00"));
    markup_->setPlaceholderText(QStringLiteral("Narzut %"));
    form_->addRow(QStringLiteral("Narzut (%):"), markup_);
    margin_ = line(QStringLiteral("marginEdit"), QStringLiteral("0.00"));
    margin_->setPlaceholderText(QStringLiteral("Marża %"));
    form_->addRow(QStringLiteral("Marża (%):"), margin_);

    vat_ = new QComboBox;
    vat_->setObjectName(QStringLiteral("vatCombo"));
    for (const RateChoice &r : rates) vat_->addItem(r.name, r.rate);
    const double wanted = adding_ ? 0.23 : p.vat_rate.value_or(0.0);
    // The stored name first: "zw", "oo" and "np." share the fraction 0 with other rates.
    int rate_index = adding_ || p.vat_rate_name.isEmpty() ? -1 : vat_->findText(p.vat_rate_name);
    // Without a match by name the first rate of equal value is taken; the tolerance allows for
    // inexact binary fractions. A new product looks for 0.23 this way. If nothing fits, the first
    // entry is selected.
    for (int i = 0; rate_index < 0 && i < vat_->count(); ++i) {
        if (std::fabs(vat_->itemData(i).toDouble() - wanted) < 0.001) {
            rate_index = i;
            break;
        }
    }
    vat_->setCurrentIndex(std::max(rate_index, 0));
    form_->addRow(QStringLiteral("Stawka VAT:"), vat_);

    auto *modes = new QHBoxLayout;
    from_net_ = new QRadioButton(QStringLiteral("Od Netto"));
    from_net_->setObjectName(QStringLiteral("fromNetRadio"));
    from_gross_ = new QRadioButton(QStringLiteral("Od Brutto"));
    from_gross_->setObjectName(QStringLiteral("fromGrossRadio"));
    auto *group = new QButtonGroup(this);
    group->addButton(from_net_);
    group->addButton(from_gross_);
    (p.is_gross_mode ? from_gross_ : from_net_)->setChecked(true);
    modes->addWidget(from_net_);
    modes->addWidget(from_gross_);
    modes->addStretch();
    form_->addRow(QStringLiteral("Tryb wyliczania:"), modes);

    net_ = line(QStringLiteral("netEdit"), format_money(adding_ ? 0.0 : p.net_price));
    form_->addRow(QStringLiteral("Sprzedaż Netto:"), net_);
    gross_ = line(QStringLiteral("grossEdit"), format_money(adding_ ? 0.0 : p.gross_price.value_or(0.0)));
    form_->addRow(QStringLiteral("Sprzedaż Brutto:"), gross_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Zapisz"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // textEdited fires for the user's typing only, never for the form's own setText.
    connect(net_, &QLineEdit::textEdited, this, [this] { recalculate(Trigger::Net); });
    connect(gross_, &QLineEdit::textEdited, this, [this] { recalculate(Trigger::Gross); });
    connect(purchase_, &QLineEdit::textEdited, this, [this] { recalculate(Trigger::Purchase); });
    connect(markup_, &QLineEdit::textEdited, this, [this] { recalculate(Trigger::Markup); });
    connect(margin_, &QLineEdit::textEdited, this, [this] { recalculate(Trigger::Margin); });
    connect(vat_, &QComboBox::currentIndexChanged, this, [this] { recalculate(Trigger::Rate); });
    // The two radio buttons exclude each other, so listening to one catches both directions. The
    // fields are switched first, then the price that now follows is derived from the one that now
    // leads.
    connect(from_gross_, &QRadioButton::toggled, this, [this] {
        apply_mode();
        recalculate(Trigger::Rate);
    });

    // Runs last, when all the fields exist. For an existing product this rewrites the price that
    // does not lead: gross from net in net mode, net from gross in gross mode. Markup and margin,
    // which start at 0.00, are filled in from the prices.
    apply_mode();
    recalculate(Trigger::Rate);
    recalculate(Trigger::Initial);
}

bool ProductDialog::gross_mode() const { return from_gross_->isChecked(); }

double ProductDialog::selected_rate() const { return vat_->currentData().toDouble(); }

// A read-only field emits no textEdited, so Trigger::Net comes from typing in net mode and
// Trigger::Gross from typing in gross mode.
void ProductDialog::apply_mode() {
    net_->setReadOnly(gross_mode());
    gross_->setReadOnly(!gross_mode());
}

// Works in three steps: find what drives the change, derive net and gross from it, then refresh
// markup and margin. The locals net and gross carry the computed values on, so later steps don't
// depend on the formatted text in the fields.
void ProductDialog::recalculate(Trigger requested) {
    if (updating_) return;
    updating_ = true;
    auto write = [](QLineEdit *edit, double value) { edit->setText(format_money(value)); };

    const double purchase = lenient(purchase_);
    if (requested == Trigger::Markup || requested == Trigger::Margin) price_driver_ = requested;
    else if (requested == Trigger::Net || requested == Trigger::Gross) price_driver_ = Trigger::Initial;
    const bool driven = price_driver_ == Trigger::Markup || price_driver_ == Trigger::Margin;
    // A rate change replays the typed markup or margin. With purchase 100, markup 50 and gross
    // mode, going from 23% to 8% keeps net at 150 and moves gross from 184.50 to 162; a plain rate
    // change would hold gross and move net instead.
    const Trigger trigger = requested == Trigger::Rate && driven && purchase > 0 ? price_driver_ : requested;

    const double rate = selected_rate();
    double net = lenient(net_);
    double gross = lenient(gross_);
    bool net_changed = trigger == Trigger::Net;
    bool markup_edited = false;
    bool margin_edited = false;

    if (trigger == Trigger::Purchase) {
        // isModified is set by typing and reset by setText. For a new product, net therefore
        // follows the purchase price key by key: "1" gives 1, then "12" gives 12, although net is
        // no longer zero by then.
        const bool untouched = adding_ && !net_->isModified() && !gross_->isModified();
        if ((net == 0.0 && gross == 0.0) || untouched) {
            net = purchase;
            write(net_, net);
            net_changed = true;
        }
    } else if (trigger == Trigger::Markup && purchase > 0) {
        // Markup is a share of the purchase price: 80 with 25% gives 100.
        net = purchase * (1 + lenient(markup_) / 100);
        write(net_, net);
        net_changed = markup_edited = true;
    } else if (trigger == Trigger::Margin && purchase > 0) {
        const double margin = lenient(margin_);
        // Margin is a share of the sales price: 80 with 20% gives 80 / 0.8 = 100. At 100% the
        // divisor would be zero and above that negative, so such input moves no price, and the
        // last step writes the margin of the current price back into the field.
        if (margin < 100) {
            net = purchase / (1 - margin / 100);
            write(net_, net);
            net_changed = margin_edited = true;
        }
    }

    if (!gross_mode()) {
        if (net_changed || trigger == Trigger::Rate || trigger == Trigger::Purchase || trigger == Trigger::Initial) {
            gross = net * (1 + rate);
            write(gross_, gross);
        }
    } else if (trigger == Trigger::Gross || trigger == Trigger::Rate) {
        net = gross / (1 + rate);
        write(net_, net);
    } else if (net_changed) {
        // A price derived from purchase, markup or margin moves net; gross must
        // follow or the stored pair would contradict the rate.
        gross = net * (1 + rate);
        write(gross_, gross);
    }

    // The field being typed in is not rewritten, since that would replace the user's text in
    // mid-entry; the other percentage follows. In the remaining cases both are computed: purchase
    // 80 and net 100 give markup 25 and margin 20, and a zero divisor gives 0.
    if (markup_edited) {
        if (net > 0) write(margin_, (net - purchase) / net * 100);
    } else if (margin_edited) {
        if (purchase > 0) write(markup_, (net - purchase) / purchase * 100);
    } else {
        write(markup_, purchase > 0 ? (net - purchase) / purchase * 100 : 0.0);
        write(margin_, net > 0 ? (net - purchase) / net * 100 : 0.0);
    }
    updating_ = false;
}

QVariantMap ProductDialog::get_data() const {
    // "Brak" carries a null string, which is turned into an empty one before it goes into the map.
    const QString gtu = form_->isRowVisible(gtu_) ? gtu_->currentData().toString() : stored_gtu_;
    return {{"name", name_->text()},
            {"sku", sku_->text()},
            {"pkwiu", pkwiu_->text()},
            {"gtu", gtu.isNull() ? QString(QLatin1String("")) : gtu},
            {"unit", unit_->text()},
            {"purchase_net_price", strict(purchase_, QStringLiteral("Cena Zakupu (Netto):"))},
            {"vat_rate", selected_rate()},
            {"vat_rate_name", vat_->currentText()},
            {"net_price", strict(net_, QStringLiteral("Sprzedaż Netto:"))},
            {"gross_price", strict(gross_, QStringLiteral("Sprzedaż Brutto:"))},
            {"is_gross_mode", gross_mode()}};
}

// accept and reject both end here, and cancelling skips the checks. Returning without calling
// QDialog::done is what keeps the form open.
void ProductDialog::done(int result) {
    if (result == QDialog::Accepted) {
        QLineEdit *fault = nullptr;
        QString why;
        if (name_->text().trimmed().isEmpty()) {
            fault = name_;
            why = QStringLiteral("Podaj nazwę towaru.");
        }
        for (QLineEdit *price : {purchase_, net_, gross_}) {
            bool ok = false;
            const double v = parse_amount(price->text(), &ok);
            // Once a fault is found the later fields are passed over, so the user sees one
            // message, for the first fault in the order name, purchase, net, gross. Numbers that
            // parse but are not finite are refused as well, as in strict.
            if (fault || (ok && std::isfinite(v))) continue;
            fault = price;
            why = QStringLiteral("Niepoprawna liczba: „%1”. Wpisz kwotę, np. 12,50.").arg(price->text());
        }
        if (fault) {
            prompts().warning(this, QStringLiteral("Błąd zapisu"), why);
            fault->setFocus();
            return;
        }
    }
    QDialog::done(result);
}

}  // namespace tarvalo::gui
