// tarvalo-cli mail, black-box against an SMTP stand-in on loopback: the MIME
// parts, the attachments' bytes, the encoded Polish headers, the sent log, the
// encrypted password, and refused sends.
#include "database/models.h"
#include "database/session.h"
#include "mail/mime_message.h"
#include "support/fixtures.h"
#include "support/test_env.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvalo;

namespace {

// A plain SMTP server (EHLO, AUTH PLAIN, MAIL, RCPT, DATA, RSET, QUIT) that
// keeps what it was given. It serves on its own thread with blocking sockets,
// because the program under test blocks the test's thread while it sends.
class SmtpStandIn {
public:
    // The thread is started in the body, when every member it uses, including the mutex, has been
    // constructed. get() then waits until serve() is listening and has passed on its port, so
    // port() is valid as soon as the constructor returns.
    explicit SmtpStandIn(bool refuse_recipient) : refuse_(refuse_recipient) {
        std::promise<quint16> port;
        auto ready = port.get_future();
        thread_ = std::thread([this, &port] { serve(port); });
        port_ = ready.get();
    }
    // The flag has to be set before join(), or serve() would never leave its loop. Without the
    // join, destroying a running std::thread would end the whole test program.
    ~SmtpStandIn() {
        stop_ = true;
        thread_.join();
    }
    quint16 port() const { return port_; }
    // The getters return copies made under the lock, because the serving thread may be writing the
    // same fields.
    QByteArray data() const { std::lock_guard l(m_); return data_; }
    QByteArray auth() const { std::lock_guard l(m_); return auth_; }
    QByteArray rcpt() const { std::lock_guard l(m_); return rcpt_; }

private:
    void serve(std::promise<quint16> &port) {
        // The server is created here and not in the constructor, since Qt sockets belong to the
        // thread that made them. Port 0 lets the system choose a free one.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        while (!stop_) {
            // Waits at most 100 ms at a time, so the stop flag is noticed soon. Clients are served
            // one after another, and the flag is not looked at while talk() is running.
            if (!server.waitForNewConnection(100)) continue;
            std::unique_ptr<QTcpSocket> c(server.nextPendingConnection());
            talk(*c);
        }
    }
    // Waits for a complete line and keeps its line ending, which the DATA branch relies on.
    // Returns false when nothing arrives for 10 seconds or the client has gone, and that ends the
    // conversation.
    static bool read_line(QTcpSocket &c, QByteArray &line) {
        while (!c.canReadLine()) {
            if (!c.waitForReadyRead(10000)) return false;
        }
        line = c.readLine();
        return true;
    }
    static void say(QTcpSocket &c, const QByteArray &text) {
        c.write(text + "\r\n");
        // This thread has no event loop to send the data later, so the reply is pushed out here.
        c.waitForBytesWritten(5000);
    }
    void talk(QTcpSocket &c) {
        say(c, "220 stand-in ESMTP");
        QByteArray line;
        while (read_line(c, line)) {
            const QByteArray cmd = line.trimmed();
            const QList<QByteArray> words = cmd.split(' ');
            const QByteArray verb = words.value(0).toUpper();
            if (verb == "EHLO" || verb == "HELO") {
                // In a multi-line reply "250-" announces another line and "250 " marks the last.
                // AUTH PLAIN is offered so that the client logs in. Encryption is not offered,
                // which fits the "none" security set by configure().
                say(c, "250-stand-in\r\n250-AUTH PLAIN\r\n250 8BITMIME");
            } else if (verb == "AUTH") {
                // A client may send the token on the AUTH line itself or wait for the empty 334
                // challenge and send it then. Both ways end in the same decoded token.
                QByteArray token = words.value(2);
                if (token.isEmpty()) {
                    say(c, "334 ");
                    if (!read_line(c, line)) return;
                    token = line.trimmed();
                }
                std::lock_guard l(m_);
                auth_ = QByteArray::fromBase64(token);
                say(c, "235 2.7.0 OK");
            } else if (verb == "MAIL") {
                say(c, "250 2.1.0 OK");
            } else if (verb == "RCPT") {
                if (refuse_) {
                    // The refusal leaves the connection open, so the client can still say QUIT in
                    // the normal way.
                    say(c, "550 5.1.1 Mailbox unavailable");
                } else {
                    std::lock_guard l(m_);
                    rcpt_ = cmd;
                    say(c, "250 2.1.5 OK");
                }
            } else if (verb == "DATA") {
                say(c, "354 go on");
                // The body ends at a line with a single dot. A line that begins with two dots was
                // escaped by the sender and loses one of them: "..x" becomes "..x" without its
                // first dot.
                QByteArray body;
                while (read_line(c, line) && line != ".\r\n") body += line.startsWith("..") ? line.mid(1) : line;
                {
                    // Stored before the 250 reply, so a client that has been told "queued" has its
                    // message ready to be read by the test.
                    std::lock_guard l(m_);
                    data_ = body;
                }
                say(c, "250 2.0.0 queued");
            } else if (verb == "QUIT") {
                say(c, "221 bye");
                return;
            } else {
                say(c, "250 OK");
            }
        }
    }

