// Session::each_row hands records their values as a QSqlQuery of the same row
// does, down to how SQLite reads stored bytes that are not plain UTF-8.
#include "database/database.h"
#include "database/row_cursor.h"
#include "support/test_env.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace tarvalo::test {

TEST(RowCursor, ValuesAreTheOnesAQueryGivesForEveryKindOfStoredValue) {
    auto dir = fresh_database();
    Session s = get_db();
    s.exec(QStringLiteral("CREATE TABLE awkward (n INTEGER PRIMARY KEY, v)"));
    // Stored bytes as TEXT (CAST of a blob keeps them as they are).
    const auto text_of = [](const char *bytes, int size) { return QByteArray(bytes, size); };
    const std::vector<std::pair<const char *, QVariant>> stored = {
        {"NULL", QVariant()},
        {"integer", QVariant(qint64(-42))},
        {"real", QVariant(1234.5)},
        {"blob", QVariant(text_of("\x00\xFF\x01", 3))},
        {"ascii", QVariant(QStringLiteral("FV/1/2026 <&>"))},
        {"polish and emoji", QVariant(QStringLiteral("Zażółć gęślą jaźń 😀 𝄞"))},
    };
    for (const auto &[name, v] : stored) s.exec(QStringLiteral("INSERT INTO awkward (v) VALUES (?)"), {v});
    // Text SQLite reads with replacements: not UTF-8, U+FFFE and U+FFFF, an encoded surrogate, an overlong form.
    const std::vector<QByteArray> raw_texts = {text_of("A\xFF" "B", 3), text_of("x\xEF\xBF\xBEy", 5), text_of("\xEF\xBF\xBF", 3),
                                               text_of("\xED\xA0\x80z", 4), text_of("\xC0\xAF", 2), text_of("a\0b", 3),
                                               text_of("\xE2\x82", 2)};
    for (const QByteArray &t : raw_texts) s.exec(QStringLiteral("INSERT INTO awkward (v) VALUES (CAST(? AS TEXT))"), {t});

    std::vector<QVariant> by_query;
    QSqlQuery q = s.query(QStringLiteral("SELECT v FROM awkward ORDER BY n"));
    while (q.next()) by_query.push_back(q.value(0));
    q.finish();
    std::vector<QVariant> by_cursor;
    s.each_row(QStringLiteral("SELECT v FROM awkward ORDER BY n"), {}, [&](const RowCursor &row) { by_cursor.push_back(row.value(0)); });

    ASSERT_EQ(by_cursor.size(), stored.size() + raw_texts.size());
    ASSERT_EQ(by_query.size(), by_cursor.size());
    for (size_t i = 0; i < by_query.size(); ++i) {
        EXPECT_EQ(by_cursor[i].metaType(), by_query[i].metaType()) << i;
        EXPECT_EQ(by_cursor[i].isNull(), by_query[i].isNull()) << i;
        EXPECT_EQ(by_cursor[i], by_query[i]) << i << " " << by_query[i].toString().toStdString();
    }
    // The replaced texts really differ from a UTF-8 decoding, so the check above can fail.
    EXPECT_NE(by_query[stored.size() + 1].toString(), QString::fromUtf8(raw_texts[1]));
    // Each stored text reads as UTF-8 exactly when Qt's decoding of it is what SQLite gave.
    for (size_t i = 0; i < raw_texts.size(); ++i) {
        const QString sqlite_read = by_query[stored.size() + i].toString();
        EXPECT_EQ(reads_as_utf8(raw_texts[i]), sqlite_read == QString::fromUtf8(raw_texts[i]) && raw_texts[i].isValidUtf8()) << i;
    }
    for (const char *valid : {"", "plain", "Zażółć 😀", "\xF4\x8F\xBF\xBD", "\xEF\xBF\xBD"}) EXPECT_TRUE(reads_as_utf8(QByteArrayView(valid))) << valid;
    for (const char *not_alike : {"\xF4\x90\x80\x80", "\xE0\x80\xAF", "\x80", "\xF8\x88\x80\x80\x80", "ab\xC3"})
        EXPECT_FALSE(reads_as_utf8(QByteArrayView(not_alike))) << not_alike;
}

}  // namespace tarvalo::test
