#include "gui_qt/utils/prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tarvalo::gui {

namespace {
// Not owned: whoever installs an object must reset this before the object dies, as the
// ScriptedPrompts destructor does.
Prompts *g_override = nullptr;
}

// The real dialogs object is made on the first call and lives until the program ends. The override
// is looked up afresh each time, so callers should not keep the reference across set_instance().
Prompts &Prompts::instance() {
    static DialogPrompts real;
    return g_override ? *g_override : real;
}

void Prompts::set_instance(Prompts *p) { g_override = p; }

namespace {
// Texts are shown as typed: a name or an answer from outside that looks like
// markup must not be drawn as markup.
QMessageBox::StandardButton show_box(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                     const QString &text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    // exec() blocks in its own event loop until the box is closed, then gives the button that was
    // pressed.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}  // namespace

void DialogPrompts::information(QWidget *parent, const QString &title, const QString &text) {
    show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}
void DialogPrompts::warning(QWidget *parent, const QString &title, const QString &text) {
    show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}
void DialogPrompts::critical(QWidget *parent, const QString &title, const QString &text) {
    show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}
// Anything but Yes counts as No, so leaving the box with Escape also gives false, whatever the
// default button is.
bool DialogPrompts::question(QWidget *parent, const QString &title, const QString &text, bool default_yes) {
    return show_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    default_yes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}
std::optional<QString> DialogPrompts::get_text(QWidget *parent, const QString &title, const QString &label,
                                               const QString &initial, QLineEdit::EchoMode echo) {
    bool ok = false;
    const QString t = QInputDialog::getText(parent, title, label, echo, initial, &ok);
    // The flag, not the text, tells a cancel: OK on an empty field returns an empty string, not
    // nullopt.
    if (!ok) return std::nullopt;
    return t;
}
std::optional<int> DialogPrompts::get_item(QWidget *parent, const QString &title, const QString &label,
                                           const QStringList &items, int current) {
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    if (!ok) return std::nullopt;
    // Qt returns the chosen text rather than its position, so the entries need distinct texts:
    // with A, B, A, picking the last gives index 0.
    const qsizetype index = items.indexOf(chosen);
    if (index < 0) return std::nullopt;
    return int(index);
}
void DialogPrompts::formatted_information(QWidget *parent, const QString &title, const QString &html) {
    QMessageBox box(QMessageBox::Information, title, html, QMessageBox::Ok, parent);
    // Here markup is drawn, unlike in show_box(), so names or answers from outside must not be
    // passed in unescaped.
    box.setTextFormat(Qt::RichText);
    box.exec();
}
QString DialogPrompts::open_file(QWidget *parent, const QString &title, const QString &dir, const QString &filter) {
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}
QString DialogPrompts::save_file(QWidget *parent, const QString &title, const QString &path, const QString &filter) {
    return QFileDialog::getSaveFileName(parent, title, path, filter);
}
QString DialogPrompts::existing_directory(QWidget *parent, const QString &title, const QString &dir) {
    return QFileDialog::getExistingDirectory(parent, title, dir);
}

// Compares whole strings, not parts, and ignores a file dialog's filter. It searches everything
// recorded since the last clear(), in any position.
bool ScriptedPrompts::saw(Kind kind, const QString &title, const QString &text) const {
    for (const auto &s : shown) {
        if (s.kind == kind && s.title == title && s.text == text) return true;
    }
    return false;
}

void ScriptedPrompts::information(QWidget *, const QString &title, const QString &text) {
    shown.append({Kind::Information, title, text});
}
void ScriptedPrompts::warning(QWidget *, const QString &title, const QString &text) {
    shown.append({Kind::Warning, title, text});
}
void ScriptedPrompts::critical(QWidget *, const QString &title, const QString &text) {
    shown.append({Kind::Critical, title, text});
}
bool ScriptedPrompts::question(QWidget *, const QString &title, const QString &text, bool) {
    shown.append({Kind::Question, title, text});
    // The default button plays no part. With true queued once, the first question gets Yes and the
    // following ones No.
    return answers.isEmpty() ? false : answers.takeFirst();
}
std::optional<QString> ScriptedPrompts::get_text(QWidget *, const QString &title, const QString &label, const QString &,
                                                 QLineEdit::EchoMode) {
    shown.append({Kind::Text, title, label});
    // A queued nullopt scripts a cancel between two answers; an empty queue cancels as well.
    return texts.isEmpty() ? std::nullopt : texts.takeFirst();
}
std::optional<int> ScriptedPrompts::get_item(QWidget *, const QString &title, const QString &label,
                                             const QStringList &choices, int) {
    // Label "Pick" with the choices A and B is recorded as three lines: Pick, A, B. `items` below
    // is the reply queue, not the offered choices.
    shown.append({Kind::Item, title, label + QLatin1Char('\n') + choices.join(QLatin1Char('\n'))});
    return items.isEmpty() ? std::nullopt : items.takeFirst();
}
void ScriptedPrompts::formatted_information(QWidget *, const QString &title, const QString &html) {
    // Recorded under the same kind as a plain information box, so saw() cannot tell the two apart.
    shown.append({Kind::Information, title, html});
}
QString ScriptedPrompts::open_file(QWidget *, const QString &title, const QString &, const QString &filter) {
    shown.append({Kind::OpenFile, title, {}, filter});
    // The three file and directory dialogs share this queue, so paths must be queued in the order
    // in which the dialogs will open, whatever their kind.
    return files.isEmpty() ? QString() : files.takeFirst();
}
QString ScriptedPrompts::save_file(QWidget *, const QString &title, const QString &path, const QString &filter) {
    shown.append({Kind::SaveFile, title, path, filter});
    return files.isEmpty() ? QString() : files.takeFirst();
}
QString ScriptedPrompts::existing_directory(QWidget *, const QString &title, const QString &) {
    // The starting directory is not recorded; the text stays empty, as for open_file().
    shown.append({Kind::Directory, title, {}});
    return files.isEmpty() ? QString() : files.takeFirst();
}

}  // namespace tarvalo::gui
