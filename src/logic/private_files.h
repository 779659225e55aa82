#pragma once
// Files that hold the company's data or secrets (the database and its journal,
// the key file, the KSeF transaction log) are readable by their owner only, and
// so is the user data folder the program creates: the local key alone does not
// keep other users of the machine out.
#include <QString>

namespace tarvalo {

// Creates `path` empty when missing and limits it to the owner (0600). A file
// that others could read is tightened with a log line. Returns "" or the reason.
QString make_private_file(const QString &path);

// Limits an existing file to its owner, as above; a missing file is left alone.
void tighten_private_file(const QString &path);

// Limits a folder to its owner (0700).
void make_private_dir(const QString &path);

}  // namespace tarvalo
