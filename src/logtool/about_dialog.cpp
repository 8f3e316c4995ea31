/*
 * Builds a fixed-size dialog with an icon, a version text and an OK button, placing each control
 * by its layout rectangle converted from dialog units to pixels.
 */
#include "logtool/about_dialog.h"

#include "logtool/dialog_layout.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

using namespace logtool;

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(layout::toPixels(layout::kAboutDialog).size());
    auto* icon = new QLabel(this);
    icon->setGeometry(layout::toPixels(layout::kAboutIcon));
    icon->setPixmap(windowIcon().pixmap(layout::toPixels(layout::kAboutIcon).size()));
    auto* text = new QLabel(QStringLiteral("Kipworth Tool Version 1.0"), this);
    // The extra 40 are pixels, added after the conversion: 119 units become 238 pixels, then 278.
    text->setGeometry(layout::toPixels(layout::kAboutText).adjusted(0, 0, 40, 0));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(layout::toPixels(layout::kAboutOkButton));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
