/*
 * Carries the new-vehicle details between the editor's draft and the invoice record, and refuses a
 * draft whose details are incomplete. The check has to run before storing, because storing copies
 * the values without testing them. Loading is the reverse of storing, except that it fills in a
 * line number and keeps the draft's kind where the invoice has none.
 */
#include "invoicing/new_vehicle.h"

#include "invoicing/invoice_save.h"
#include "logic/text_utils.h"

namespace tarvalo {

namespace {
InvoiceSaveError refusal(const QString &text, DraftField field) {
    InvoiceSaveError e(QStringLiteral("Nowy środek transportu"), text, field);
    e.as_warning();
    return e;
}
}  // namespace

void check_new_vehicle(const InvoiceDraft &d) {
    const DraftNewVehicle &v = d.new_vehicle;
    if (!v.on) return;
    int lines = 0;
    for (const DraftItem &item : d.items) lines += sanitize_text(item.name).isEmpty() ? 0 : 1;
    if (v.line < 1 || v.line > lines) {
        throw refusal(QStringLiteral("Wiersz %1 nie istnieje: faktura ma %2 pozycji.\nPodaj numer wiersza, w którym "
                                     "wykazano dostawę nowego środka transportu.")
                          .arg(v.line)
                          .arg(lines),
                      DraftField::NewVehicleLine);
    }
    // The document takes days from 2006 to 2050 only.
    if (!v.first_use.isValid() || v.first_use < QDate(2006, 1, 1) || v.first_use > QDate(2050, 1, 1)) {
        throw refusal(QStringLiteral("Podaj datę dopuszczenia nowego środka transportu do użytku (od 2006-01-01 do "
                                     "2050-01-01)."),
                      DraftField::NewVehicleDate);
    }
    if (sanitize_text(v.usage).isEmpty()) {
        throw refusal(v.kind == QLatin1String("LAND") ? QStringLiteral("Podaj przebieg pojazdu.")
                                                      : QStringLiteral("Podaj liczbę godzin roboczych używania."),
                      DraftField::NewVehicleUsage);
    }
}

void store_new_vehicle(Invoice &inv, const InvoiceDraft &d) {
    const DraftNewVehicle &v = d.new_vehicle;
    inv.is_triangular = d.triangular;
    inv.is_new_transport_intra = v.on;
    // When the mark is off, this and the fields below are emptied, so an invoice saved again keeps
    // no details of a vehicle it no longer reports.
    inv.new_vehicle_line = v.on ? std::optional<qint64>(v.line) : std::nullopt;
    inv.new_vehicle_first_use = v.on && v.first_use.isValid() ? QDateTime(v.first_use, QTime(0, 0)) : QDateTime();
    inv.new_vehicle_kind = v.on ? v.kind : QString();
    inv.new_vehicle_usage = v.on ? sanitize_text(v.usage) : QString();
    inv.new_vehicle_number = v.on ? sanitize_text(v.number) : QString();
    inv.new_vehicle_art_42_5 = v.on && v.art_42_5;
}

void load_new_vehicle(InvoiceDraft &d, const Invoice &inv) {
    d.triangular = inv.is_triangular;
    DraftNewVehicle &v = d.new_vehicle;
    v.on = inv.is_new_transport_intra;
    v.line = int(inv.new_vehicle_line.value_or(1));
    v.first_use = inv.new_vehicle_first_use.date();
    // An empty stored kind leaves the draft's own value in place, so the draft isn't left without
    // a kind.
    if (!inv.new_vehicle_kind.isEmpty()) v.kind = inv.new_vehicle_kind;
    v.usage = inv.new_vehicle_usage;
    v.number = inv.new_vehicle_number;
    v.art_42_5 = inv.new_vehicle_art_42_5;
}

}  // namespace tarvalo
