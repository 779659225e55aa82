/*
 * Builds a modal window once, in the constructor: logo and version text at the top, a scrolling
 * HTML page below, an OK button at the bottom. terms_html() makes the page from a fixed text, the
 * support address and, when its file exists, a QR picture. Both images are located through
 * resource_path(), and the window still works without either of them. Links in the label and in
 * the page go to the desktop's own handler, so nothing is loaded inside the dialog.
 */
#include "gui_qt/about_dialog.h"

#include "logic/resources.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tarvalo::gui {

namespace {
const QString kSupportUrl = QStringLiteral("https://tarvalo.pl/wsparcie");

// A missing picture leaves `qr` empty, so the page simply has no image paragraph instead of a
// broken-image mark.
QString terms_html(const QString &qr_path) {
    QString qr;
    if (QFileInfo::exists(qr_path)) {
        // The path stands inside a quoted HTML attribute, so it is turned into a file URL and then
        // escaped: a folder named A&B comes out as A&amp;B.
        qr = QStringLiteral("<p align=\"center\"><img src=\"%1\" width=\"150\" height=\"150\"></p>")
                 .arg(QUrl::fromLocalFile(qr_path).toString().toHtmlEscaped());
    }
    // The two-argument arg() fills both places in one pass, so a percent sequence inside the
    // picture's URL is not mistaken for a placeholder. %1 occurs twice, as the link's target and
    // as its visible text.
    return QStringLiteral(
               "<hr>"
               "<h3>Wsparcie</h3>"
               "<p>Pytania, zgłoszenia błędów i propozycje zmian: "
               "<a href=\"%1\">%1</a></p>"
               "%2"
               "<hr>"
               "<h3>Warunki korzystania z programu</h3>"
               "<p><b>1. Status programu.</b> Program jest udostępniany bezpłatnie. Jest to wersja rozwojowa, "
               "która może zawierać błędy.</p>"
               "<p><b>2. Brak gwarancji.</b> Program jest dostarczany w stanie, w jakim jest, bez jakiejkolwiek "
               "gwarancji, wyraźnej ani dorozumianej, w tym gwarancji przydatności do określonego celu.</p>"
               "<p><b>3. Ograniczenie odpowiedzialności.</b> Autor nie odpowiada za szkody wynikłe z korzystania "
               "z programu lub z niemożności korzystania z niego, w tym za utratę danych, kary i odsetki "
               "podatkowe.</p>"
               "<p><b>4. Obowiązek weryfikacji.</b> Użytkownik sam sprawdza wyniki pracy programu, przede "
               "wszystkim wygenerowane pliki XML (faktury FA(3), pliki JPK) oraz statusy i numery nadane przez "
               "KSeF, zanim zacznie na nich polegać.</p>"
               "<p><b>5. Biblioteki i licencje.</b> Program korzysta z bibliotek: Qt 6 (LGPL v3), SQLite "
               "(domena publiczna), OpenSSL 3 (Apache License 2.0), libxml2 (licencja MIT) i libqrencode "
               "(LGPL v2.1). Ich teksty licencji są dostępne u ich autorów.</p>"
               "<hr>")
        .arg(kSupportUrl, qr);
}
}  // namespace

AboutDialog::AboutDialog(const QString &version, QWidget *parent) : QDialog(parent) {
    // The title is plain text and takes the version as it is; the label further down is rich text
    // and needs it escaped.
    setWindowTitle(QStringLiteral("O mnie - Tarvalo v%1").arg(version));
    setModal(true);
    resize(500, 600);
    const QString logo_path = resource_path(QStringLiteral("logo.ico"));
    setWindowIcon(QIcon(logo_path));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    auto *icon = new QLabel(this);
    const QPixmap logo(logo_path);
    // A logo that cannot be loaded gives a null pixmap and an empty label. The fixed 80 × 80 size
    // below still holds its place, so the text beside it does not move.
    if (!logo.isNull()) icon->setPixmap(logo.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(80, 80);
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    top->addWidget(icon, 0, Qt::AlignTop | Qt::AlignLeft);

    auto *info = new QLabel(this);
    info->setTextFormat(Qt::RichText);
    info->setOpenExternalLinks(true);
    // The contact link can be reached with Tab and opened with Enter, not only clicked.
    info->setTextInteractionFlags(Qt::TextBrowserInteraction);
    info->setWordWrap(true);
    info->setText(QStringLiteral("<h2>Tarvalo v%1</h2>"
                                 "<p>Profesjonalne narzędzie do obsługi faktur KSeF.</p>"
                                 "<p>Autor: zespół Tarvalo &middot; kontakt: "
                                 "<a href=\"mailto:kontakt@tarvalo.pl\">kontakt@tarvalo.pl</a></p>")
                      .arg(version.toHtmlEscaped()));
    top->addWidget(info, 1);
    layout->addLayout(top);

    browser_ = new QTextBrowser(this);
    browser_->setReadOnly(true);
    // Without this the browser would try to open a clicked address as its own next document and
    // replace the terms.
    browser_->setOpenExternalLinks(true);
    browser_->setAccessibleName(QStringLiteral("Warunki korzystania"));
    browser_->setHtml(terms_html(resource_path(QStringLiteral("support_qr.png"))));
    // The stretch factor gives the page the spare height when the window is enlarged.
    layout->addWidget(browser_, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace tarvalo::gui
