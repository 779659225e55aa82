/*
 * Reads the bundled list at the first look-up and answers later ones from a hash that all callers
 * share under a mutex.
 */
#include "logic/tax_office_lookup.h"

#include "logic/resources.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace tarvalo {

namespace {
// code <TAB> official name <TAB> display name, one office a line.
QHash<QString, QString> read_list() {
    QHash<QString, QString> out;
    QFile f(resource_path(QStringLiteral("tax_offices.tsv")));
    if (!f.open(QIODevice::ReadOnly)) return out;
    while (!f.atEnd()) {
        const QStringList cols = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char('\t'));
        // Shorter lines are skipped; a repeated code keeps the name of its last line.
        if (cols.size() >= 3) out.insert(cols[0], cols[2]);
    }
    return out;
}
}  // namespace

QString tax_office_display_name(const QString &code) {
    static QMutex mutex;
    static QHash<QString, QString> list;
    QMutexLocker lock(&mutex);
    // A list that came back empty is read again at the next call.
    if (list.isEmpty()) list = read_list();
    return list.value(code.trimmed());
}

}  // namespace tarvalo
