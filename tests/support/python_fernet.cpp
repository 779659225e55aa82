/*
 * Starts a new python process for each call, passes the script with -c and the data as arguments,
 * and reads one printed line per result. Results are matched to inputs by position alone, so a
 * failed run or a wrong number of lines discards the whole answer.
 */
#include "support/python_fernet.h"

#include "support/test_env.h"

#include <QStringList>

namespace tarvalo::test {

namespace {
// Arguments and results travel as hex so that no console encoding gets in between.
const char *kScript = R"PY(
import sys
from cryptography.fernet import Fernet, InvalidToken
mode = sys.argv[1]
if mode == "key":
    print(Fernet.generate_key().decode())
    sys.exit(0)
f = Fernet(sys.argv[2].encode())
for arg in sys.argv[3:]:
    data = bytes.fromhex(arg)
    if mode == "encrypt":
        print(f.encrypt(data).decode())
    else:
        try:
            print(f.decrypt(data).hex())
        except InvalidToken:
            print("<invalid>")
)PY";

QList<QByteArray> run(const QStringList &args, int expected_lines) {
    QStringList all{QStringLiteral("-c"), QString::fromLatin1(kScript)};
    all << args;
    const ProcessResult r = run_program(system_python(), all);
    if (r.exit_code != 0) return {};
    QList<QByteArray> lines = r.out.split('\n');
    // Drops just the one empty piece after the final newline. An empty decrypted value also prints
    // as an empty line and has to stay: "61\n\n" splits into three pieces and leaves two results.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() != expected_lines) return {};
    return lines;
}

QStringList hex_args(const QList<QByteArray> &values) {
    QStringList out;
    for (const QByteArray &v : values) out << QString::fromLatin1(v.toHex());
    return out;
}
}  // namespace

QByteArray python_fernet_key() {
    // The key is printed as text, not hex, and is used in that form by the other calls.
    const auto lines = run({QStringLiteral("key")}, 1);
    return lines.isEmpty() ? QByteArray() : lines.first();
}

QList<QByteArray> python_fernet_encrypt(const QByteArray &key, const QList<QByteArray> &plain) {
    return run(QStringList{QStringLiteral("encrypt"), QString::fromLatin1(key)} + hex_args(plain),
               static_cast<int>(plain.size()));
}

QList<QByteArray> python_fernet_decrypt(const QByteArray &key, const QList<QByteArray> &tokens) {
    auto lines = run(QStringList{QStringLiteral("decrypt"), QString::fromLatin1(key)} + hex_args(tokens),
                     static_cast<int>(tokens.size()));
    for (QByteArray &l : lines)
        if (l != kPythonInvalid) l = QByteArray::fromHex(l);
    return lines;
}

}  // namespace tarvalo::test