    bool refuse_;
    // Atomic because the test's thread sets it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    quint16 port_ = 0;
    std::thread thread_;
    // Guards the three byte arrays below. It is mutable so that the const getters can lock it.
    mutable std::mutex m_;
    QByteArray data_, auth_, rcpt_;
};

struct Part {
    QByteArray headers;
    QByteArray body;  // decoded
};

// Finds a header whatever its case and includes folded continuation lines, which begin with a
// space or a tab. The folds stay in the result, and a missing header gives an empty one.
QByteArray header(const QByteArray &headers, const QByteArray &name) {
    const QRegularExpression re(QStringLiteral("(?im)^%1: ([^\\r\\n]*(?:\\r\\n[ \\t][^\\r\\n]*)*)").arg(QString::fromLatin1(name)));
    return re.match(QString::fromLatin1(headers)).captured(1).toLatin1();
}

// Joins the bytes of all encoded words before decoding them, and ignores text outside the words,
// so a "To" header gives just the display name. A character cut between two words would go
// unnoticed here, which is why the last test also decodes the words singly.
QString decoded_words(const QByteArray &value) {
    QByteArray bytes;
    const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    for (auto it = word.globalMatch(QString::fromLatin1(value)); it.hasNext();)
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

// The top headers and the decoded parts of a multipart/mixed message.
std::pair<QByteArray, std::vector<Part>> parsed(const QByteArray &message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    const QByteArray top = message.left(end);
    // header() returns folded lines too, so the boundary is found even when it stands on a
    // continuation line.
    const QByteArray boundary = QRegularExpression(QStringLiteral("boundary=\"([^\"]+)\""))
                                    .match(QString::fromLatin1(header(top, "Content-Type")))
                                    .captured(1)
                                    .toLatin1();
    std::vector<Part> parts;
    // Splitting at the line feed leaves the carriage return in place, so adding '\n' back below
    // restores each line as it was sent.
    const QList<QByteArray> pieces = message.mid(end).split('\n');
    QByteArray current;
    bool in_part = false;
    // Finishes the part collected so far: its headers run to the first blank line, and the rest is
    // decoded as base64 without line breaks. Before the first boundary there is no part, and
    // nothing is recorded.
    auto close = [&] {
        if (!in_part) return;
        const qsizetype h = current.indexOf("\r\n\r\n");
        parts.push_back({current.left(h), QByteArray::fromBase64(current.mid(h + 4).replace("\r\n", ""))});
        current.clear();
    };
    for (const QByteArray &raw : pieces) {
        const QByteArray line = raw + '\n';
        if (line.startsWith("--" + boundary)) {
            close();
            // The boundary with two more dashes ends the message, so text after it belongs to no
            // part.
            in_part = !line.startsWith("--" + boundary + "--");
            continue;
        }
        if (in_part) current += line;
    }
    return {top, parts};
}

// Every test has a fresh database and drives tarvalo-cli as a separate process, so the database
// file and the SMTP conversation are all the two sides share.
class MailSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = test::fresh_database();
        Session s(data_->db_path());
        set_ = test::insert_fixture_set(s);
        invoice_ = set_.invoices.at(test::InvoiceKind::Transfer);
        Contractor buyer = *s.get<Contractor>(*invoice_.contractor_id);
        // Polish letters in the name force an encoded display name in the "To" header. The change
        // is committed because the command line runs in another process and would not see it
        // otherwise.
        buyer.name = QStringLiteral("Łódzka Spółdzielnia Żółw");
        buyer.email = QStringLiteral("ksiegowosc@zolw.example.pl");
        s.update(buyer);
        s.commit();
    }
    test::ProcessResult cli(const QStringList &args, const QByteArray &input = {}) {
        return test::run_program(test::built_program(QStringLiteral("tarvalo-cli")),
                                 QStringList{QStringLiteral("--db"), data_->db_path()} + args, input);
    }
    // Stores the mail settings through the command line. The password goes in on standard input,
    // not as an argument, and the output may only say that it is set. A failed ASSERT leaves this
    // helper, not the test that called it.
    void configure(quint16 port) {
        const test::ProcessResult r =
            cli({"mail", "settings", "--host", "127.0.0.1", "--port", QString::number(port), "--security", "none",
                 "--user", "jan", "--password-stdin", "--from", "faktury@tarvalo.example.pl", "--subject",
                 "Faktura {numer} — zażółć gęślą jaźń, termin {termin}", "--text", "Do zapłaty {kwota} do {termin}."},
                kPassword + "\n");
        ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        EXPECT_TRUE(r.out_text().contains(QStringLiteral("\"password_set\": true")));
        EXPECT_FALSE(r.out.contains(kPassword));
    }
    qint64 log_rows() {
        Session s(data_->db_path());
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM email_log")).toLongLong();
    }

    // The non-ASCII letters make the login check cover the password's encoding as well.
    const QByteArray kPassword = QByteArrayLiteral("Hasło-źdźbło-42");
    std::unique_ptr<test::TempDataDir> data_;
    test::FixtureSet set_;
    Invoice invoice_;
};

