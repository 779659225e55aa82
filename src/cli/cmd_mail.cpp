// tarvalo-cli mail: the company's SMTP settings and e-mail template, an
// invoice sent by e-mail, and its sent log.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "cli/full_commands.h"
#include "cli/invoice_batch.h"
#include "mail/invoice_mail.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tarvalo::cli {
namespace {

// Changes and shows the company's mail settings, sends a stored invoice by e-mail and lists what
// was sent for it. run_mail parses one option table for the three subcommands and picks the
// handler from the single positional. run_settings edits a copy of the company row, writes it back
// and prints it through settings_json, while sending and the sent log are left to the mail
// functions. A MailError from changing settings or from sending becomes the command's error.
QJsonObject settings_json(const CompanyConfig &c) {
    // The password itself is left out; password_set just tells whether one is stored. An unset
    // port becomes JSON null instead of 0. Empty security, subject and text are shown as the
    // defaults, so the output can hold values that are not in the database.
    return QJsonObject{{QStringLiteral("host"), c.smtp_host},
                       {QStringLiteral("port"), c.smtp_port ? QJsonValue(qint64(*c.smtp_port)) : QJsonValue()},
                       {QStringLiteral("security"), c.smtp_security.isEmpty() ? QStringLiteral("STARTTLS") : c.smtp_security},
                       {QStringLiteral("user"), c.smtp_user},
                       {QStringLiteral("password_set"), !c.smtp_password.isEmpty()},
                       {QStringLiteral("from"), c.mail_from},
                       {QStringLiteral("subject"), c.mail_subject.isEmpty() ? mail::default_subject() : c.mail_subject},
                       {QStringLiteral("text"), c.mail_text.isEmpty() ? mail::default_text() : c.mail_text}};
}

// The password comes on standard input so it is in no process list or history.
QString password_from_stdin() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) throw CommandError(QStringLiteral("Nie można odczytać hasła ze standardowego wejścia."));
    // Reads to the end of the input, so a password typed by hand must be ended with end-of-file,
    // not just Enter. The loop below then strips the line breaks that echo or an editor adds:
    // "abc\r\n" becomes "abc", while spaces are kept as part of the password.
    QString p = QString::fromUtf8(in.readAll());
    while (p.endsWith(QLatin1Char('\n')) || p.endsWith(QLatin1Char('\r'))) p.chop(1);
    return p;
}

// Options that are absent leave their fields as stored, so one setting can be changed alone, and a
// call without options simply prints the current settings.
int run_settings(Context &ctx, const Args &args) {
    Session s = open_existing_database();
    CompanyConfig c = required_company(s);
    // The options change the local copy c, and the row is updated after the whole block has
    // passed. One bad value therefore discards all of them: --host given with --port 70000 stores
    // neither.
    try {
        if (auto v = args.option(QStringLiteral("--host"))) c.smtp_host = v->trimmed();
        if (auto v = args.option(QStringLiteral("--port"))) {
            bool ok = false;
            const int port = v->toInt(&ok);
            // ok catches text that is no number, the comparison catches numbers outside 1 to
            // 65535.
            if (!ok || port < 1 || port > 65535) throw CommandError(QStringLiteral("Niepoprawny port serwera poczty: %1").arg(*v));
            c.smtp_port = port;
        }
        // The text is converted to the security type and back, so the stored value is the spelling
        // that security_text uses, not the one typed.
        if (auto v = args.option(QStringLiteral("--security")))
            c.smtp_security = mail::security_text(mail::security_from_text(*v));
        if (auto v = args.option(QStringLiteral("--user"))) c.smtp_user = *v;
        if (auto v = args.option(QStringLiteral("--from"))) c.mail_from = v->trimmed();
        if (auto v = args.option(QStringLiteral("--subject"))) c.mail_subject = *v;
        if (auto v = args.option(QStringLiteral("--text"))) c.mail_text = *v;
        // Handled last, so a value refused above ends the command before it waits for standard
        // input.
        if (args.flag(QStringLiteral("--password-stdin"))) mail::set_smtp_password(c, password_from_stdin());
    } catch (const mail::MailError &e) {
        throw CommandError(e.text());
    }
    s.update(c);
    s.commit();
    // Printed after the commit, so the settings shown are the ones stored.
    ctx.out << QJsonDocument(settings_json(c)).toJson(QJsonDocument::Indented);
    return 0;
}

int run_send(Context &ctx, const Args &args) {
    const qint64 id = invoice_id_text(args.required(QStringLiteral("--invoice")));
    Session s = open_existing_database();
    try {
        // Without --to an empty optional is passed, which leaves the choice of recipient to
        // send_invoice. The returned log entry supplies the line printed.
        const EmailLog entry = mail::send_invoice(s, id, args.option(QStringLiteral("--to")));
        ctx.out << mail::log_text(entry) << "\n";
    } catch (const mail::MailError &e) {
        throw CommandError(e.text());
    }
    return 0;
}

int run_log(Context &ctx, const Args &args) {
    const qint64 id = invoice_id_text(args.required(QStringLiteral("--invoice")));
    Session s = open_existing_database();
    QJsonArray out;
    // Entries keep the order in which sent_log returns them. An invoice with no entries gives an
    // empty array and exit code 0, not an error.
    for (const EmailLog &e : mail::sent_log(s, id)) {
        out.append(QJsonObject{{QStringLiteral("sent_at"), e.sent_at.toString(Qt::ISODate)},
                               {QStringLiteral("to"), e.recipient},
                               {QStringLiteral("subject"), e.subject},
                               {QStringLiteral("text"), mail::log_text(e)}});
    }
    ctx.out << QJsonDocument(out).toJson(QJsonDocument::Indented);
    return 0;
}

int run_mail(Context &ctx, const QStringList &argv) {
    Args args(argv,
              {QStringLiteral("--invoice"), QStringLiteral("--to"), QStringLiteral("--host"), QStringLiteral("--port"),
               QStringLiteral("--security"), QStringLiteral("--user"), QStringLiteral("--from"),
               QStringLiteral("--subject"), QStringLiteral("--text")},
              {QStringLiteral("--password-stdin")});
    // Exactly one positional, the subcommand; the invoice is named with --invoice, not by
    // position. The check also guarantees that value(0) below finds something.
    args.expect_positional(1, 1);
    const QString what = args.positional().value(0);
    if (what == QLatin1String("send")) return run_send(ctx, args);
    if (what == QLatin1String("settings")) return run_settings(ctx, args);
    if (what == QLatin1String("log")) return run_log(ctx, args);
    throw UsageError(QStringLiteral("Użycie: %1").arg(full_program_usage(QStringLiteral("mail"))));
}

const Registrar reg({QStringLiteral("mail"), full_program_usage(QStringLiteral("mail")), run_mail});

}  // namespace
}  // namespace tarvalo::cli
