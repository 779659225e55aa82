#pragma once
// A VIES fault answer (SOAP fault or HTTP error) as a Polish sentence for the user.
#include <QByteArray>
#include <QString>

namespace tarvalo {

QString vies_fault_text(int http_status, const QByteArray &body);

}  // namespace tarvalo