TEST_F(MailSendTest, SendsThePdfTheKsefDocumentAndLinkWithPolishHeadersAndLogsIt) {
    SmtpStandIn smtp(false);
    configure(smtp.port());
    const QString pdf = data_->file(QStringLiteral("faktura.pdf"));
    ASSERT_EQ(cli({"pdf", "--invoice", QString::number(invoice_.id), "-o", pdf}).exit_code, 0);
    QString ksef_xml;
    {
        // As if the invoice had been accepted by KSeF: its stored document goes along.
        Session s(data_->db_path());
        // Writes the number straight into the database. The copy in invoice_ does not change, so
        // the document is read again here.
        s.exec(QStringLiteral("UPDATE invoices SET ksef_number = ? WHERE id = ?"),
               {QStringLiteral("5265877635-20261218-0100A0B1C2D3-4E"), invoice_.id});
        ksef_xml = s.get<Invoice>(invoice_.id)->ksef_xml;
        s.commit();
    }
    // An empty document would make the later comparison with the attached XML meaningless.
    ASSERT_FALSE(ksef_xml.isEmpty());
    // The page of an invoice in KSeF carries its number: the program's own PDF of it now.
    ASSERT_EQ(cli({"pdf", "--invoice", QString::number(invoice_.id), "-o", pdf}).exit_code, 0);

    // No --to is given, so the address has to come from the buyer's record changed in SetUp().
    const test::ProcessResult sent = cli({"mail", "send", "--invoice", QString::number(invoice_.id)});
    ASSERT_EQ(sent.exit_code, 0) << sent.err_text().toStdString();
    EXPECT_TRUE(sent.out_text().startsWith(QStringLiteral("Wysłano e-mail do ksiegowosc@zolw.example.pl")))
        << sent.out_text().toStdString();
    EXPECT_EQ(smtp.rcpt(), QByteArray("RCPT TO:<ksiegowosc@zolw.example.pl>"));
    // AUTH PLAIN sends an empty identity, the user and the password separated by NUL bytes. The
    // length 5 is spelled out because a plain C string would end at the first NUL.
    EXPECT_EQ(smtp.auth(), QByteArray("\0jan\0", 5) + kPassword);

    const auto [top, parts] = parsed(smtp.data());
    const QString due = invoice_.payment_deadline.date().toString(QStringLiteral("dd.MM.yyyy"));
    const QByteArray subject = header(top, "Subject");
    for (char ch : top) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << "8-bit byte in the headers";
    EXPECT_EQ(decoded_words(subject), QStringLiteral("Faktura %1 — zażółć gęślą jaźń, termin %2").arg(invoice_.number, due));
    // An encoded word may be at most 75 characters long, and a folded subject holds one on each
    // line.
    for (const QByteArray &w : subject.split('\n')) EXPECT_LE(w.trimmed().size(), 75);
    EXPECT_EQ(decoded_words(header(top, "To")), QStringLiteral("Łódzka Spółdzielnia Żółw"));
    EXPECT_TRUE(header(top, "To").endsWith("<ksiegowosc@zolw.example.pl>"));
    // In December Polish time is one hour ahead of UTC.
    EXPECT_TRUE(header(top, "Date").endsWith("+0100")) << header(top, "Date").toStdString();

    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(parts[0].headers.contains("text/plain; charset=UTF-8"));
    const QString text = QString::fromUtf8(parts[0].body);
    const double gross = invoice_.total_gross.value_or(0.0);
    ASSERT_TRUE(gross > 0.0 && gross < 1000.0);  // no thousands separator in the expected text
    // The message shows amounts the Polish way, so 12.50 is expected as 12,50.
    const QString amount = QString::number(gross, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    // Only the beginning is compared, as the KSeF number and the verification link follow the text
    // from the template.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Do zapłaty %1 PLN do %2.").arg(amount, due))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Numer KSeF: 5265877635-20261218-0100A0B1C2D3-4E")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Weryfikacja faktury w KSeF: https://\\S+/invoice/"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();

    EXPECT_TRUE(parts[1].headers.contains("Content-Type: application/pdf"));
    EXPECT_TRUE(parts[1].headers.contains("attachment;"));
    ASSERT_TRUE(parts[1].body.startsWith("%PDF"));
    // The attachment reads as the program's own PDF of the invoice.
    const QString attached = data_->file(QStringLiteral("zalacznik.pdf"));
    QFile f(attached);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(parts[1].body);
    // Closed so that the bytes are on disk before pdftotext opens the file.
    f.close();
    const test::ProcessResult own = test::run_program(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    const test::ProcessResult mailed = test::run_program(QStringLiteral("pdftotext"), {attached, QStringLiteral("-")});
    ASSERT_EQ(mailed.exit_code, 0);
    // Makes sure that real text was extracted. Two empty results would also pass the comparison
    // that follows, which looks at the text and not at the PDF bytes.
    EXPECT_TRUE(mailed.out_text().contains(invoice_.number));
    EXPECT_EQ(mailed.out, own.out);

    EXPECT_TRUE(parts[2].headers.contains("Content-Type: application/xml"));
    EXPECT_EQ(parts[2].body, ksef_xml.toUtf8());

    const test::ProcessResult log = cli({"mail", "log", "--invoice", QString::number(invoice_.id)});
    const QJsonArray rows = QJsonDocument::fromJson(log.out).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][QStringLiteral("to")].toString(), QStringLiteral("ksiegowosc@zolw.example.pl"));
    // The moment from the program's clock, pinned by the test to noon of its day.
    EXPECT_TRUE(rows[0][QStringLiteral("sent_at")].toString().startsWith(QStringLiteral("2026-12-18T12:0")));
    EXPECT_TRUE(rows[0][QStringLiteral("text")].toString().startsWith(
        QStringLiteral("Wysłano e-mail do ksiegowosc@zolw.example.pl (18.12.2026 12:0")));

    // The password is kept encrypted: not in the file, and sqlite3 sees a token.
    QFile db(data_->db_path());
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    // The whole file is searched, not one column, so a plain copy in another table would be found
    // too.
    EXPECT_FALSE(db.readAll().contains(kPassword));
    const test::ProcessResult stored = test::run_program(
        QStringLiteral("sqlite3"), {data_->db_path(), QStringLiteral("SELECT smtp_password FROM company_config")});
    EXPECT_TRUE(stored.out.startsWith("gAAAAA")) << stored.out.toStdString();
}

