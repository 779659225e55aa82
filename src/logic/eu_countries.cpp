/*
 * Looks up a country's Polish name in a fixed table, ignoring case and surrounding spaces in the
 * code.
 */
#include "logic/eu_countries.h"

#include <QHash>

namespace tarvalo {

QString eu_country_name(const QString &code) {
    // Built once, at the first call, and only read afterwards; C++ guards that first construction
    // against concurrent callers.
    static const QHash<QString, QString> kNames = {
        {"AT", "Austria"},    {"BE", "Belgia"},      {"BG", "Bułgaria"},     {"CY", "Cypr"},
        {"CZ", "Czechy"},     {"DE", "Niemcy"},      {"DK", "Dania"},        {"EE", "Estonia"},
        {"EL", "Grecja"},     {"GR", "Grecja"},      {"ES", "Hiszpania"},    {"FI", "Finlandia"},
        {"FR", "Francja"},    {"HR", "Chorwacja"},   {"HU", "Węgry"},        {"IE", "Irlandia"},
        {"IT", "Włochy"},     {"LT", "Litwa"},       {"LU", "Luksemburg"},   {"LV", "Łotwa"},
        {"MT", "Malta"},      {"NL", "Holandia"},    {"PL", "Polska"},       {"PT", "Portugalia"},
        {"RO", "Rumunia"},    {"SE", "Szwecja"},     {"SI", "Słowenia"},     {"SK", "Słowacja"},
        {"XI", "Irlandia Północna"},
    };
    // value() gives an empty string for a missing key, so " de " finds "Niemcy" and "US" finds
    // nothing.
    return kNames.value(code.trimmed().toUpper());
}

}  // namespace tarvalo
