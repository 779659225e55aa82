#pragma once
// The commands only tarvalo-cli-full holds, because they need Qt Network (they
// talk to a service) or Qt Gui (they draw pages), with the usage line of each.
// tarvalo-cli lists them too and hands them over (forwarding.h).
#include <QList>
#include <QString>

namespace tarvalo::cli {

struct FullProgramCommand {
    QString name;
    QString usage;  // one line shown by --help
};

const QList<FullProgramCommand> &full_program_commands();
QString full_program_usage(const QString &name);

}  // namespace tarvalo::cli
