/*
 * Builds the UPO confirmation XML as one string, appended in element order and turned into UTF-8
 * bytes at the end, matching the declared encoding. The context supplies the header and the login
 * proof, then each document in the list adds one Dokument block. Timestamps go through iso_utc so
 * that they are written in UTC whatever zone the caller used.
 */
#include "sim_upo.h"

namespace ksef_sim {

// Converting to UTC first is what makes the fixed +00:00 suffix true: 11:05:40.841 at +02:00
// becomes 09:05:40.841+00:00. An invalid time formats as nothing and leaves just the suffix.
QString iso_utc(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("+00:00");
}

namespace {
QString esc(const QString &s) { return s.toHtmlEscaped(); }
}  // namespace

QByteArray build_upo(const UpoContext &ctx, const QList<UpoDocument> &documents, int page, int pages) {
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                               "<Potwierdzenie xmlns=\"http://upo.schematy.mf.gov.pl/KSeF/v4-3\">\n");
    x += QStringLiteral("\t<NazwaPodmiotuPrzyjmujacego>%1</NazwaPodmiotuPrzyjmujacego>\n")
             .arg(ctx.production ? QStringLiteral("Ministerstwo Finansów")
                                 : QStringLiteral("Ministerstwo Finansów - środowisko testowe (TE)"));
    x += QStringLiteral("\t<NumerReferencyjnySesji>%1</NumerReferencyjnySesji>\n").arg(esc(ctx.session_reference));
    x += QStringLiteral("\t<Uwierzytelnienie>\n\t\t<IdKontekstu>\n\t\t\t<Nip>%1</Nip>\n\t\t</IdKontekstu>\n")
             .arg(esc(ctx.context_nip));
    // Exactly one of the two login proofs is written; an empty token reference selects the
    // document hash.
    if (!ctx.token_reference.isEmpty())
        x += QStringLiteral("\t\t<NumerReferencyjnyTokenaKSeF>%1</NumerReferencyjnyTokenaKSeF>\n").arg(ctx.token_reference);
    else
        x += QStringLiteral("\t\t<SkrotDokumentuUwierzytelniajacego>%1</SkrotDokumentuUwierzytelniajacego>\n")
                 .arg(ctx.auth_document_hash);
    x += QStringLiteral("\t</Uwierzytelnienie>\n");
    // Page 0 leaves this block out. The range and the total come from this list alone: three
    // documents give 1, 3 and 3, an empty list gives 0, 0 and 0.
    if (page > 0) {
        x += QStringLiteral("\t<OpisPotwierdzenia>\n\t\t<Strona>%1</Strona>\n\t\t<LiczbaStron>%2</LiczbaStron>\n"
                            "\t\t<ZakresDokumentowOd>%3</ZakresDokumentowOd>\n\t\t<ZakresDokumentowDo>%4</ZakresDokumentowDo>\n"
                            "\t\t<CalkowitaLiczbaDokumentow>%5</CalkowitaLiczbaDokumentow>\n\t</OpisPotwierdzenia>\n")
                 .arg(page)
                 .arg(pages)
                 .arg(documents.isEmpty() ? 0 : 1)
                 .arg(documents.size())
                 .arg(documents.size());
    }
    x += QStringLiteral("\t<NazwaStrukturyLogicznej>Schemat_FA(3)_v1-0E.xsd</NazwaStrukturyLogicznej>\n"
                        "\t<KodFormularza>FA (3)</KodFormularza>\n");
    for (const UpoDocument &d : documents) {
        // The multi-argument arg fills all seven places in one pass, so an invoice number
        // containing text such as %5 is not taken for a later placeholder.
        x += QStringLiteral("\t<Dokument>\n\t\t<NipSprzedawcy>%1</NipSprzedawcy>\n"
                            "\t\t<NumerKSeFDokumentu>%2</NumerKSeFDokumentu>\n\t\t<NumerFaktury>%3</NumerFaktury>\n"
                            "\t\t<DataWystawieniaFaktury>%4</DataWystawieniaFaktury>\n"
                            "\t\t<DataPrzeslaniaDokumentu>%5</DataPrzeslaniaDokumentu>\n"
                            "\t\t<DataNadaniaNumeruKSeF>%6</DataNadaniaNumeruKSeF>\n"
                            "\t\t<SkrotDokumentu>%7</SkrotDokumentu>\n\t\t<TrybWysylki>Online</TrybWysylki>\n\t</Dokument>\n")
                 .arg(esc(d.seller_nip), esc(d.ksef_number), esc(d.invoice_number),
                      d.issue_date.toString(Qt::ISODate), iso_utc(d.sent), iso_utc(d.numbered), d.hash_b64);
    }
    x += QStringLiteral("</Potwierdzenie>\n");
    return x.toUtf8();
}

}  // namespace ksef_sim
