/*
 * Builds a static screen once, from the constructor: a large centred title between two stretches,
 * and below them a small version line at the right edge.
 */
#include "gui_qt/welcome_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarvalo::gui {

WelcomeView::WelcomeView(const QString &version, QWidget *parent) : QWidget(parent), version_(version) { init_ui(); }

void WelcomeView::init_ui() {
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();

    auto *title = new QLabel(QStringLiteral("Tarvalo Polska"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 64px; font-weight: bold; color: rgba(100, 100, 100, 100);"));
    layout->addWidget(title);
    layout->addStretch();

    // The version is expected without its own "v": "2.1" is shown as "v2.1", and an empty one
    // gives the fixed text.
    const QString text = version_.isEmpty() ? QStringLiteral("v1.0.0 (Beta)") : QStringLiteral("v") + version_;
    version_label_ = new QLabel(text, this);
    version_label_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    version_label_->setStyleSheet(QStringLiteral("color: gray; font-size: 12px; margin: 10px;"));
    layout->addWidget(version_label_);
}

}  // namespace tarvalo::gui
