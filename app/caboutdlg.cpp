/*
 * Builds the about box entirely in the constructor: picture and version text side by side, an OK
 * button below, then the size fixed to what the layout wants. The widgets are children of the
 * dialog, so Qt deletes them with it.
 */
#include "app/caboutdlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/appresources.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(hwstrings::LoadString(hwstrings::IDS_APP_TITLE));
    setWindowIcon(AppIcon(kIconActive));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    // Drawn for the screen's scale so it stays sharp on dense screens.
    const qreal scale = devicePixelRatioF();
    // At a scale of 1.5 this gives 144 device pixels; the ratio set on the pixmap makes them 96
    // logical ones, which fills the fixed label size exactly.
    const int pixels = qRound(kPictureSize * scale);
    QPixmap pixmap = QPixmap::fromImage(RenderPicture(kAboutPicture, pixels, pixels));
    pixmap.setDevicePixelRatio(scale);
    picture->setPixmap(pixmap);
    picture->setFixedSize(kPictureSize, kPictureSize);

    auto* text = new QLabel(hwstrings::LoadString(hwstrings::IDS_VERSION), this);
    text->setObjectName(QStringLiteral("version"));
    QFont font = text->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setBold(true);
    text->setFont(font);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    row->addWidget(picture);
    row->addWidget(text, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->addLayout(row);
    column->addSpacing(8);
    column->addWidget(buttons);
    // Comes last because the size hint depends on the finished layout and the enlarged font.
    setFixedSize(sizeHint());
}

CAboutDlg::~CAboutDlg() = default;
