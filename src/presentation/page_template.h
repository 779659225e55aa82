#pragma once
// The page template's placeholders: "$name" or "${name}" stand for a value,
// "$$" for one dollar sign. An unknown name, or a dollar sign that starts no
// placeholder, is left as it is.
#include <QHash>
#include <QString>

namespace tarvalo::presentation {

QString fill_template(const QString &page, const QHash<QString, QString> &values);

}  // namespace tarvalo::presentation
