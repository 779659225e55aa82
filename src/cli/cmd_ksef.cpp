// tarvalo-cli ksef test | send-file FILE | list --from D --to D [--subject S] | get NUMBER [-o FILE]
//             | send --invoice ID | upo --invoice ID | sync [--from D] [--to D] [--sales]
// The KSeF client built from the stored company configuration, and the send,
// UPO and synchronisation workflows of the invoice lists.
#include "cli/cli_session.h"
#include "cli/command.h"
#include "cli/full_commands.h"
#include "cli/input_file.h"
#include "ksef/iso_time.h"
#include "logic/xml_safety.h"
#include "database/database.h"
#include "ksef/client.h"
#include "ksef/send_flow.h"
#include "ksef/set_aside.h"
#include "ksef/sync_run.h"
#include "ksef/upo_flow.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <cstdio>

namespace tarvalo::cli {
namespace {

using ksef::KsefClient;

// Returns a copy, and the session ends with this function, so the commands that go on to log in to
// KSeF do not hold this session open during the network calls.
CompanyConfig stored_config() {
    Session s = open_existing_database();
    auto config = s.first<CompanyConfig>();
    if (!config) throw CommandError(QStringLiteral("Brak konfiguracji firmy. Uzupełnij NIP/Token/Certyfikat."));
    return *config;
}

// The pointer form of dynamic_cast gives null for another type instead of throwing, so a KsefError
// supplies its own message and any other exception falls back to what(), read as UTF-8.
QString ksef_text(const std::exception &e) {
    if (auto *k = dynamic_cast<const ksef::KsefError *>(&e)) return k->message();
    return QString::fromUtf8(e.what());
}

// Builds the client and logs in; every failure becomes the command's error.
std::unique_ptr<KsefClient> logged_in_client(const CompanyConfig &config) {
    try {
        auto client = std::make_unique<KsefClient>(config);
        // The client is handed out only after the login succeeds. If it throws, the unique_ptr
        // destroys the client and the callers, which have no login check of their own, never see
        // it.
        client->authenticate(config.nip);
        return client;
    } catch (const std::exception &e) {
        throw CommandError(ksef_text(e));
    }
}

// The round trip through QDate refuses days that do not exist as well as wrong formats: 2025-02-30
// gives an invalid date. The option's name is passed in so that the message can say which of the
// two dates was wrong.
QDate parse_date(const QString &text, const QString &option) {
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) throw UsageError(QStringLiteral("Nieprawidłowa data w %1: %2 (oczekiwano RRRR-MM-DD)").arg(option, text));
    return d;
}

int run_test(Context &ctx, const Args &args) {
    args.expect_positional(1, 1);
    const CompanyConfig config = stored_config();
    auto client = logged_in_client(config);
    ctx.out << "OK - zalogowano do KSeF, środowisko: " << client->env() << "\n";
    return 0;
}

// Reports its result as one line of JSON on both success and failure of the sending, so a calling
// script can read the error from the output as well as from the exit code.
int run_send_file(Context &ctx, const Args &args) {
    args.expect_positional(2, 2);
    const QString path = args.positional_at(1, QStringLiteral("PLIK"));
    const QByteArray document = read_input_file(path, kMaxFa3Bytes + 1);
    const CompanyConfig config = stored_config();
    // Declared outside the try block because both the normal path and the handler fill it, and the
    // output below reads it.
    ksef::SendResult result;
    // Unlike the other commands, exceptions from building the client, logging in, sending or
    // closing the session are not rethrown as CommandError; they become a result with success
    // false and the error text. Reading the file and the configuration stays outside, so errors
    // there end the command in the usual way.
    try {
        KsefClient client(config);
        client.authenticate(config.nip);
        result = client.send_invoice(document);
        client.close_session();
    } catch (const std::exception &e) {
        result.success = false;
        result.error = ksef_text(e);
    }
    ctx.out << QString::fromUtf8(QJsonDocument(result.to_json()).toJson(QJsonDocument::Compact)) << "\n";
    return result.success ? 0 : 1;
}

// Dates are checked before the configuration is read and the login made, so a mistyped day costs
// no network call.
int run_list(Context &ctx, const Args &args) {
    args.expect_positional(1, 1);
    const QDate from = parse_date(args.required(QStringLiteral("--from")), QStringLiteral("--from"));
    const QDate to = parse_date(args.required(QStringLiteral("--to")), QStringLiteral("--to"));
    const QString subject = args.option(QStringLiteral("--subject")).value_or(QStringLiteral("subject1"));
    const CompanyConfig config = stored_config();
    auto client = logged_in_client(config);
    QJsonObject list;
    // Both end days are included: with --from and --to both 2025-03-10 the range runs from
    // 00:00:00.000 to 23:59:59.999 of that day. Ending at midnight instead would leave out the
    // last day.
    try {
        // Days as KSeF counts them: Warsaw's, whatever this computer's zone.
        list = client->get_invoice_list(QDateTime(from, QTime(0, 0, 0), ksef::warsaw_time_zone()),
                                        QDateTime(to, QTime(23, 59, 59, 999), ksef::warsaw_time_zone()), subject);
    } catch (const std::exception &e) {
        throw CommandError(ksef_text(e));
    }
    ctx.out << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
    return 0;
}

int run_get(Context &ctx, const Args &args) {
    args.expect_positional(2, 2);
    const QString number = args.positional_at(1, QStringLiteral("NUMER_KSEF"));
    std::optional<QString> output = args.option(QStringLiteral("-o"));
    // --output is a second spelling of -o and is looked at only when -o is absent, so -o wins if
    // both are given.
    if (!output) output = args.option(QStringLiteral("--output"));
    const CompanyConfig config = stored_config();
    auto client = logged_in_client(config);
    QByteArray document;
    try {
        document = client->get_invoice_xml(number);
    } catch (const std::exception &e) {
        throw CommandError(ksef_text(e));
    }
    // With a file name the document goes to the file and a short confirmation to the output.
    // Without one the document itself is the output, so no confirmation is printed that would mix
    // with it.
    if (output) {
        write_cli_output(*output, document);
        ctx.out << "Zapisano " << document.size() << " bajtów do " << *output << "\n";
        return 0;
    }
    // Byte for byte: the document goes to standard output unchanged.
    ctx.out.flush();
    // ctx.out was flushed first because this write goes past it, straight to stdout; text still
    // held in the stream could otherwise appear after the document. The length is given
    // explicitly, so a zero byte would not cut the output short.
    std::fwrite(document.constData(), 1, static_cast<size_t>(document.size()), stdout);
    std::fflush(stdout);
    return 0;
}

// Used by send and upo, which both work on an invoice already stored here.
qint64 invoice_id(const Args &args) {
    bool ok = false;
    const qint64 id = args.required(QStringLiteral("--invoice")).toLongLong(&ok);
    // Refuses non-numeric and overflowing text through ok, and zero or negative numbers through
    // the second test. Reading the option again with * is valid because required() has already
    // returned its value.
    if (!ok || id <= 0) throw UsageError(QStringLiteral("Nieprawidłowy identyfikator faktury: ") + *args.option(QStringLiteral("--invoice")));
    return id;
}

// The flow functions take the id and no session or client, so this command opens neither. The
// ksef:: prefix on run_send matters: the plain name is this handler.
int run_send(Context &ctx, const Args &args) {
    args.expect_positional(1, 1);
    const qint64 id = invoice_id(args);
    ksef::SendStored stored;
    // The order is the flow: check the target, get the document, send it, then record the outcome
    // with finish_send, whose argument is the result of the sending. A FlowRefusal from any of
    // these steps shows its notice as the command's error.
    try {
        ksef::send_target(id);
        const QByteArray document = ksef::send_document(id);
        stored = ksef::finish_send(id, ksef::run_send(document, {}, ksef::send_offline(id)));
    } catch (const ksef::FlowRefusal &e) {
        throw CommandError(e.notice().text);
    }
    // Besides a refusal by exception, finish_send can return normally with stored false. Its
    // notice then becomes the error, so exit code 0 means the outcome was stored.
    if (!stored.stored) throw CommandError(stored.notice.text);
    ctx.out << stored.notice.text << "\n";
    return 0;
}

int run_upo(Context &ctx, const Args &args) {
    args.expect_positional(1, 1);
    const qint64 id = invoice_id(args);
    ksef::UpoFetch fetch;
    try {
        fetch = ksef::fetch_upo(id);
    } catch (const ksef::FlowRefusal &e) {
        // A refusal carries a complete text for the user, so it is shown as it stands; other
        // exceptions get the prefix saying that fetching the UPO failed.
        throw CommandError(e.notice().text);
    } catch (const std::exception &e) {
        throw CommandError(QStringLiteral("Nie udało się pobrać UPO: ") + ksef_text(e));
    }
    // The fetch can end without an exception and still have no stored UPO. The status notice then
    // explains why, and the command fails instead of claiming that something was saved.
    if (!fetch.stored) throw CommandError(ksef::upo_status_notice(fetch).text);
    ctx.out << "Zapisano UPO faktury " << fetch.reference << "\n";
    return 0;
}

// Exit 0: everything it could store is stored; 3: some documents were set
// aside (listed with the reason); 1: a failure (what came before it is kept).
int run_sync(Context &ctx, const Args &args) {
    args.expect_positional(1, 1);
    // Options that are not given leave their fields at the defaults. Given dates are parsed and
    // written back as ISO text, so run_ksef_sync does not receive an invalid day.
    ksef::SyncRange range;
    // Without --from the run goes on from where the last one of its kind stopped.
    if (const auto from = args.option(QStringLiteral("--from")))
        range.start_date = parse_date(*from, QStringLiteral("--from")).toString(Qt::ISODate);
    if (const auto to = args.option(QStringLiteral("--to")))
        range.end_date = parse_date(*to, QStringLiteral("--to")).toString(Qt::ISODate);
    // Purchases are the default and --sales switches to sales. The same category later selects
    // which set-aside documents are listed.
    range.category = args.flag(QStringLiteral("--sales")) ? InvoiceCategory::SALES : InvoiceCategory::PURCHASE;
    range.config = stored_config();
    ksef::SyncHooks hooks;
    // Progress goes to the error stream, so standard output holds just the summary, and it is
    // flushed after each line so that a long run shows where it is. Capturing ctx by reference is
    // fine because the hook is used within this call.
    hooks.progress = [&](const QString &text) {
        ctx.err << text << "\n";
        ctx.err.flush();
    };
    ksef::SyncOutcome outcome;
    try {
        outcome = ksef::run_ksef_sync(range, hooks);
    } catch (const std::exception &e) {
        throw CommandError(QStringLiteral("Wystąpił błąd podczas pobierania:\n") + ksef_text(e));
    }
    // An incomplete run is reported here without an exception; the number of stored invoices is
    // printed in both cases.
    ctx.out << (outcome.complete ? "Zakończono synchronizację.\n" : "Przerwano synchronizację; następna wznowi pobieranie.\n")
            << "Pobrano nowych faktur: " << outcome.stored << "\n";
    // Tested before the return on complete, so exit code 3 takes precedence: two set-aside
    // documents give 3 whether or not the run was complete.
    if (outcome.set_aside > 0) {
        ctx.out << "Odłożono dokumentów (" << ksef::kSetAsideTitle << "): " << outcome.set_aside << "\n";
        Session s = open_existing_database();
        // The outcome supplies the count, while the numbers, kinds and reasons are read from the
        // database by category, through a session opened after the synchronisation has ended.
        for (const ksef::SetAsideDocument &d : ksef::set_aside_documents(s, enum_name(range.category))) {
            ctx.out << "  " << d.ksef_number << " [" << ksef::set_aside_kind_label(d.kind) << "]: " << d.reason << "\n";
        }
        return 3;
    }
    return outcome.complete ? 0 : 1;
}

// One Args object is built for all subcommands, so every option and flag that any handler reads
// has to be listed here. Options with a value go in the first list and flags in the second.
int run_ksef(Context &ctx, const QStringList &argv) {
    Args args(argv,
              {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--subject"), QStringLiteral("-o"),
               QStringLiteral("--output"), QStringLiteral("--invoice")},
              {QStringLiteral("--sales")});
    const QString sub = args.positional_at(0, QStringLiteral("test|send-file|list|get|send|upo|sync"));
    if (sub == QLatin1String("test")) return run_test(ctx, args);
    if (sub == QLatin1String("send-file")) return run_send_file(ctx, args);
    if (sub == QLatin1String("list")) return run_list(ctx, args);
    if (sub == QLatin1String("get")) return run_get(ctx, args);
    if (sub == QLatin1String("send")) return run_send(ctx, args);
    if (sub == QLatin1String("upo")) return run_upo(ctx, args);
    if (sub == QLatin1String("sync")) return run_sync(ctx, args);
    throw UsageError(QStringLiteral("Nieznane polecenie ksef: %1").arg(sub));
}

const Registrar reg({QStringLiteral("ksef"),
                     full_program_usage(QStringLiteral("ksef")),
                     run_ksef});

}  // namespace
}  // namespace tarvalo::cli
