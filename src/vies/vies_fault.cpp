/*
 * Words a failed VIES answer for the user by looking for a known fault code in the raw body, with
 * the HTTP status number as the fallback.
 */
#include "vies/vies_fault.h"

namespace tarvalo {

QString vies_fault_text(int http_status, const QByteArray &body) {
    // The fault codes VIES documents for checkVat, found in the faultstring.
    struct Known {
        const char *code;
        const char *text;
    };
    static const Known kKnown[] = {
        {"MS_UNAVAILABLE", "Usługa VIES państwa członkowskiego jest chwilowo niedostępna. Spróbuj później."},
        {"MS_MAX_CONCURRENT_REQ", "Usługa VIES państwa członkowskiego jest przeciążona. Spróbuj za chwilę."},
        {"GLOBAL_MAX_CONCURRENT_REQ", "Usługa VIES jest przeciążona. Spróbuj za chwilę."},
        {"SERVICE_UNAVAILABLE", "Usługa VIES jest chwilowo niedostępna. Spróbuj później."},
        {"TIMEOUT", "Usługa VIES państwa członkowskiego nie odpowiedziała na czas. Spróbuj później."},
        {"INVALID_REQUESTER_INFO", "VIES odrzucił dane pytającego."},
        {"INVALID_INPUT", "VIES odrzucił numer: nieprawidłowy kod kraju lub format numeru VAT UE."},
    };
    // The first code in table order wins. The body is not parsed as XML, so an HTML page or an
    // empty body with status 503 falls through to "HTTP 503".
    for (const Known &k : kKnown)
        if (body.contains(k.code)) return QString::fromUtf8(k.text);
    return QStringLiteral("Usługa VIES odpowiedziała błędem HTTP %1.").arg(http_status);
}

}  // namespace tarvalo