TEST_F(MailSendTest, ARefusedSendSaysWhyInPolishAndLogsNothing) {
    struct Case {
        const char *name;
        bool server;
        QString expected;
    };
    // The first case reaches a server that rejects the recipient with code 550, the second reaches
    // none. The user must be able to tell the two apart from the message.
    const Case cases[] = {
        {"recipient refused", true, QStringLiteral("serwer poczty odmówił przyjęcia wiadomości (kod 550)")},
        {"nothing listens", false, QStringLiteral("nie można połączyć się z serwerem poczty")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quint16 port = 0;
        // Declared outside the branch so that the server lives until the end of the round, while
        // the send is running.
        std::unique_ptr<SmtpStandIn> smtp;
        if (c.server) {
            smtp = std::make_unique<SmtpStandIn>(true);
            port = smtp->port();
        } else {
            // Borrows a free port and gives it up at the end of the block, so that nothing is
            // listening there when the mail is sent.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            port = closed.serverPort();
        }
        configure(port);
        const test::ProcessResult r = cli({"mail", "send", "--invoice", QString::number(invoice_.id), "--to",
                                           "inny@example.pl"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err_text().contains(QStringLiteral("Nie udało się wysłać e-maila: ") + c.expected))
            << r.err_text().toStdString();
        EXPECT_FALSE(r.out_text().contains(QStringLiteral("Wysłano")));
        // Both cases use the same database, so the log must still be empty after the second one as
        // well.
        EXPECT_EQ(log_rows(), 0);
    }
    // The server of the last case is not listening either, so the expected text shows that the
    // address without "@" was turned down before a connection was tried.
    const test::ProcessResult no_address = cli({"mail", "send", "--invoice", QString::number(invoice_.id), "--to", "bez-malpy"});
    EXPECT_EQ(no_address.exit_code, 1);
    EXPECT_TRUE(no_address.err_text().contains(QStringLiteral("Niepoprawny adres e-mail odbiorcy")));
}

TEST(MimeMessage, LongPolishTextIsSplitIntoWholeCharacterWordsThatDecodeBack) {
    // Mixes characters of different lengths in UTF-8. The emoji takes four bytes, and two units in
    // a QString, so it would suffer from a cut by bytes as well as by units.
    const QString text = QStringLiteral("Faktura VAT nr FV/2026/12/0001 — zażółć gęślą jaźń 😀 ŻÓŁW ĄĘĆŃŚŹ w załączniku");
    const QByteArray encoded = mail::encoded_words(text);
    for (const QByteArray &w : encoded.split('\n')) {
        EXPECT_LE(w.trimmed().size(), 75);
        // Each word decodes alone: no character is cut between two words.
        const QString one = decoded_words(w.trimmed());
        // Decoding a broken UTF-8 sequence gives the replacement character, so finding one means
        // that a character was split.
        EXPECT_FALSE(one.contains(QChar::ReplacementCharacter));
    }
    EXPECT_EQ(decoded_words(encoded), text);
    // Plain ASCII text passes through unchanged and is not wrapped in an encoded word.
    EXPECT_EQ(mail::encoded_words(QStringLiteral("Faktura FV/1/2026")), QByteArray("Faktura FV/1/2026"));
}

}  // namespace
