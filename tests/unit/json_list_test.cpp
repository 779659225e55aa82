// The command line's lists are written element by element; what comes out is
// what Qt writes for the whole array at once, byte for byte.
#include "logic/json_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using tarvalo::JsonListWriter;

// Streams lists of zero, one and three objects through JsonListWriter and checks the text against
// QJsonDocument's indented output for the same array. The writer gets its elements one at a time,
// then finish, through a QTextStream that fills a QString.
TEST(JsonListWriter, WritesWhatQtWritesForTheWholeArray) {
    // The id is 2^53 + 1, which a double cannot hold: passed through one, it would print as
    // 9007199254740992.
    const QJsonObject nested{{QStringLiteral("zażółć"), QStringLiteral("\"cudzysłów\" \\ \n\t\u0001 €")},
                             {QStringLiteral("documents"),
                              QJsonArray{QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("empty"), QJsonArray{}}},
                                         QJsonObject{}}},
                             {QStringLiteral("amount"), QStringLiteral("12.50")},
                             {QStringLiteral("id"), qint64(9007199254740993LL)},
                             {QStringLiteral("flag"), true},
                             {QStringLiteral("none"), QJsonValue()}};
    const std::vector<std::vector<QJsonObject>> cases{
        {}, {QJsonObject{}}, {nested}, {nested, QJsonObject{{QStringLiteral("a"), 1}}, nested}};
    for (const auto &elements : cases) {
        QString written;
        {
            // Stream and writer end with this block, so nothing they hold can be outstanding when
            // written is compared.
            QTextStream out(&written);
            JsonListWriter list(out);
            for (const QJsonObject &e : elements) list.add(e);
            list.finish();
        }
        QJsonArray whole;
        for (const QJsonObject &e : elements) whole.append(e);
        EXPECT_EQ(written, QString::fromUtf8(QJsonDocument(whole).toJson(QJsonDocument::Indented)))
            << elements.size() << " elements";
    }
}
