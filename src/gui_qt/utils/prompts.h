#pragma once
// The one seam through which screens talk to people in modal boxes: messages,
// Yes/No questions, text input and file dialogs. Production shows real Qt
// dialogs; tests install ScriptedPrompts, answer in advance and read back the
// exact titles and texts that were shown.
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tarvalo::gui {

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void warning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void critical(QWidget *parent, const QString &title, const QString &text) = 0;
    // Yes/No question; true means Yes. `default_yes` picks the default button.
    virtual bool question(QWidget *parent, const QString &title, const QString &text, bool default_yes = false) = 0;
    // Text input; nullopt when cancelled.
    virtual std::optional<QString> get_text(QWidget *parent, const QString &title, const QString &label,
                                            const QString &initial = {},
                                            QLineEdit::EchoMode echo = QLineEdit::Normal) = 0;
    // Choice from a fixed list; the chosen index, nullopt when cancelled.
    virtual std::optional<int> get_item(QWidget *parent, const QString &title, const QString &label,
                                        const QStringList &items, int current = 0) = 0;
    // An information box with the program's own formatted text (never outside data).
    virtual void formatted_information(QWidget *parent, const QString &title, const QString &html) = 0;
    // File dialogs; an empty text when cancelled.
    virtual QString open_file(QWidget *parent, const QString &title, const QString &dir, const QString &filter) = 0;
    virtual QString save_file(QWidget *parent, const QString &title, const QString &path, const QString &filter) = 0;
    virtual QString existing_directory(QWidget *parent, const QString &title, const QString &dir) = 0;

    // The implementation in use (real dialogs unless a test installed another).
    static Prompts &instance();
    // Installs `p` (not owned); nullptr returns to the real dialogs.
    static void set_instance(Prompts *p);
};

inline Prompts &prompts() { return Prompts::instance(); }

// Real Qt dialogs.
class DialogPrompts : public Prompts {
public:
    void information(QWidget *parent, const QString &title, const QString &text) override;
    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void critical(QWidget *parent, const QString &title, const QString &text) override;
    bool question(QWidget *parent, const QString &title, const QString &text, bool default_yes) override;
    std::optional<QString> get_text(QWidget *parent, const QString &title, const QString &label, const QString &initial,
                                    QLineEdit::EchoMode echo) override;
    std::optional<int> get_item(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                                int current) override;
    void formatted_information(QWidget *parent, const QString &title, const QString &html) override;
    QString open_file(QWidget *parent, const QString &title, const QString &dir, const QString &filter) override;
    QString save_file(QWidget *parent, const QString &title, const QString &path, const QString &filter) override;
    QString existing_directory(QWidget *parent, const QString &title, const QString &dir) override;
};

// For tests: records every box and answers from queues (questions default to
// No, text input to cancel, file dialogs to cancel when the queue is empty).
class ScriptedPrompts : public Prompts {
public:
    enum class Kind { Information, Warning, Critical, Question, Text, Item, OpenFile, SaveFile, Directory };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
        QString filter = {};  // a file dialog's file types
    };

    ScriptedPrompts() { Prompts::set_instance(this); }
    ~ScriptedPrompts() override { Prompts::set_instance(nullptr); }

    QList<bool> answers;                       // for question()
    QList<std::optional<QString>> texts;       // for get_text()
    QList<std::optional<int>> items;           // for get_item() (cancel when empty)
    QStringList files;                         // for the file and directory dialogs
    QList<Shown> shown;  // a save dialog's text is the path it proposed

    const Shown *last() const { return shown.isEmpty() ? nullptr : &shown.last(); }
    bool saw(Kind kind, const QString &title, const QString &text) const;
    void clear() { shown.clear(); }

    void information(QWidget *, const QString &title, const QString &text) override;
    void warning(QWidget *, const QString &title, const QString &text) override;
    void critical(QWidget *, const QString &title, const QString &text) override;
    bool question(QWidget *, const QString &title, const QString &text, bool default_yes) override;
    std::optional<QString> get_text(QWidget *, const QString &title, const QString &label, const QString &initial,
                                    QLineEdit::EchoMode echo) override;
    // Recorded with the label and the items, one per line, as its text.
    std::optional<int> get_item(QWidget *, const QString &title, const QString &label, const QStringList &items,
                                int current) override;
    void formatted_information(QWidget *, const QString &title, const QString &html) override;
    QString open_file(QWidget *, const QString &title, const QString &dir, const QString &filter) override;
    QString save_file(QWidget *, const QString &title, const QString &path, const QString &filter) override;
    QString existing_directory(QWidget *, const QString &title, const QString &dir) override;
};

}  // namespace tarvalo::gui
