// The desktop program's save actions (PDF, XML and UPO of an invoice, the XML
// of the list, the backup, the declarations screen's JPK service) refuse the
// database, its journals and the program's own files under any name, say so in
// Polish and change nothing.
#include "database/maintenance.h"
#include "gui_qt/invoice_preview.h"
#include "gui_qt/invoice_view.h"
#include "gui_qt/ksef_upo_tab.h"
#include "gui_qt/settings/database_tab.h"
#include "logic/jpk_error.h"
#include "logic/jpk_service.h"
#include "shell_fixture.h"
#include "support/protected_paths.h"

#include <functional>

namespace tarvalo::test {
namespace {

using Kind = gui::ScriptedPrompts::Kind;

class OutputPathsGui : public ShellTest {};

TEST_F(OutputPathsGui, EverySaveActionRefusesTheProgramsOwnFiles) {
    const qint64 id = company_with_two_sales().first;
    {
        // A stored UPO, so the UPO tab has something to save.
        Session s = get_db();
        s.exec(QStringLiteral("UPDATE invoices SET upo_xml = ? WHERE id = ?"), {QStringLiteral("<UPO/>"), id});
        s.commit();
    }
    Invoice invoice;
    {
        Session s = get_db();
        invoice = *s.get<Invoice>(id);
    }
    gui::InvoicePreviewDialog preview(id);
    gui::InvoiceView list(InvoiceCategory::SALES);
    gui::DatabaseTab database_tab;
    const std::vector<std::pair<const char *, std::function<void()>>> actions = {
        {"preview PDF", [&] { preview.export_pdf(); }},
        {"preview XML", [&] { preview.save_xml(); }},
        {"UPO", [&] { preview.ksef_tab()->save_upo(); }},
        {"list XML", [&] { list.export_xml(invoice); }},
        {"backup", [&] { database_tab.backup(); }},
    };
    const QString db = data_->db_path();
    for (const ProtectedTarget &t : protected_targets(*data_)) {
        const bool existed = exists_as_anything(t.path);
        const QByteArray before = file_hash(db);
        for (const auto &[name, act] : actions) {
            prompts_.clear();
            prompts_.files = {t.path};
            act();
            ASSERT_NE(prompts_.last(), nullptr) << name << " over " << t.name;
            EXPECT_EQ(prompts_.last()->kind, Kind::Critical) << name << " over " << t.name;
            EXPECT_TRUE(prompts_.last()->text.contains(QStringLiteral("Odmowa zapisu")) &&
                        prompts_.last()->text.contains(t.refusal))
                << name << " over " << t.name << ": " << prompts_.last()->text.toStdString();
        }
        {
            Session s = get_db();
            JpkService jpk(s);
            EXPECT_THROW(jpk.generate_jpk_v7m(2026, 3, t.path, std::nullopt, false), JpkError) << t.name;
            EXPECT_THROW(jpk.generate_jpk_fa(2026, 3, t.path, std::nullopt), JpkError) << t.name;
        }
        EXPECT_EQ(file_hash(db), before) << t.name;
        if (!existed) {
            EXPECT_FALSE(exists_as_anything(t.path)) << t.name;
        }
    }
    // The same actions do write an ordinary file, owner-only.
    for (const auto &[name, act] : actions) {
        const QString ordinary = data_->file(QStringLiteral("wynik-%1").arg(QString::fromLatin1(name).replace(' ', '-')));
        prompts_.clear();
        prompts_.files = {ordinary};
        act();
        EXPECT_TRUE(QFileInfo(ordinary).size() > 0) << name;
        EXPECT_EQ(file_mode(ordinary), 0600) << name;
    }
}

}  // namespace
}  // namespace tarvalo::test
