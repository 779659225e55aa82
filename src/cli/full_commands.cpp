/*
 * Keeps one table of command names with their usage lines and finds a line in it by a plain
 * search. Both functions read the same table, so a row added there shows up in the listing and in
 * the lookup alike.
 */
#include "cli/full_commands.h"

namespace tarvalo::cli {

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Being local to the function, it is also ready for code that runs while other files'
// static objects are still being constructed.
const QList<FullProgramCommand> &full_program_commands() {
    static const QList<FullProgramCommand> commands{
        {QStringLiteral("ksef"),
         QStringLiteral("ksef test | send-file PLIK | list --from RRRR-MM-DD --to RRRR-MM-DD "
                        "[--subject subject1|subject2] | get NUMER_KSEF [-o PLIK] | send --invoice ID | "
                        "upo --invoice ID | sync [--from RRRR-MM-DD] [--to RRRR-MM-DD] [--sales]  — KSeF")},
        {QStringLiteral("mail"),
         QStringLiteral("mail send --invoice ID [--to ADRES] | log --invoice ID | settings [--host SERWER] "
                        "[--port N] [--security STARTTLS|SSL|NONE] [--user LOGIN] [--password-stdin] [--from ADRES] "
                        "[--subject TEKST] [--text TEKST]  — faktura e-mailem (PDF, dla KSeF także XML i link) przez SMTP firmy")},
        {QStringLiteral("nbp-rate"),
         QStringLiteral("nbp-rate --currency KOD --date RRRR-MM-DD  — kurs średni NBP (tabela A) z ostatniego "
                        "dnia roboczego przed datą, jako JSON")},
        {QStringLiteral("pdf"),
         QStringLiteral("pdf --invoice ID -o PLIK | --invoice ID ID… -o KATALOG | --all --from RRRR-MM-DD "
                        "--to RRRR-MM-DD -o KATALOG [--duplicate]  — strony faktur w PDF (A4, z kodami QR KSeF; --duplicate: "
                        "duplikat z dzisiejszą datą)")},
        {QStringLiteral("qr"),
         QStringLiteral("qr --invoice ID  — link kodu weryfikacyjnego KSeF (i kodu II faktury offline)")},
    };
    return commands;
}

// A name that is not in the table is returned as it is, so the caller has some text to show.
QString full_program_usage(const QString &name) {
    for (const FullProgramCommand &c : full_program_commands()) {
        if (c.name == name) return c.usage;
    }
    return name;
}

}  // namespace tarvalo::cli
