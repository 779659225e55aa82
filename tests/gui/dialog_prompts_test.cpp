// The real message boxes show every text as typed, never as markup.
#include "gui_qt/utils/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvalo::gui;

namespace {
// Answers blocking message boxes from within the same thread. Each case queues a zero-delay timer
// and only then makes the call; the timer fires in the box's own event loop, copies title, text
// and format into a Seen and clicks a button, which lets the call return.
struct Seen {
    bool found = false;
    // Starts as something other than PlainText, so a box that was never seen fails the format
    // checks.
    Qt::TextFormat format = Qt::AutoText;
    QString title;
    QString text;
};

// Answers the next modal box with `button` and records what it showed.
void answer_next_box(Seen *seen, QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [seen, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        seen->found = true;
        seen->format = box->textFormat();
        seen->title = box->windowTitle();
        seen->text = box->text();
        if (QAbstractButton *b = box->button(button)) b->click();
        else box->close();
    });
}
}  // namespace

TEST(DialogPrompts, BoxesShowTextsAsTypedAndAnswerTheQuestion) {
    DialogPrompts real;
    const QString name = QStringLiteral("<b>Ola</b> & <a href='x'>Spółka</a>");
    Seen info;
    answer_next_box(&info, QMessageBox::Ok);
    real.information(nullptr, QStringLiteral("Sukces"), QStringLiteral("Utworzono użytkownika %1.").arg(name));
    ASSERT_TRUE(info.found);
    EXPECT_EQ(info.format, Qt::PlainText);
    EXPECT_EQ(info.title, QStringLiteral("Sukces"));
    EXPECT_EQ(info.text, QStringLiteral("Utworzono użytkownika %1.").arg(name));

    Seen yes;
    answer_next_box(&yes, QMessageBox::Yes);
    EXPECT_TRUE(real.question(nullptr, QStringLiteral("Pytanie"), name, false));
    EXPECT_EQ(yes.format, Qt::PlainText);
    Seen no;
    answer_next_box(&no, QMessageBox::No);
    // The last argument is the opposite of the expected answer in both questions, so the result
    // must come from the click.
    EXPECT_FALSE(real.question(nullptr, QStringLiteral("Pytanie"), name, true));
}
