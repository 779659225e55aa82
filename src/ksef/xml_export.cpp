#include "ksef/xml_export.h"

#include "ksef/xml_generator.h"

#include <QSaveFile>
#include <stdexcept>

namespace tarvalo::ksef {

std::optional<QByteArray> document_in_ksef(const Invoice &invoice) {
    if (invoice.ksef_xml.isEmpty()) return std::nullopt;
    const bool sale = invoice.category.value_or(InvoiceCategory::SALES) == InvoiceCategory::SALES;
    if (sale && invoice.ksef_number.trimmed().isEmpty() && !invoice.is_sent_to_ksef) return std::nullopt;
    return invoice.ksef_xml.toUtf8();
}

QByteArray invoice_xml_bytes(Session &session, const Invoice &invoice, const std::optional<CompanyConfig> &company) {
    if (!invoice.ksef_xml.isEmpty()) return invoice.ksef_xml.toUtf8();
    return KsefXmlGenerator::generate_invoice_xml(session, invoice, company).toUtf8();
}

void write_file_replacing(const QString &path, const QByteArray &bytes) {
    // Binary mode: no line-ending translation on any platform.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            QStringLiteral("Nie można utworzyć pliku %1: %2").arg(path, file.errorString()).toStdString());
    }
    const bool written = file.write(bytes) == bytes.size();
    if (!written) file.cancelWriting();  // the temporary file goes, the old file stays
    if (!written || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace tarvalo::ksef
